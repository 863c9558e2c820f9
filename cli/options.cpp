#include "options.h"

#include <getopt.h>
#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <thread>

namespace kelvane::cli {

namespace {

constexpr std::string_view kVersion = "kelvane-cli 1.0.0.0\n";

constexpr std::string_view kHelp = R"(Usage: kelvane-cli [OPTION]... [FILE]...
  or:  kelvane-cli --check-base [PATH]
Names the type of each FILE from its content: the first four bytes that are
neither zero nor blank, folded a-z to A-Z, make a twelve-digit code, which is
looked up in a signature base; the first matching entry names the type.

  -b, --brief            print the result line only, without "NAME: " before it
  -B, --base=PATH        read the signature base from PATH
  -f, --files-from=LIST  also check the names in LIST, one per line; "-" reads
                         standard input
  -r, --recursive        a folder named as FILE is walked at any depth and each
                         regular file in it is checked
  -j, --jobs=N           check files on N threads (default: the number of cores;
                         kept well inside the open-file limit); the output is
                         the same as with -j 1, which checks one file at a time
  -l, --list             print the base instead of checking files
      --check-base[=PATH]  check a base file (PATH, or the base that a check
                         would read) and print its faults as PATH:LINE: MESSAGE
  -h, --help             usage on stdout, exit 0
  -V, --version          "kelvane-cli 1.0.0.0" on stdout, exit 0
  --                     ends the options

Per file: "NAME: CODE DESCRIPTION" on standard output, or an error line
"kelvane-cli: NAME: MESSAGE." on standard error. FILEs come first, then the
names of each LIST in order; empty lines of a list are skipped. With -r, each
folder is walked depth first, its entries sorted by name; links, FIFOs, sockets
and devices inside it are passed over.

The base is PATH of --base; else Types.dat in the current folder when it is a
regular file; else the base installed with the program. When none is found,
"kelvane-cli: Базы не найдены" is printed and every file is of unknown format.

--list prints each entry as "SIGNATURE DESCRIPTION", then "Всего: N".
--check-base reports lines of 1 to 13 characters (which carry no entry; empty
lines are fine), signatures that are not twelve digits and '?', groups that no
file's code holds (above 255, a lower-case letter 097-122, the blank 032, a
"000" group before one that is not "000"; a group with '?' only when none of
its values can occur), entries shadowed by an earlier entry that matches every
code they match, and lines past the 5000th entry, which are never read.

Output is UTF-8: a description that is not valid UTF-8 is read as Windows-1251.
Bytes 0-31 and 127 in names and base texts are printed as \NNN (octal).

Exit status: 0 every file checked (--check-base: no fault found); 1 some file
could not be checked (--check-base: faults found); 2 a usage error or a base
that can't be read.
)";

constexpr int kCheckBase = 256;

constexpr option kLongOptions[] = {
    {"brief", no_argument, nullptr, 'b'},
    {"base", required_argument, nullptr, 'B'},
    {"files-from", required_argument, nullptr, 'f'},
    {"recursive", no_argument, nullptr, 'r'},
    {"jobs", required_argument, nullptr, 'j'},
    {"list", no_argument, nullptr, 'l'},
    {"check-base", optional_argument, nullptr, kCheckBase},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

constexpr unsigned kMaxThreads = 256;

ParsedCommandLine UsageError(Output& output, std::string_view message)
{
    if (!message.empty())
        output.Err(ProgramLine(message));
    output.Err("Try 'kelvane-cli --help'.\n");
    return {{}, 2};
}

ParsedCommandLine Finish(Output& output, std::string_view text)
{
    output.Out(text);
    return {{}, 0};
}

std::optional<unsigned> ParseJobs(std::string_view text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value == 0)
        return std::nullopt;
    return value;
}

}  // namespace

ParsedCommandLine ParseOptions(int argc, char** argv, Output& output)
{
    // getopt_long names the program by argv[0] in its messages; a full path or
    // a link's name would be out of tune with the rest of the output.
    std::vector<char*> args(argv, argv + argc);
    std::string program(ProgramName);
    if (!args.empty())
        args[0] = program.data();
    args.push_back(nullptr);

    ParsedCommandLine parsed;
    Options& o = parsed.options;
    bool list = false, checkBase = false;
    optind = 1;
    opterr = 1;
    int c;
    while ((c = getopt_long(argc, args.data(), "bB:f:rj:lhV", kLongOptions, nullptr)) != -1) {
        switch (c) {
        case 'b': o.brief = true; break;
        case 'r': o.recursive = true; break;
        case 'l': list = true; break;
        case 'B':
            if (*optarg == '\0')
                return UsageError(output, "--base needs a file name");
            o.base = optarg;
            break;
        case 'f':
            if (*optarg == '\0')
                return UsageError(output, "--files-from needs a file name");
            o.lists.emplace_back(optarg);
            break;
        case 'j':
            if (const auto jobs = ParseJobs(optarg))
                o.jobs = *jobs;
            else
                return UsageError(output, "invalid number of jobs: '" + std::string(optarg) + "'");
            break;
        case kCheckBase:
            checkBase = true;
            if (optarg != nullptr)
                o.checkBasePath = optarg;
            break;
        case 'h': return Finish(output, kHelp);
        case 'V': return Finish(output, kVersion);
        default: return UsageError(output, "");  // getopt_long has said what is wrong
        }
    }
    for (int i = optind; i < argc; ++i)
        o.files.emplace_back(args[static_cast<std::size_t>(i)]);

    if (list && checkBase)
        return UsageError(output, "--list and --check-base exclude each other");
    if (list) {
        if (!o.files.empty() || !o.lists.empty())
            return UsageError(output, "--list checks no FILE or LIST");
        o.mode = Mode::List;
    } else if (checkBase) {
        // "--check-base PATH" as well as "--check-base=PATH".
        if (!o.checkBasePath && o.files.size() == 1)
            o.checkBasePath = o.files.front();
        else if (!o.files.empty())
            return UsageError(output, "--check-base checks one base file");
        if (!o.lists.empty())
            return UsageError(output, "--check-base checks no LIST");
        if (o.checkBasePath && o.checkBasePath->empty())
            return UsageError(output, "--check-base needs a file name");
        o.mode = Mode::CheckBase;
    } else if (o.files.empty() && o.lists.empty()) {
        return UsageError(output, "missing FILE or -f LIST");
    }
    return parsed;
}

unsigned Threads(unsigned requested)
{
    unsigned limit = kMaxThreads;
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        // A quarter of the limit, after a reserve for the process's own files.
        const rlim_t reserve = 32;
        limit = files.rlim_cur > reserve ? static_cast<unsigned>(std::min<rlim_t>((files.rlim_cur - reserve) / 4, limit)) : 1;
    }
    unsigned threads = requested != 0 ? requested : std::thread::hardware_concurrency();
    return std::clamp(threads, 1u, std::max(limit, 1u));
}

}  // namespace kelvane::cli
