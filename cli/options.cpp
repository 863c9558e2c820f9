/*
 * Turns the command line into either the options of a run or the text and exit status of a run
 * that ends at once. ParseOptions lets getopt_long scan a copy of the arguments and gives each
 * option to Take, which stores it in one Options value and can end the scan with a usage error.
 * What depends on several options waits until the scan is over: first two clashing modes, then
 * Conflict for the other pairs, then CheckNames for the names left over, which also looks for
 * standard input read twice. The mode must be settled by then, since both of these branch on it.
 */
#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <string_view>

#include "file_access.h"
#include "format.h"

namespace kelvane::cli {

namespace {

// The three parts are joined at compile time, so KELVANE_VERSION must expand to a string literal.
constexpr std::string_view kVersion = "kelvane-cli " KELVANE_VERSION "\n";

// All text between the raw string's delimiters is printed as it stands, so no comment can go
// inside. A macro isn't expanded in there either, which is why the literal is closed and opened
// again around KELVANE_VERSION in the --version entry.
constexpr std::string_view kHelp = R"HELP(Usage: kelvane-cli [OPTION]... [FILE]...
  or:  kelvane-cli --list [-B PATH]
  or:  kelvane-cli --check-base [PATH]
  or:  kelvane-cli --learn [--describe=TEXT] [--against=DIR] [-B PATH] SAMPLE...
Names the type of each FILE from its content: the first four bytes that are
neither zero nor blank, folded a-z to A-Z, make a twelve-digit code, which is
looked up in a signature base; the first matching entry names the type. FILE
"-" is standard input, read to its end; it can be read once a run.

Input:
  -B, --base=PATH        read the signature base from PATH ("-" reads standard
                         input); a FIFO or a pipe is waited for and read to
                         its end
  -f, --files-from=LIST  also check the names in LIST, one per line; "-" reads
                         standard input
  -0, --null             names in each LIST end at NUL bytes instead of line
                         ends, as find -print0 writes them
  -r, --recursive        a folder named as FILE is walked at any depth and each
                         regular file in it is checked
  -j, --jobs=N           check files on up to N threads (default: the number of
                         cores; kept well inside the open-file limit and an
                         address-space limit); the output is the same as with
                         -j 1, which checks one file at a time
Output:
  -b, --brief            print the result only, without "NAME: " before it
      --mime-type        print the MIME type of the matching entry instead of
                         the result line
      --extension        print the extensions of the matching entry, joined by
                         "/", instead of the result line
      --json             print one JSON object a name (JSON Lines), failures
                         included
      --explain          after each result, show how it came
      --no-progress      never show the progress line
Other modes:
  -l, --list             print the base instead of checking files
      --check-base[=PATH]  check a base file (PATH, or the base that a check
                         would read) and print its faults as PATH:LINE: MESSAGE
      --learn            propose a base line from the SAMPLE files (named as
                         FILEs are, also by -f, -0 and -r) instead of checking
      --describe=TEXT    with --learn: the description of the line
      --against=DIR      with --learn: count the files under DIR besides the
                         samples that the line matches, and say what the base
                         names them today
  -h, --help             usage on stdout, exit 0
  -V, --version          "kelvane-cli )HELP" KELVANE_VERSION R"HELP(" on stdout, exit 0
  --                     ends the options

Per file: "NAME: CODE DESCRIPTION" on standard output, or an error line
"kelvane-cli: NAME: MESSAGE." on standard error. FILEs come first, then the
names of each LIST in order; empty names in a list are skipped, and one longer
than a path may be is an error of its own. With -r, each folder is walked
depth first, its entries sorted by name; links, FIFOs, sockets and devices
inside it are passed over.

A file is read to its fourth significant byte, or to where a read finds its
end. A FIFO or a pipe named as FILE (/dev/stdin, /dev/fd/N, <(command)) is
read as "-" is: waited for, then read to its end, so that its writer is not
cut off. Devices and sockets are not read: "kelvane-cli: NAME: Is a character
device." (a block device, a socket). Standard input is read once: FILE "-"
twice, or with LIST "-" or --base /dev/stdin, is a usage error; it is told by
the file it is (any name of the same pipe, FIFO, socket or regular file), and
a name in a list on standard input that names it fails ("Is standard input,
read as the list"). On a closed standard input every reader of it fails with
"Bad file descriptor".

--mime-type prints "NAME: TYPE/SUBTYPE", the MIME type in the tail "(...;
type/subtype)" that ends the matching entry's description, or
application/octet-stream when nothing matches or there is no such tail.
--extension prints the tail's extensions without their dots, joined by "/"
(png/apng), or ??? when nothing matches or the tail names none.

--json prints, for each name in order, {"name": ..., "code": ...,
"description": ..., "mime": ..., "extensions": [...], "line": N}, where line
is the entry's line in the base file; description and line are null when
nothing matches. A failure is {"name": ..., "error": ...} on standard output,
with nothing on standard error. In "name" each byte that is not UTF-8 is
U+FFFD; a name that is not valid UTF-8 also has "name_bytes", its exact bytes
in base64, right after "name". Control characters, U+2028 and U+2029 are JSON
escapes. -b changes nothing there.

--explain follows each result with lines indented by two blanks: one for each
significant byte, "byte N at offset OFFSET: 0xHH 'c' -> GROUP" (a lower-case
letter says "folded to"), or "bytes N-4: none, the file ends at offset OFFSET
-> 000" ("the file's size is 0, so it is not read" for one that reports no
size, as files of /proc do); then "code CODE"; then "base: PATH", the base
that was read; then "matched line LINE of the base: SIGNATURE" or
"no entry of the base matches".

When standard error is a terminal and a run goes on for more than a second, a
status line there shows the files checked, the files a second and the folder
being walked, also while the run waits, narrower than the terminal by three
cells (room for the "^C" it echoes) and cut with an ellipsis; it is cleared
before any error line and at the end. Ctrl-C and SIGTERM clear it too and end
the run by that signal once the line being written is whole; a second one
ends it at once.

The base is PATH of --base; else the first regular file of $KELVANE_BASE,
$XDG_CONFIG_HOME/kelvane/Types.dat (~/.config/kelvane/Types.dat when
XDG_CONFIG_HOME is unset and HOME is an absolute path), /etc/kelvane/Types.dat
and the base installed with the program. A Types.dat in the current folder is
read only when named, as in -B Types.dat. A base found there that can't be
read ends the run. When none is found, "kelvane-cli: Базы не найдены" is
printed and every file is of unknown format. --check-base without PATH begins
with the line "base: PATH", naming the base it checks.

--list prints each entry as "SIGNATURE DESCRIPTION" as it reads it, then
"Всего: N". A base on a pipe is read to its end, past the last entry loaded.
--check-base reports lines of 1 to 13 characters (which carry no entry; empty
lines are fine), signatures that are not twelve digits and '?', groups that no
file's code holds (above 255, a lower-case letter 097-122, the blank 032, a
"000" group before one that is not "000"; a group with '?' only when none of
its values can occur), entries shadowed by an earlier entry that matches every
code they match, lines longer than 65536 bytes, whose rest (an entry's
description) is cut there, descriptions that still hold the placeholder
"<describe the format>" of --learn, and what is never read: lines past the
5000th entry, the line where reading stops at 327680000 bytes (holes of a
sparse file count), the lines after a Ctrl-Z that starts a line, which ends
the base, with how many there are, and the rest of a line after a Ctrl-Z that
ends its text.

--learn prints one line, ready to append to a base: the signature that agrees
with every sample's code, '?' in each place where the codes differ and in the
places of a sample with fewer than four significant bytes that lie beyond its
bytes (its code holds filler "000" there), a blank, and TEXT, or else the
placeholder "<describe the format> (.ext; type/subtype)". Notes follow on
standard error, one a line: the samples and their distinct codes; each short
sample; each sample that a line of the base already names; the first line
that matches every sample, which the new line must come before to take
effect; the lines the new line would shadow if put first; a warning when it
fixes fewer than 4 of its 12 digits; and with --against, the files under DIR
outside the samples, how many of them the line matches, and the descriptions
that the base gives those today, with their lines and counts (the 5 given
most, the rest summed up). With --json the line and the notes are the fields
of one JSON object on standard output, a sample's failure among them as in a
check.

Output is UTF-8: a description that is not valid UTF-8 is read as Windows-1251.
Control characters in names and base texts (bytes 0-31 and 127, and U+0080-
U+009F) are printed as \NNN (octal), a byte each, and a name's bytes that are
not UTF-8 as \xNN (hexadecimal), in results, error lines and the status line.

Exit status: 0 every file checked (--check-base: no fault found); 1 some file
could not be checked (--check-base: faults found; --learn: no sample could be
read, so no line is proposed); 2 a usage error, a base that can't be read, or
standard output that can't be written. Ended by Ctrl-C or SIGTERM, the run
ends by that signal (130 and 143 in a shell).
)HELP";

// Long options without a short form.
enum LongOnly : int {
    // Starting at 256 keeps these values above every character code, so in the switch of Take none
    // of them can meet a short option's letter or the '?' that getopt_long returns for an error.
    kCheckBase = 256,
    kMimeType,
    kExtension,
    kJson,
    kExplain,
    kNoProgress,
    kLearn,
    kDescribe,
    kAgainst,
};

// With a null third field getopt_long returns the fourth, so --brief and -b both arrive in Take as
// 'b' and share one case. A row with a short form must use the same letter as the option string in
// ParseOptions. The row of zeros ends the table and has to stay last.
constexpr option kLongOptions[] = {
    {"brief", no_argument, nullptr, 'b'},
    {"base", required_argument, nullptr, 'B'},
    {"files-from", required_argument, nullptr, 'f'},
    {"null", no_argument, nullptr, '0'},
    {"recursive", no_argument, nullptr, 'r'},
    {"jobs", required_argument, nullptr, 'j'},
    {"mime-type", no_argument, nullptr, kMimeType},
    {"extension", no_argument, nullptr, kExtension},
    {"json", no_argument, nullptr, kJson},
    {"explain", no_argument, nullptr, kExplain},
    {"no-progress", no_argument, nullptr, kNoProgress},
    {"list", no_argument, nullptr, 'l'},
    {"check-base", optional_argument, nullptr, kCheckBase},
    {"learn", no_argument, nullptr, kLearn},
    {"describe", required_argument, nullptr, kDescribe},
    {"against", required_argument, nullptr, kAgainst},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Gives a result with exit status 2 and the text for standard error. An empty message leaves only
// the hint line, for the case where getopt_long has already printed what is wrong.
ParsedCommandLine UsageError(std::string_view message)
{
    // The fields are set by position: options, exitStatus, out, err. A field added to
    // ParsedCommandLine before the status would shift them here and in Finish.
    ParsedCommandLine parsed{{}, 2, {}, {}};
    if (!message.empty())
        parsed.err = ProgramLine(message);
    parsed.err += "Try 'kelvane-cli --help'.\n";
    return parsed;
}

// Help and version go to standard output like any result.
ParsedCommandLine Finish(std::string_view text) { return {{}, 0, std::string(text), {}}; }

// The one wording of two options that can't be given together.
std::string Exclude(std::string_view a, std::string_view b)
{
    return std::string(a) + " and " + std::string(b) + " exclude each other";
}

// Reads a whole decimal number from 1 up to the largest unsigned, or gives nothing. from_chars
// skips no blanks and takes no sign here, so " 4", "+4" and "-4" are refused.
std::optional<unsigned> ParseJobs(std::string_view text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Three kinds of bad text end here: no digits or a number too large set error, "4x" stops with
    // end before the x, and 0 is refused because Options uses it for the default number of jobs.
    if (error != std::errc{} || end != text.data() + text.size() || value == 0)
        return std::nullopt;
    return value;
}

// The option that sets a format other than the result line, for messages.
std::string_view FormatOption(Format format)
{
    switch (format) {
    case Format::MimeType: return "--mime-type";
    case Format::Extension: return "--extension";
    case Format::Json: return "--json";
    case Format::Line: break;
    }
    // Stands for the plain result line. Both callers ask only after they have ruled that format
    // out, so the empty text never gets into a message.
    return "";
}

// The option that sets a mode other than the check, for messages.
std::string_view ModeOption(Mode mode)
{
    switch (mode) {
    case Mode::List: return "--list";
    case Mode::CheckBase: return "--check-base";
    case Mode::Learn: return "--learn";
    case Mode::Check: break;
    }
    // Conflict relies on the empty text to tell a plain check from the other modes. SetMode asks
    // for names only when neither mode is Check, so its message has two real options.
    return "";
}

// A run has one mode: a second one is a usage error, the two named in the
// order of Mode whichever came first. It is kept in conflict, the first one
// met, and said once the whole command line is read, as the other
// combinations are, so that help or an option getopt_long refuses still come
// first.
void SetMode(Options& o, Mode mode, std::optional<std::string>& conflict)
{
    // Check doubles as "no mode given yet", so the first mode option just replaces it. The same
    // mode given again is accepted: "-l --list" is one mode, not a conflict.
    if (o.mode == Mode::Check || o.mode == mode) {
        o.mode = mode;
    } else if (!conflict) {
        // The values of Mode compare in the order they are declared, so "--learn --list" and
        // "--list --learn" both say "--list and --learn exclude each other". Reordering the enum
        // would change the wording. o.mode stays at the first mode, and a third one adds nothing
        // since conflict is already set.
        const auto [first, second] = std::minmax(o.mode, mode);
        conflict = Exclude(ModeOption(first), ModeOption(second));
    }
}

// The usage error of options that don't go with the run's mode or with each
// other, which can stand in any order on the command line; or nothing.
std::optional<std::string> Conflict(const Options& o)
{
    // The checks run in a fixed order and the first that applies gives the message, so a command
    // line with several faults reports one of them, whatever the order of its options.
    const bool learn = o.mode == Mode::Learn;
    if (!learn && (o.describe || o.against))
        return std::string(o.describe ? "--describe" : "--against") + " needs --learn";
    // Entered for each mode but the check. "--list --json" is refused here, while "--learn --json"
    // passes and "--learn --json --explain" then fails on --explain below.
    if (const std::string_view mode = ModeOption(o.mode); !mode.empty()) {
        // A proposed line is written as JSON too.
        if (o.output.format != Format::Line && !(learn && o.output.format == Format::Json))
            return Exclude(FormatOption(o.output.format), mode);
        if (o.output.explain)
            return Exclude("--explain", mode);
    }
    // This decides for a check only, since with any other mode --explain has already been refused
    // above.
    if (o.output.format == Format::Json && o.output.explain)
        return Exclude("--json", "--explain");
    return std::nullopt;
}

// Standard input by any of its names, told by the file it names: a second
// reader would find it drained.
bool IsStandardInput(std::string_view name) { return name == "-" || NamesStandardInput(name); }

// Standard input can be read once a run: the usage error of a command line that
// reads it twice, as FILE, as LIST or as the base.
std::optional<std::string> StandardInputTwice(const Options& o)
{
    // Holds one label for each use of standard input, always FILEs first, then LISTs, then the
    // base. With three or more uses the message names the first two in that order.
    std::vector<std::string> readers;
    for (const std::string& file : o.files)
        if (IsStandardInput(file))
            readers.push_back("FILE " + file);
    for (const std::string& list : o.lists)
        if (IsStandardInput(list))
            readers.push_back("LIST " + list);
    if (o.base && IsStandardInput(*o.base))
        readers.push_back("--base " + *o.base);
    if (readers.size() < 2)
        return std::nullopt;
    // The labels are compared as text. "- -" gives "FILE -" twice and this message, while "-
    // /dev/stdin", when both name standard input, gives two different labels and the message
    // below.
    if (readers[0] == readers[1])
        return "standard input can be read only once, and " + readers[0] + " is given twice";
    return "standard input can't be both " + readers[0] + " and " + readers[1];
}

// Takes one option and its argument into o: the usage error of a wrong one,
// or nothing; a second mode is kept in modeConflict. A format, like the mode,
// is one a run.
std::optional<std::string> Take(Options& o, int option, const char* arg, std::optional<std::string>& modeConflict)
{
    // Refuses a second, different format at once, unlike a second mode. The two are named in the
    // order given: "--json --mime-type" says "--json and --mime-type exclude each other".
    // Repeating the same format is accepted.
    const auto setFormat = [&o](Format format) -> std::optional<std::string> {
        if (o.output.format != Format::Line && o.output.format != format)
            return Exclude(FormatOption(o.output.format), FormatOption(format));
        o.output.format = format;
        return std::nullopt;
    };
    // The cases that read *arg belong to options declared with a required argument, for which
    // getopt_long never leaves arg null. A new case without that declaration must test arg first,
    // as kCheckBase does.
    switch (option) {
    case 'b': o.output.brief = true; break;
    case 'r': o.recursive = true; break;
    case '0': o.nulSeparated = true; break;
    case 'l': SetMode(o, Mode::List, modeConflict); break;
    case 'B':
        if (*arg == '\0')
            return "--base needs a file name";
        o.base = arg;
        break;
    case 'f':
        if (*arg == '\0')
            return "--files-from needs a file name";
        // Each -f adds a list and keeps the order given, whereas a repeated -B, --describe or
        // --against replaces the value before it: "-B a -B b" leaves only b.
        o.lists.emplace_back(arg);
        break;
    case 'j':
        if (const auto jobs = ParseJobs(arg))
            o.jobs = *jobs;
        else
            return "invalid number of jobs: '" + std::string(arg) + "'";
        break;
    case kMimeType: return setFormat(Format::MimeType);
    case kExtension: return setFormat(Format::Extension);
    case kJson: return setFormat(Format::Json);
    case kExplain: o.output.explain = true; break;
    case kNoProgress: o.progress = false; break;
    case kCheckBase:
        // The argument is optional and arrives only in the form "--check-base=PATH". Written with
        // a blank, PATH is left among the FILEs and CheckNames picks it up from there.
        if (arg != nullptr)
            o.checkBasePath = arg;
        SetMode(o, Mode::CheckBase, modeConflict);
        break;
    case kLearn: SetMode(o, Mode::Learn, modeConflict); break;
    case kDescribe:
        // The text ends a base line, which a line end, a CR (dropped) or a
        // Ctrl-Z (cut there) would break.
        if (*arg == '\0')
            return "--describe needs a text";
        if (std::string_view(arg).find_first_of("\n\r\x1a") != std::string_view::npos)
            return "--describe takes one line of text, without CR, LF or Ctrl-Z";
        o.describe = arg;
        break;
    case kAgainst:
        if (*arg == '\0')
            return "--against needs a folder name";
        o.against = arg;
        break;
    // An empty string is still an error, not the "nothing" of nullopt: ParseOptions tests whether
    // a value is there, and UsageError then adds no second message.
    default: return std::string();  // getopt_long has said what is wrong
    }
    return std::nullopt;
}

// The FILEs and LISTs a mode takes, once the command line is read: the usage
// error of a wrong count, or nothing.
std::optional<std::string> CheckNames(Options& o)
{
    // Needs the final mode and the full list of FILEs, so it can run only after the scan. It may
    // also change o, by moving a FILE into checkBasePath.
    switch (o.mode) {
    case Mode::List:
        if (!o.files.empty() || !o.lists.empty())
            return "--list checks no FILE or LIST";
        return std::nullopt;
    // One FILE becomes the path only if none was given with "=". So "--check-base a" is accepted,
    // but "--check-base a b" and "--check-base=a b" are both refused. With no path at all
    // checkBasePath stays unset, which is allowed.
    case Mode::CheckBase:
        // "--check-base PATH" as well as "--check-base=PATH".
        if (!o.checkBasePath && o.files.size() == 1)
            o.checkBasePath = o.files.front();
        else if (!o.files.empty())
            return "--check-base checks one base file";
        if (!o.lists.empty())
            return "--check-base checks no LIST";
        // Catches both "--check-base=" and an empty FILE, since the lines above have already
        // brought the two forms together.
        if (o.checkBasePath && o.checkBasePath->empty())
            return "--check-base needs a file name";
        return std::nullopt;
    // The two modes that read names leave the switch and share the checks below; only the wording
    // for missing names differs.
    case Mode::Check:
    case Mode::Learn: break;
    }
    if (o.files.empty() && o.lists.empty())
        return o.mode == Mode::Learn ? "--learn needs a SAMPLE or -f LIST" : "missing FILE or -f LIST";
    return StandardInputTwice(o);
}

}  // namespace

// A result with exitStatus set means the run is over and the caller only has to print; without it,
// options holds a combination that passed all the checks here.
ParsedCommandLine ParseOptions(int argc, char** argv)
{
    // getopt_long names the program by argv[0] in its messages; a full path or
    // a link's name would be out of tune with the rest of the output.
    std::vector<char*> args(argv, argv + argc);
    // args[0] will point into this string, so it has to live until the last call of getopt_long.
    std::string program(ProgramName);
    if (!args.empty())
        args[0] = program.data();
    // The range copied above stops before the null pointer that ends argv, so the copy gets its
    // own.
    args.push_back(nullptr);

    ParsedCommandLine parsed;
    Options& o = parsed.options;
    // getopt_long keeps its place in global variables. Setting them here starts the scan at the
    // first argument whatever ran before, and opterr makes it print its own messages, on which the
    // empty error of Take relies.
    optind = 1;
    opterr = 1;
    std::optional<std::string> modeConflict;
    int c;
    // A letter accepted here or in kLongOptions but without a case in Take would end in its
    // default case, as a usage error with no explanation but the hint line.
    while ((c = getopt_long(argc, args.data(), "bB:f:0rj:lhV", kLongOptions, nullptr)) != -1) {
        // Help and version take effect as soon as they are met, so options after them are not
        // looked at. "-l --learn -h" still prints help because the mode conflict is only noted so
        // far, but "-j 0 -h" has already failed at -j.
        if (c == 'h')
            return Finish(kHelp);
        if (c == 'V')
            return Finish(kVersion);
        if (const auto error = Take(o, c, optarg, modeConflict))
            return UsageError(*error);
    }
    // getopt_long has moved the operands behind the options in args, so they start at optind: "a
    // -b c" gives the files a and c. They must be read from args, since argv keeps its old order.
    for (int i = optind; i < argc; ++i)
        o.files.emplace_back(args[static_cast<std::size_t>(i)]);

    // Goes first because Conflict and CheckNames look at o.mode, which holds just one of the two
    // modes when they clash.
    if (modeConflict)
        return UsageError(*modeConflict);
    if (const auto conflict = Conflict(o))
        return UsageError(*conflict);
    if (const auto error = CheckNames(o))
        return UsageError(*error);
    // exitStatus is still unset here, which tells the caller to carry on with the run.
    return parsed;
}

}  // namespace kelvane::cli
