// kelvane-cli as a user runs it: options, output, errors, exit codes, walking,
// lists, escaping, base lookup and parallel checking.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli_runner.h"
#include "scene.h"
#include "text.h"

namespace kelvane::testing {
namespace {

namespace fs = std::filesystem;

// The sample base: a UTF-8 and a Windows-1251 description, control bytes in a
// description and in a signature, and 0x98, which Windows-1251 leaves empty.
const std::string kBase =
    "137080078071 Изображение PNG\n"
    "080075003004 \xC0\xF0\xF5\xE8\xE2 ZIP\r\n"
    "077090?????? exe\tx\x1b[31m\n"
    "065066067068 Text \x98\n"
    "065\x01???????? ctl\n";

// The lines from here to kEmpty are results as the program should print them: the code of the
// file's own bytes, a blank, and the description of the entry that matches. The bytes 0x89, 'P',
// 'N' and 'G' written as three decimal digits each give 137 080 078 071.
const std::string kPng = "137080078071 Изображение PNG\n";
// The base holds this description in Windows-1251 and ends its line with CR LF; the result has to
// be UTF-8 and free of the CR.
const std::string kZip = "080075003004 Архив ZIP\n";
// The code is the file's, with 144 and 003 where the entry's signature has question marks. The tab
// and the escape byte of the description come out as octal escapes, so that they can't act on a
// terminal.
const std::string kExe = "077090144003 exe\\011x\\033[31m\n";
// The byte 0x98 has no character in Windows-1251 and is shown as U+FFFD, which is EF BF BD in
// UTF-8.
const std::string kText = "065066067068 Text \xEF\xBF\xBD\n";
// A byte the file doesn't have counts as 000, so a file without bytes gives twelve zeros, which no
// entry of kBase matches.
const std::string kEmpty = "000000000000 Неизвестный формат\n";
// The second line of each usage error. Errors about a file or a base don't carry it, which is how
// the rows below tell the two kinds apart.
const std::string kTry = "Try 'kelvane-cli --help'.\n";

// Only the first four bytes make the code; the rest is there so that the sample looks like the
// start of a real file.
const std::string kPngBytes = "\x89PNG\r\n\x1a\n";
// The length is given because the bytes end in a zero, at which a string made from the literal
// alone would stop.
const std::string kZipBytes = std::string("PK\x03\x04\x14\x00", 6);
// The zero at offset 3 is passed over, so the code is taken from 0x4D, 0x5A, 0x90 and the 0x03 at
// offset 4: 077 090 144 003.
const std::string kExeBytes = std::string("MZ\x90\x00\x03\x00", 6);
const std::string kFull = "kelvane-cli: standard output: Disk full.\n";

// A base whose descriptions end in the tails that give a MIME type and
// extensions, with empty lines, so that line numbers are not slot numbers.
const std::string kTails =
    "137080078071 Изображение PNG (.png, .apng; image/png)\n"
    "\n"
    "070079079033 Foo data (без расширения; application/x-foo)\n"
    "080075003004 Архив ZIP\n"
    "\n"
    "065066067068 Text (.txt)\n";

// Tails that are read whole or not at all, the same by every output.
const std::string kOddTails =
    "049049049049 G (.g; )\n"
    "050050050050 X (x (.f; t/f))\n"
    "051051051051 N (.n, без расширения; t/n)\n";

// C1 controls (U+009B, which a terminal takes for ESC [, and U+009D) in a
// description, a signature, an extension and a file name.
const std::string kC1Base =
    "065066067068 Esc\xC2\x9B[2J and \xC2\x9D"
    "0;title\x07\n"
    "065\xC2\x9B??????? bad\n"
    "070079079033 Foo (.a\xC2\x9B"
    "b; text/x-c1)\n";
// U+009B is the two bytes C2 9B in UTF-8 and U+009D is C2 9D. They form valid UTF-8, so a check
// for malformed text would let them through.
const std::string kC1Name = "c1\xC2\x9B[2J\xC2\x9Dname";
// Each byte of a control character is escaped by itself: 0xC2 is \302, 0x9B is \233 and 0x9D is
// \235, while the printable [2J stays.
const std::string kC1NameShown = "c1\\302\\233[2J\\302\\235name";
// The 0 after \235 is the next character of the description, not a digit of the escape, which has
// three digits and ends there.
const std::string kC1Text = "065066067068 Esc\\302\\233[2J and \\302\\2350;title\\007\n";

// One folder of samples for the tables that only read it.
class Samples : public Scene {
public:
    // The samples serve rows of many tables, so a change to one can alter what a row far below
    // expects. Anything added under tree that a walk would report has to be added to kTreeWalk
    // too, at its place in byte order.
    Samples()
    {
        Write("base.dat", kBase);
        // The blank second line shows that an empty line is no fault in a base.
        Write("clean.dat", "137080078071 PNG\n\n080075003004 ZIP\n");
        Write("faulty.dat", "137080078071 PNG\nabc\n137080078071 again\n");
        // The first line starts with a Ctrl-Z, so nothing of it is left; the second has one after
        // "cut" and keeps what stands before it. A listing of this base therefore counts one
        // entry.
        Write("ctrlz.dat",
              "\x1a"
              "065066067068 lost\n065066067068 cut\x1a rest\n");
        Write("png", kPngBytes);
        Write("zip", kZipBytes);
        Write("exe", kExeBytes);
        // Lower case on purpose: letters are folded to upper case for the code, so this file gives
        // 065066067068, the same as ABCD.
        Write("abcd", "abcd");
        Write("empty", "");
        Write("we\tird", kExeBytes);
        // A name that reads as an option, to be reached as a file only after "--".
        Write("-b", "ABCD");
        // Holds empty lines, which are skipped, and "zip" followed by a CR, which makes a name of
        // four bytes that no sample has.
        Write("list.txt", "png\n\nzip\r\n\n");
        // The last name has no newline after it and has to count all the same. It is a folder, so
        // its result depends on whether -r is given.
        Write("list2.txt", "exe\ntree");
        Write("tails.dat", kTails);
        Write("odd.dat", kOddTails);
        // The digits '1', '2' and '3' are 049, 050 and 051, so odd1, odd2 and odd3 match the
        // first, second and third line of kOddTails.
        for (const char* digits : {"1111", "2222", "3333"})
            Write(std::string("odd") + digits[0], digits);
        Write("c1.dat", kC1Base);
        Write(kC1Name, "abcd");
        Write("foo", "FOO!");
        // Matches nothing in kTails, for the answers given when there is no entry at all; zip
        // matches an entry whose description has no tail.
        Write("none", "xyz1");
        Write("new\nline", kExeBytes);
        // Two zeros and a blank stand before the signature, so the first byte that counts is the
        // 'P' at offset 3.
        Write("zeroled", std::string("\0\0 PK\x03\x04", 7));
        // One letter after a zero and a blank: the code has a single group, 065, and three of 000
        // for what is missing.
        Write("short", std::string("\0 a", 3));
        // Three letters, one byte short of a full code.
        Write("zipword", "zip");
        // Six bytes, so that a read from offset 4 finds only "ab" and can be told from a read from
        // the start.
        Write("abcdab", "abcdab");
        // Four bytes of a ZIP followed by an exe: a program that read its standard input twice
        // would give two different results here, not one result repeated.
        Write("zipexe", kZipBytes.substr(0, 4) + kExeBytes);
        // Seventeen bytes: png, a zero, a name of eight bytes with a newline inside, two zeros
        // with an empty name between them, and zip with no zero after it.
        Write("nul.list", std::string("png\0new\nline\0\0zip", 17));
        // A folder comes before what is put into it.
        for (const char* folder : {"tree", "tree/a", "tree/a/deep"})
            Folder(folder);
        // The names are chosen for their first bytes: '.' is 0x2E, 'A' 0x41, 'a' 0x61, 'b' 0x62,
        // and the accented letter starts with 0xC3. Sorting by a locale or without regard to case
        // would give another order than the walk is to have.
        Write("tree/.hidden", "abcd");
        Write("tree/A", kPngBytes);
        Write("tree/a/z", kZipBytes);
        Write("tree/a/deep/y", kExeBytes);
        Write("tree/b", "");
        Write("tree/\xC3\xA9", kPngBytes);
#ifndef _WIN32  // Windows has no FIFOs or sockets, and mingw makes no symbolic link
        // The links, the FIFO and the socket inside tree are passed over by a walk without an
        // error, so kTreeWalk has none of them. The FIFO also guards against a hang: nobody writes
        // to it, so a plain open for reading would block.
        Link("tree/link", "../png");
        Link("tree/dirlink", "a");
        Link("tree/broken", "nowhere");
        Fifo("tree/fifo");
        ListeningSocket("tree/sock");
        // Unlike the links inside tree, these two are named on the command line themselves, where
        // a link is followed.
        Link("treelink", "tree");
        Link("pnglink", "png");
#endif
    }
};

const Samples& SampleFolder()
{
    // Made at the first call and removed when the test program ends. All tests of the process
    // share it, hence the const reference: a test that has to change files builds a scene of its
    // own.
    static const auto samples = std::make_unique<Samples>();
    return *samples;
}

// Built from the constants above, which works because the globals of one source file are
// initialised from top to bottom; it must stay below them.
const std::string kTreeWalk = "tree/.hidden: " + kText + "tree/A: " + kPng + "tree/a/deep/y: " + kExe +
                              "tree/a/z: " + kZip + "tree/b: " + kEmpty + "tree/\xC3\xA9: " + kPng;

// One run of the program and all it should give. Rows are filled in by position, so a new field
// belongs at the end, and a row that needs a late field must spell out the ones before it. An
// input of "" is a pipe that ends at once, while no input leaves the runner's default, and the two
// give different --explain lines. The folder cwd and the file inputFrom are taken from the
// samples' folder.
struct OutputCase {
    const char* name;
    std::vector<std::string> args;
    std::string out, err;
    int status = 0;
    std::optional<std::string> input = std::nullopt;
    std::string cwd = ".";
    std::optional<std::string> inputFrom = std::nullopt;  // a sample
    std::optional<std::string> outputTo = std::nullopt;
    bool readerGone = false;  // standard output a pipe that nobody reads any more
};
// gtest calls this for a failing row; without it the message would show the bytes of the struct.
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

// One test body serves all the tables from Options to StandardInput. Each table has its own
// prefix, so two of them may use the same row name, as Options and FullOutput do with List.
class Output : public ::testing::TestWithParam<OutputCase> {};

#ifdef _WIN32
// Why a case can't be run as it stands on Windows, or nothing.
std::optional<std::string> WindowsLacks(const OutputCase& c)
{
    if (c.outputTo)
        return "Windows has no /dev/full";
    if (c.readerGone)
        return "the Windows runner hands the child no pipe of the test's";
    // Most reasons can be read off the arguments. The few that lie elsewhere, in what a list
    // contains or in how a sample is named, are told by the row's name further down, so renaming
    // such a row means changing it here too.
    for (const std::string& arg : c.args) {
        if (arg.starts_with("/dev/") || arg.starts_with("/proc/"))
            return "Windows has no /dev or /proc";
        if (!IsStrictUtf8(arg))
            return "Windows hands arguments over as UTF-16, in which a byte outside UTF-8 has no form";
        // Bytes from 0x80 up are negative where char is signed, and b > 0 keeps them from counting
        // as control characters; the check before this one has already made sure that they form
        // UTF-8.
        if (std::any_of(arg.begin(), arg.end(), [](char b) { return b > 0 && b < 0x20; }))
            return "a Windows file name holds no control character";
        if (arg == "tree/sock" || arg.ends_with("link"))
            return "Windows has no sockets, and mingw makes no symbolic link";
        // Finds -r alone or within a group such as -rb. Long options are left out by the test of
        // the second character, since --brief or --version has an 'r' as well.
        if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-' && arg.find('r') != std::string::npos)
            return "a walk joins names with '\\' on Windows: the Windows table and the lines against Linux's check it";
    }
    const std::string_view name = c.name;
    if (name == "ListThatNamesItself")
        return "Windows has no /dev/stdin nor /dev/fd/0";
    if (name == "EmptyLinesSkippedCrKept")
        return "on Windows a list's CR LF ends a line";
    // The name with the newline stands in nul.list and not in the arguments, so the check for
    // control characters above doesn't see it.
    if (name == "NulSeparatedFromAFile")
        return "a Windows file name holds no control character (new\\nline)";
    // This name is valid UTF-8 and has no byte below 0x20, so it passes every check of the
    // arguments and has to be told by the row.
    if (name == "C1ControlsInANameAndADescription")
        return "the tests' scratch files are named through the ANSI code page on Windows; the Windows table names "
               "files beyond ASCII itself";
    return std::nullopt;
}
#endif

// Runs one row in the samples' folder and compares both streams and the status in full, so a
// changed blank or a missing newline fails the row as surely as a wrong result.
TEST_P(Output, MatchesByteForByte)
{
    const OutputCase& c = GetParam();
#ifdef _WIN32
    if (const auto reason = WindowsLacks(c))
        GTEST_SKIP() << *reason;
#else
    // Such a row expects the words for EIO. Where the system answers a read of that file in some
    // other way, the row would fail for a reason that isn't the program's, so it is skipped.
    if (std::find(c.args.begin(), c.args.end(), kUnreadableProcFile) != c.args.end() &&
        !ReadFailsWith(kUnreadableProcFile, EIO))
        GTEST_SKIP() << "reading " << kUnreadableProcFile << " does not fail with EIO here";
#endif
    const Samples& samples = SampleFolder();
    // Stays at -1 for rows without readerGone, and -1 as outputFd leaves standard output on the
    // captured pipe.
    int pipe[2] = {-1, -1};
#ifndef _WIN32
    // The reading end is closed before the program starts, so its very first write finds no
    // reader, and the outcome doesn't depend on timing. O_CLOEXEC keeps the test's own descriptors
    // from leaking into other children.
    if (c.readerGone) {
        ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
        ::close(pipe[0]);
    }
#endif
    // SIGPIPE stays ignored in the program, as the runner ignores it: the
    // write fails instead.
    const CliResult r = RunCli({.args = c.args,
                                .cwd = samples.dir / c.cwd,
                                .input = c.input,
                                .inputFrom = c.inputFrom ? std::optional(samples / *c.inputFrom) : std::nullopt,
                                .outputTo = c.outputTo,
                                .outputFd = pipe[1]});
#ifndef _WIN32
    // This is the test's own copy of the writing end; the child has ended by now.
    if (pipe[1] >= 0)
        ::close(pipe[1]);
#endif
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    // The status tells three outcomes apart: 0 when all went well, 1 when a name failed or a base
    // has faults, and 2 when the run could not be done, be it for its usage, its base or its
    // output.
    EXPECT_EQ(r.status, c.status);
}

// Puts the sample base in front of a row's arguments. The path is relative to the samples' folder,
// so rows that start in another folder can't use this and name ../base.dat themselves.
std::vector<std::string> WithBase(std::vector<std::string> args)
{
    // At the front rather than at the end, so that the row's arguments keep their order and a "--"
    // or an option left without its argument can't swallow the base.
    args.insert(args.begin(), {"-B", "base.dat"});
    return args;
}

// The spellings of an option must all lead to the same run: -bB takes the next argument as the
// base, -Bbase.dat has it joined, and options may follow the files. After "--" the name -b is a
// file and its content ABCD is checked. The listing prints signatures and not codes, so question
// marks appear in it, and it ends with a count: the five lines of kBase are all listed, even the
// one whose signature holds a control byte.
INSTANTIATE_TEST_SUITE_P(
    Options, Output,
    ::testing::Values(
        OutputCase{"NameAndResultLine", WithBase({"png", "zip"}), "png: " + kPng + "zip: " + kZip, ""},
        OutputCase{"Brief", WithBase({"-b", "png", "zip"}), kPng + kZip, ""},
        OutputCase{"LongBrief", WithBase({"--brief", "png"}), kPng, ""},
        OutputCase{"GroupedWithBase", {"-bB", "base.dat", "png"}, kPng, ""},
        OutputCase{"BaseJoined", {"-Bbase.dat", "png"}, "png: " + kPng, ""},
        OutputCase{"BaseLongEquals", {"--base=base.dat", "png"}, "png: " + kPng, ""},
        OutputCase{"BaseLongSeparate", {"--base", "base.dat", "png"}, "png: " + kPng, ""},
        OutputCase{"OptionsAfterFiles", {"png", "-b", "--base", "base.dat"}, kPng, ""},
        OutputCase{"DoubleDashEndsOptions", {"-B", "base.dat", "--", "-b"}, "-b: " + kText, ""},
        OutputCase{"GroupedRecursiveBrief", WithBase({"-rb", "tree/a"}), kExe + kZip, ""},
        OutputCase{"UnknownFormat", WithBase({"empty"}), "empty: " + kEmpty, ""},
        OutputCase{"List",
                   {"-l", "-B", "base.dat"},
                   "137080078071 Изображение PNG\n080075003004 Архив ZIP\n077090?????? exe\\011x\\033[31m\n"
                   "065066067068 Text \xEF\xBF\xBD\n065\\001???????? ctl\nВсего: 5\n",
                   ""},
        OutputCase{"ListOfEmptyBase", {"--list", "--base", "/dev/null"}, "Всего: 0\n", ""},
        OutputCase{"Version", {"-V"}, "kelvane-cli 1.1.0.0\n", ""},
        OutputCase{"LongVersion", {"--version", "png"}, "kelvane-cli 1.1.0.0\n", ""},
        OutputCase{"C1ControlsInANameAndADescription", {"-B", "c1.dat", kC1Name}, kC1NameShown + ": " + kC1Text, ""},
        OutputCase{"ListEscapesC1Controls",
                   {"-l", "-B", "c1.dat"},
                   kC1Text + "065\\302\\233??????? bad\n070079079033 Foo (.a\\302\\233b; text/x-c1)\nВсего: 3\n",
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A name that fails gives one line on standard error and status 1, and the other names are still
// checked. Control characters in names are escaped in both streams: a tab is \011, an escape byte
// \033, and U+009B becomes \302\233. A backslash is printed as it is, so a\b in an error is the
// name as typed. A folder without -r is an error that names the option to use.
INSTANTIATE_TEST_SUITE_P(
    Errors, Output,
    ::testing::Values(
        OutputCase{"MissingFileAndTheRestChecked", WithBase({"png", "missing", "zip"}), "png: " + kPng + "zip: " + kZip,
                   "kelvane-cli: missing: File not found.\n", 1},
        OutputCase{"FolderWithoutRecursive", WithBase({"tree", "png"}), "png: " + kPng,
                   "kelvane-cli: tree: Is a folder (use -r).\n", 1},
        OutputCase{"FileInsideAFile", WithBase({"png/x"}), "", "kelvane-cli: png/x: Not a directory.\n", 1},
        OutputCase{"SocketIsNamedSo", WithBase({"tree/sock"}), "", "kelvane-cli: tree/sock: Is a socket.\n", 1},
        OutputCase{"ControlsInNamesEscaped", WithBase({"we\tird", "no\x1bpe"}), "we\\011ird: " + kExe,
                   "kelvane-cli: no\\033pe: File not found.\n", 1},
        OutputCase{"BackslashNotEscaped", WithBase({"a\\b"}), "", "kelvane-cli: a\\b: File not found.\n", 1},
        OutputCase{"C1ControlsInAMissingName", WithBase({"no\xC2\x9Bpe"}), "",
                   "kelvane-cli: no\\302\\233pe: File not found.\n", 1},
        OutputCase{"OutputOrderKeptAcrossStreams", WithBase({"missing", "png"}), "png: " + kPng,
                   "kelvane-cli: missing: File not found.\n", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The printed names start with the argument as given: tree/ adds no second slash, and "." leads to
// ./deep/y. A folder's entries are sorted by bytes and a folder is entered at its own place, so
// a/deep/y comes before a/z and both before b. Arguments themselves aren't sorted. Links named as
// arguments are followed, while those met in the walk are not. In a row with a cwd of its own the
// base path climbs back: from tree/a it is ../../base.dat.
INSTANTIATE_TEST_SUITE_P(
    Walk, Output,
    ::testing::Values(OutputCase{"DepthFirstSortedByBytes", WithBase({"-r", "tree"}), kTreeWalk, ""},
                      OutputCase{"TrailingSlashNotDoubled", WithBase({"-r", "tree/"}), kTreeWalk, ""},
                      OutputCase{"DotGivesDotSlash",
                                 {"-r", "-B", "../base.dat", "a"},
                                 "a/deep/y: " + kExe + "a/z: " + kZip,
                                 "",
                                 0,
                                 std::nullopt,
                                 "tree"},
                      OutputCase{"Dot",
                                 {"-r", "-B", "../../base.dat", "."},
                                 "./deep/y: " + kExe + "./z: " + kZip,
                                 "",
                                 0,
                                 std::nullopt,
                                 "tree/a"},
                      OutputCase{"LinkOnTheCommandLineFollowed", WithBase({"-r", "treelink", "pnglink"}),
                                 "treelink/.hidden: " + kText + "treelink/A: " + kPng + "treelink/a/deep/y: " + kExe +
                                     "treelink/a/z: " + kZip + "treelink/b: " + kEmpty + "treelink/\xC3\xA9: " + kPng +
                                     "pnglink: " + kPng,
                                 ""},
                      OutputCase{"FilesAndFoldersInOrder", WithBase({"-r", "png", "tree/a", "zip"}),
                                 "png: " + kPng + "tree/a/deep/y: " + kExe + "tree/a/z: " + kZip + "zip: " + kZip, ""},
                      OutputCase{"MissingFolder", WithBase({"-r", "nofolder", "png"}), "png: " + kPng,
                                 "kelvane-cli: nofolder: File not found.\n", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Files of the command line come first, then the lists in the order given: with list2.txt, zip,
// "-" and png the results are zip, png, exe, the error for tree, and abcd. A name with a zero byte
// inside is refused as x\000y and the next one is still read. With -0 a newline is part of a name
// and an empty name is skipped. A folder given as the list gets no advice to use -r, since -r
// would not make it a list.
INSTANTIATE_TEST_SUITE_P(
    Lists, Output,
    ::testing::Values(OutputCase{"EmptyLinesSkippedCrKept", WithBase({"-f", "list.txt"}), "png: " + kPng,
                                 "kelvane-cli: zip\\015: File not found.\n", 1},
                      OutputCase{"StandardInput", WithBase({"-f", "-"}), "png: " + kPng + "abcd: " + kText, "", 0,
                                 std::string("png\nabcd")},
                      OutputCase{"NulIsAnInvalidName", WithBase({"--files-from=-"}), "png: " + kPng + "zip: " + kZip,
                                 "kelvane-cli: x\\000y: Invalid filename.\n", 1, std::string("png\nx\0y\nzip\n", 12)},
                      OutputCase{"FilesThenListsInOrder", WithBase({"-f", "list2.txt", "zip", "-f", "-", "png"}),
                                 "zip: " + kZip + "png: " + kPng + "exe: " + kExe + "abcd: " + kText,
                                 "kelvane-cli: tree: Is a folder (use -r).\n", 1, std::string("abcd\n")},
                      OutputCase{"ListNamesWalkedWithRecursive", WithBase({"-r", "-f", "list2.txt"}),
                                 "exe: " + kExe + kTreeWalk, ""},
                      OutputCase{"MissingListAndTheRestChecked", WithBase({"-f", "nolist", "png"}), "png: " + kPng,
                                 "kelvane-cli: nolist: File not found.\n", 1},
                      OutputCase{"NulSeparatedFromAFile", WithBase({"-0", "-f", "nul.list"}),
                                 "png: " + kPng + "new\\012line: " + kExe + "zip: " + kZip, ""},
                      OutputCase{"FolderAsList", WithBase({"-f", "tree", "png"}), "png: " + kPng,
                                 "kelvane-cli: tree: Is a folder.\n", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Every row ends with status 2 and an empty standard output: a mistake in the arguments stops the
// run before any file is checked, even with a good png beside it. A number of jobs must be a
// number as a whole, so 4x is refused and not read as 4, and 0 is refused too. When two options
// exclude each other, the message has its own fixed order: --explain --json is reported as --json
// and --explain.
INSTANTIATE_TEST_SUITE_P(
    UsageErrors, Output,
    ::testing::Values(
        OutputCase{"NoFileNoList", WithBase({}), "", "kelvane-cli: missing FILE or -f LIST\n" + kTry, 2},
        OutputCase{"UnknownShortOption", {"-x", "png"}, "", "kelvane-cli: invalid option -- 'x'\n" + kTry, 2},
        OutputCase{
            "UnknownLongOption", {"--bogus", "png"}, "", "kelvane-cli: unrecognized option '--bogus'\n" + kTry, 2},
        OutputCase{"BaseWithoutPath", {"png", "-B"}, "", "kelvane-cli: option requires an argument -- 'B'\n" + kTry, 2},
        OutputCase{"EmptyBaseName", {"--base=", "png"}, "", "kelvane-cli: --base needs a file name\n" + kTry, 2},
        OutputCase{"EmptyListName", {"-f", "", "png"}, "", "kelvane-cli: --files-from needs a file name\n" + kTry, 2},
        OutputCase{"ZeroJobs", WithBase({"-j", "0", "png"}), "", "kelvane-cli: invalid number of jobs: '0'\n" + kTry,
                   2},
        OutputCase{"JobsNotANumber", WithBase({"--jobs=4x", "png"}), "",
                   "kelvane-cli: invalid number of jobs: '4x'\n" + kTry, 2},
        OutputCase{"ListWithFiles", {"-l", "png"}, "", "kelvane-cli: --list checks no FILE or LIST\n" + kTry, 2},
        OutputCase{"ListAndCheckBase",
                   {"-l", "--check-base"},
                   "",
                   "kelvane-cli: --list and --check-base exclude each other\n" + kTry,
                   2},
        OutputCase{"CheckBaseOfTwoFiles",
                   {"--check-base", "base.dat", "clean.dat"},
                   "",
                   "kelvane-cli: --check-base checks one base file\n" + kTry,
                   2},
        OutputCase{"CheckBaseWithList",
                   {"--check-base", "-f", "list.txt"},
                   "",
                   "kelvane-cli: --check-base checks no LIST\n" + kTry,
                   2},
        OutputCase{"JsonWithMimeType", WithBase({"--json", "--mime-type", "png"}), "",
                   "kelvane-cli: --json and --mime-type exclude each other\n" + kTry, 2},
        OutputCase{"JsonWithExtension", WithBase({"--json", "--extension", "png"}), "",
                   "kelvane-cli: --json and --extension exclude each other\n" + kTry, 2},
        OutputCase{"JsonWithExplain", WithBase({"--explain", "--json", "png"}), "",
                   "kelvane-cli: --json and --explain exclude each other\n" + kTry, 2},
        OutputCase{"JsonWithList", WithBase({"--json", "-l"}), "",
                   "kelvane-cli: --json and --list exclude each other\n" + kTry, 2},
        OutputCase{"JsonWithCheckBase",
                   {"--check-base", "--json"},
                   "",
                   "kelvane-cli: --json and --check-base exclude each other\n" + kTry,
                   2},
        OutputCase{"MimeTypeWithExtension", WithBase({"--mime-type", "--extension", "png"}), "",
                   "kelvane-cli: --mime-type and --extension exclude each other\n" + kTry, 2},
        OutputCase{"StandardInputAsFileAndAsList", WithBase({"-", "-f", "-"}), "",
                   "kelvane-cli: standard input can't be both FILE - and LIST -\n" + kTry, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A base named with -B that can't be read stops the run with status 2 and checks nothing, without
// the hint to --help, as the arguments were well formed. An empty base is no error: /dev/null and
// /dev/zero load as bases without entries, and png then gets its code with the words for an
// unknown format. In the last row the second line, "12", is reported with the name "-" and the
// number 2.
INSTANTIATE_TEST_SUITE_P(
    BaseErrors, Output,
    ::testing::Values(
        OutputCase{
            "MissingBaseChecksNothing", {"-B", "nobase", "png"}, "", "kelvane-cli: nobase: File not found.\n", 2},
        OutputCase{"FolderAsBase", {"-B", "tree", "png"}, "", "kelvane-cli: tree: Is a folder.\n", 2},
        OutputCase{"BaseThatFailsToRead",
                   {"-B", "/proc/self/mem", "png"},
                   "",
                   "kelvane-cli: /proc/self/mem: Input/output error.\n",
                   2},
        OutputCase{"DevNullIsAnEmptyBase", {"-B", "/dev/null", "png"}, "png: 137080078071 Неизвестный формат\n", ""},
        OutputCase{"DevZeroIsAnEmptyBaseNotAnEndlessLine",
                   {"-B", "/dev/zero", "png"},
                   "png: 137080078071 Неизвестный формат\n",
                   ""},
        OutputCase{"PipeReadToItsEnd",
                   {"-B", "/dev/stdin", "png", "zip"},
                   "png: 137080078071 piped\nzip: 080075003004 second\n",
                   "",
                   0,
                   std::string("137080078071 piped\n080075003004 second\n")},
        // "-" is standard input for a base as for a FILE or a LIST.
        OutputCase{"DashIsStandardInput",
                   {"-B", "-", "png"},
                   "png: 137080078071 piped\n",
                   "",
                   0,
                   std::string("137080078071 piped\n")},
        OutputCase{"DashIsStandardInputToCheck",
                   {"--check-base", "-"},
                   "-:2: no entry: a line of 2 characters (an entry needs 14 or more)\n",
                   "",
                   1,
                   std::string("137080078071 piped\n12\n")}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    CheckBase, Output,
    ::testing::Values(
        OutputCase{"CleanBase", {"--check-base", "clean.dat"}, "", ""},
        OutputCase{"FaultsWithLineNumbers",
                   {"--check-base", "faulty.dat"},
                   "faulty.dat:2: no entry: a line of 3 characters (an entry needs 14 or more)\n"
                   "faulty.dat:3: shadowed by line 1, which matches every code this entry matches\n",
                   "",
                   1},
        OutputCase{"PathJoined",
                   {"--check-base=faulty.dat"},
                   "faulty.dat:2: no entry: a line of 3 characters (an entry needs 14 or more)\n"
                   "faulty.dat:3: shadowed by line 1, which matches every code this entry matches\n",
                   "",
                   1},
        OutputCase{"PathFromBaseOption",
                   {"--check-base", "-B", "faulty.dat"},
                   "faulty.dat:2: no entry: a line of 3 characters (an entry needs 14 or more)\n"
                   "faulty.dat:3: shadowed by line 1, which matches every code this entry matches\n",
                   "",
                   1},
        OutputCase{"SignatureEscaped",
                   {"--check-base", "base.dat"},
                   "base.dat:5: signature \"065\\001????????\" is not twelve characters of digits and '?'\n",
                   "",
                   1},
        OutputCase{"MissingBase", {"--check-base", "nobase"}, "", "kelvane-cli: nobase: File not found.\n", 2},
        OutputCase{"FolderBase", {"--check-base", "tree"}, "", "kelvane-cli: tree: Is a folder.\n", 2},
        // What a Ctrl-Z leaves unread of a line, the first one too, where
        // it ends no base.
        OutputCase{"CtrlZInsideLines",
                   {"--check-base", "ctrlz.dat"},
                   "ctrlz.dat:1: a Ctrl-Z ends the text of this line: the rest of the line is never read\n"
                   "ctrlz.dat:2: a Ctrl-Z ends the text of this line: the rest of the line is never read\n",
                   "",
                   1},
        OutputCase{"CtrlZInsideLinesListed", {"-l", "-B", "ctrlz.dat"}, "065066067068 cut\nВсего: 1\n", ""},
        OutputCase{"C1ControlsInASignature",
                   {"--check-base", "c1.dat"},
                   "c1.dat:2: signature \"065\\302\\233???????\" is not twelve characters of digits and '?'\n",
                   "",
                   1}),
    [](const auto& info) { return std::string(info.param.name); });

// Standard output that takes nothing (a full disk) fails the run whatever it
// printed, help and version included.
INSTANTIATE_TEST_SUITE_P(
    FullOutput, Output,
    ::testing::Values(
        OutputCase{"Result", WithBase({"png"}), "", kFull, 2, std::nullopt, ".", std::nullopt, "/dev/full"},
        OutputCase{"FailedFileToo", WithBase({"png", "missing"}), "", "kelvane-cli: missing: File not found.\n" + kFull,
                   2, std::nullopt, ".", std::nullopt, "/dev/full"},
        OutputCase{"List", {"-l", "-B", "base.dat"}, "", kFull, 2, std::nullopt, ".", std::nullopt, "/dev/full"},
        OutputCase{"Version", {"--version"}, "", kFull, 2, std::nullopt, ".", std::nullopt, "/dev/full"},
        OutputCase{"Help", {"--help"}, "", kFull, 2, std::nullopt, ".", std::nullopt, "/dev/full"},
        // The system's words, as for every other failure.
        OutputCase{"ReaderGone", WithBase({"png"}), "", "kelvane-cli: standard output: Broken pipe.\n", 2, std::nullopt,
                   ".", std::nullopt, std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The MIME type and the extensions from the tail of the matching entry's
// description; application/octet-stream and ??? where there is none.
INSTANTIATE_TEST_SUITE_P(
    Formats, Output,
    ::testing::Values(
        OutputCase{"MimeType",
                   {"-B", "tails.dat", "--mime-type", "png", "foo", "zip", "abcd", "none"},
                   "png: image/png\nfoo: application/x-foo\nzip: application/octet-stream\n"
                   "abcd: application/octet-stream\nnone: application/octet-stream\n",
                   ""},
        OutputCase{"MimeTypeBrief",
                   {"-B", "tails.dat", "-b", "--mime-type", "png", "foo", "zip", "none"},
                   "image/png\napplication/x-foo\napplication/octet-stream\napplication/octet-stream\n",
                   ""},
        OutputCase{"Extension",
                   {"-B", "tails.dat", "--extension", "png", "foo", "zip", "abcd", "none"},
                   "png: png/apng\nfoo: ???\nzip: ???\nabcd: txt\nnone: ???\n",
                   ""},
        OutputCase{"ExtensionBrief",
                   {"-B", "tails.dat", "--extension", "-b", "png", "foo", "zip", "none"},
                   "png/apng\n???\n???\n???\n",
                   ""},
        OutputCase{"ExtensionEscapesC1Controls", {"-B", "c1.dat", "--extension", "foo"}, "foo: a\\302\\233b\n", ""},
        OutputCase{"OddTailsMimeType",
                   {"-B", "odd.dat", "--mime-type", "odd1", "odd2", "odd3"},
                   "odd1: application/octet-stream\nodd2: application/octet-stream\nodd3: t/n\n",
                   ""},
        OutputCase{"OddTailsExtension",
                   {"-B", "odd.dat", "--extension", "odd1", "odd2", "odd3"},
                   "odd1: ???\nodd2: ???\nodd3: n\n",
                   ""},
        OutputCase{"OddTailsJson",
                   {"-B", "odd.dat", "--json", "odd1", "odd3"},
                   "{\"name\": \"odd1\", \"code\": \"049049049049\", \"description\": \"G (.g; )\", "
                   "\"mime\": \"application/octet-stream\", \"extensions\": [], \"line\": 1}\n"
                   "{\"name\": \"odd3\", \"code\": \"051051051051\", \"description\": \"N (.n, без расширения; "
                   "t/n)\", \"mime\": \"t/n\", \"extensions\": [\"n\"], \"line\": 3}\n",
                   ""},
        OutputCase{"FailureIsAnErrorLine",
                   {"-B", "tails.dat", "--mime-type", "missing", "png"},
                   "png: image/png\n",
                   "kelvane-cli: missing: File not found.\n",
                   1}),
    [](const auto& info) { return std::string(info.param.name); });

// How the answer came: each significant byte where it stood, the code, and
// the entry's line in the base file with its signature.
INSTANTIATE_TEST_SUITE_P(
    Explain, Output,
    ::testing::Values(OutputCase{"ZerosAndABlankBeforeTheHead", WithBase({"--explain", "zeroled"}),
                                 "zeroled: " + kZip +
                                     "  byte 1 at offset 3: 0x50 'P' -> 080\n"
                                     "  byte 2 at offset 4: 0x4B 'K' -> 075\n"
                                     "  byte 3 at offset 5: 0x03 -> 003\n"
                                     "  byte 4 at offset 6: 0x04 -> 004\n"
                                     "  code 080075003004\n"
                                     "  base: base.dat\n"
                                     "  matched line 2 of the base: 080075003004\n",
                                 ""},
                      OutputCase{"ShortFileWithALowerCaseLetter", WithBase({"--explain", "short"}),
                                 "short: 065000000000 Неизвестный формат\n"
                                 "  byte 1 at offset 2: 0x61 'a', folded to 'A' -> 065\n"
                                 "  bytes 2-4: none, the file ends at offset 3 -> 000\n"
                                 "  code 065000000000\n"
                                 "  base: base.dat\n"
                                 "  no entry of the base matches\n",
                                 ""},
                      OutputCase{"LowerCaseUpToZAndTheLastByteMissing", WithBase({"--explain", "zipword"}),
                                 "zipword: 090073080000 Неизвестный формат\n"
                                 "  byte 1 at offset 0: 0x7A 'z', folded to 'Z' -> 090\n"
                                 "  byte 2 at offset 1: 0x69 'i', folded to 'I' -> 073\n"
                                 "  byte 3 at offset 2: 0x70 'p', folded to 'P' -> 080\n"
                                 "  byte 4: none, the file ends at offset 3 -> 000\n"
                                 "  code 090073080000\n"
                                 "  base: base.dat\n"
                                 "  no entry of the base matches\n",
                                 ""},
                      OutputCase{"EmptyFile", WithBase({"--explain", "empty"}),
                                 "empty: " + kEmpty +
                                     "  bytes 1-4: none, the file's size is 0, so it is not read -> 000\n"
                                     "  code 000000000000\n"
                                     "  base: base.dat\n"
                                     "  no entry of the base matches\n",
                                 ""},
                      // A file of /proc gives its size as 0, and is not read either.
                      OutputCase{"FileOfProcOfSizeZero", WithBase({"--explain", "/proc/cpuinfo"}),
                                 "/proc/cpuinfo: " + kEmpty +
                                     "  bytes 1-4: none, the file's size is 0, so it is not read -> 000\n"
                                     "  code 000000000000\n"
                                     "  base: base.dat\n"
                                     "  no entry of the base matches\n",
                                 ""},
                      // A stream reports no size: it ends where a read finds its end.
                      OutputCase{"EmptyPipe", WithBase({"--explain", "-"}),
                                 "-: " + kEmpty +
                                     "  bytes 1-4: none, the file ends at offset 0 -> 000\n"
                                     "  code 000000000000\n"
                                     "  base: base.dat\n"
                                     "  no entry of the base matches\n",
                                 "", 0, ""},
                      OutputCase{"WildcardSignatureAndZerosBetween", WithBase({"--explain", "-b", "exe"}),
                                 kExe + "  byte 1 at offset 0: 0x4D 'M' -> 077\n"
                                        "  byte 2 at offset 1: 0x5A 'Z' -> 090\n"
                                        "  byte 3 at offset 2: 0x90 -> 144\n"
                                        "  byte 4 at offset 4: 0x03 -> 003\n"
                                        "  code 077090144003\n"
                                        "  base: base.dat\n"
                                        "  matched line 3 of the base: 077090??????\n",
                                 ""},
                      OutputCase{"LineNumberOfTheBaseFile",
                                 {"-B", "tails.dat", "--explain", "foo"},
                                 "foo: 070079079033 Foo data (без расширения; application/x-foo)\n"
                                 "  byte 1 at offset 0: 0x46 'F' -> 070\n"
                                 "  byte 2 at offset 1: 0x4F 'O' -> 079\n"
                                 "  byte 3 at offset 2: 0x4F 'O' -> 079\n"
                                 "  byte 4 at offset 3: 0x21 '!' -> 033\n"
                                 "  code 070079079033\n"
                                 "  base: tails.dat\n"
                                 "  matched line 3 of the base: 070079079033\n",
                                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

// FILE "-": standard input, from a file or a pipe, read once a run: a second
// reader, as FILE, LIST or base, would find it drained.
INSTANTIATE_TEST_SUITE_P(
    StandardInput, Output,
    ::testing::Values(
        OutputCase{"FromAFile", WithBase({"-"}), "-: " + kPng, "", 0, std::nullopt, ".", "png"},
        OutputCase{"FromAPipe", WithBase({"-"}), "-: " + kZip, "", 0, kZipBytes},
        OutputCase{"AmongFiles", WithBase({"png", "-", "zip"}), "png: " + kPng + "-: " + kText + "zip: " + kZip, "", 0,
                   "abcd"},
        OutputCase{"TwiceFromAFile", WithBase({"-", "-"}), "",
                   "kelvane-cli: standard input can be read only once, and FILE - is given twice\n" + kTry, 2,
                   std::nullopt, ".", "zipexe"},
        OutputCase{"TwiceFromAPipe", WithBase({"-", "-"}), "",
                   "kelvane-cli: standard input can be read only once, and FILE - is given twice\n" + kTry, 2,
                   kZipBytes.substr(0, 4) + kExeBytes},
        OutputCase{"AsFileAndByItsName", WithBase({"-", "/dev/stdin"}), "",
                   "kelvane-cli: standard input can't be both FILE - and FILE /dev/stdin\n" + kTry, 2, kZipBytes},
        // Told by the file it names, however it is spelled.
        OutputCase{"AsFileAndByALinkWithADoubledSlash", WithBase({"-b", "-", "/dev//stdin"}), "",
                   "kelvane-cli: standard input can't be both FILE - and FILE /dev//stdin\n" + kTry, 2, kZipBytes},
        OutputCase{"AsFileAndThroughProc", WithBase({"-b", "-", "/proc/self/fd/../fd/0"}), "",
                   "kelvane-cli: standard input can't be both FILE - and FILE /proc/self/fd/../fd/0\n" + kTry, 2,
                   kZipBytes},
        OutputCase{"AsListAndByItsOwnName", WithBase({"-f", "-", "list.txt"}), "",
                   "kelvane-cli: standard input can't be both FILE list.txt and LIST -\n" + kTry, 2, std::nullopt, ".",
                   "list.txt"},
        OutputCase{"AsTheBaseAndByAnotherName",
                   {"-B", "-", "/dev/./stdin"},
                   "",
                   "kelvane-cli: standard input can't be both FILE /dev/./stdin and --base -\n" + kTry,
                   2,
                   kZipBytes},
        // The list on standard input names it: that name fails, and the rest
        // of the list is still read as names.
        OutputCase{"ListThatNamesItself", WithBase({"-f", "-"}), "png: " + kPng,
                   "kelvane-cli: /dev/stdin: Is standard input, read as the list.\n"
                   "kelvane-cli: /dev/fd/0: Is standard input, read as the list.\n",
                   1, std::string("/dev/stdin\n/dev/fd/0\npng\n")},
        OutputCase{"ListByAnotherNameThatNamesItself", WithBase({"-f", "/dev/stdin"}), "png: " + kPng,
                   "kelvane-cli: /dev/fd/0: Is standard input, read as the list.\n", 1,
                   std::string("/dev/fd/0\npng\n")},
        OutputCase{"AsListTwice", WithBase({"-f", "-", "-f", "/dev/fd/0"}), "",
                   "kelvane-cli: standard input can't be both LIST - and LIST /dev/fd/0\n" + kTry, 2, "png\n"},
        OutputCase{"AsFileAndAsTheBase",
                   {"-B", "/dev/stdin", "-"},
                   "",
                   "kelvane-cli: standard input can't be both FILE - and --base /dev/stdin\n" + kTry,
                   2,
                   kZipBytes},
        OutputCase{"AsFileAndAsTheBaseByDash",
                   {"-B", "-", "png", "-"},
                   "",
                   "kelvane-cli: standard input can't be both FILE - and --base -\n" + kTry,
                   2,
                   kZipBytes},
        OutputCase{"AsListAndAsTheBase",
                   {"-f", "-", "-B", "/proc/self/fd/0"},
                   "",
                   "kelvane-cli: standard input can't be both LIST - and --base /proc/self/fd/0\n" + kTry,
                   2,
                   "png\n"},
        OutputCase{"EmptyPipe", WithBase({"-"}), "-: " + kEmpty, "", 0, ""},
        // -r walks no standard input, so it is not advised.
        OutputCase{"AFolder", WithBase({"-"}), "", "kelvane-cli: -: Is a folder.\n", 1, std::nullopt, ".", "tree"}),
    [](const auto& info) { return std::string(info.param.name); });

// Standard input that is a file already read into counts from where it stands:
// at offset 4 of "abcdab", two bytes are left.
TEST(StandardInput, FromAFileCountsFromItsOffset)
{
#ifdef _WIN32
    GTEST_SKIP() << "a descriptor of the test is not handed over to a Windows child";
#else
    const Samples& samples = SampleFolder();
    // O_CLOEXEC keeps this descriptor itself out of the child, which gets it only as its standard
    // input.
    const int fd = ::open((samples / "abcdab").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The place in a file belongs to the open file, not to the descriptor number, so the child
    // that is handed this descriptor starts at the same offset.
    ASSERT_EQ(::lseek(fd, 4, SEEK_SET), 4);
    const CliResult r = RunCli({.args = WithBase({"-"}), .cwd = samples.dir.Path(), .inputFd = fd});
    ::close(fd);
    // The two bytes left, "ab", are folded to 'A' and 'B', which gives 065 and 066, and the two
    // missing ones give 000 each.
    EXPECT_EQ(r.out, "-: 065066000000 Неизвестный формат\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
#endif
}

// A socket as standard input is told by its other names too: it can't be read twice.
TEST(StandardInput, ASocketIsToldByItsOtherNames)
{
#ifdef _WIN32
    GTEST_SKIP() << "a descriptor of the test is not handed over to a Windows child";
#else
    // On Linux a socket can't be opened through /dev/stdin, unlike a file or a pipe, so this case
    // is not covered by the rows that use those.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    // Four bytes fit into the socket's buffer, so the write doesn't wait for the child. With the
    // other end closed afterwards, a program that did read would find an end and not hang.
    ASSERT_EQ(::write(pair[1], "abcd", 4), 4);
    ::close(pair[1]);
    const Samples& samples = SampleFolder();
    const CliResult r = RunCli({.args = WithBase({"-", "/dev/stdin"}), .cwd = samples.dir.Path(), .inputFd = pair[0]});
    ::close(pair[0]);
    EXPECT_EQ(r.out, "");
    // The usage error and its status 2 show that the double use is noticed before anything is
    // read; read as a file, "-" would have given the result of abcd.
    EXPECT_EQ(r.err, "kelvane-cli: standard input can't be both FILE - and FILE /dev/stdin\n" + kTry);
    EXPECT_EQ(r.status, 2);
#endif
}

TEST(Help, ListsEveryOptionWithoutLoadingABase)
{
    // A Types.dat that fails to read would stop any run that loads it.
    Scene cwd;
#ifdef _WIN32  // a folder, as no symbolic link is made there
    fs::create_directory(cwd.dir.Path() / "Types.dat");
#else
    cwd.Link("Types.dat", kUnreadableProcFile);
    if (!cwd.Unmet().empty())
        GTEST_SKIP() << cwd.Unmet();
#endif
    // Both spellings are given a file that doesn't exist in this folder. A run that went on to
    // check it would print an error and give status 1, so the empty standard error shows that help
    // ends the run.
    for (const char* option : {"-h", "--help"}) {
        const CliResult r = RunCli({.args = {option, "png"}, .cwd = cwd.dir.Path().string()});
        EXPECT_EQ(r.status, 0) << option;
        EXPECT_EQ(r.err, "") << option;
        // Only the first line is fixed in full. The rest of the text may be reworded as long as it
        // keeps the pieces searched for below.
        EXPECT_TRUE(r.out.starts_with("Usage: kelvane-cli [OPTION]... [FILE]...\n")) << r.out;
        // The list is kept by hand, so a new option is covered only once it is added here. The
        // quoted lines are those that --explain prints, which ties the help to the format that the
        // Explain rows check.
        for (const char* text : {"-b, --brief", "-B, --base=PATH", "-f, --files-from=LIST", "-0, --null",
                                 "-r, --recursive", "-j, --jobs=N", "--mime-type", "--extension", "--json", "--explain",
                                 "--no-progress", "-l, --list", "--check-base", "-h, --help", "-V, --version", "--  ",
                                 // the lines of --explain
                                 "\"byte N at offset OFFSET: 0xHH 'c' -> GROUP\"", "\"code CODE\"",
                                 "\"matched line LINE of the base: SIGNATURE\"", "\"no entry of the base matches\""})
            EXPECT_NE(r.out.find(text), std::string::npos) << text;
    }
}

TEST(ShippedBase, PassesTheBaseCheck)
{
    // The base is named, so no "base:" line is printed, and one without faults leaves both streams
    // empty. A fault added to the shipped data shows up here with its line number.
    const CliResult r = RunCli({.args = {"--check-base", KELVANE_SOURCE_DATA}});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Base lookup: each case builds its own current folder, a configuration folder
// (XDG_CONFIG_HOME), a base that KELVANE_BASE may name, and an installed copy
// of the program (bin/kelvane-cli beside share/kelvane/Types.dat), which is not
// in the build tree and so has only the base the case gives it.
class Layout : public Scene {
public:
    // Only the folders, the program and one sample are put in place. No base is written here, so a
    // case that adds none shows what happens when there is nothing to find.
    Layout()
    {
        for (const char* folder :
             {"work", "inst", "inst/bin", "inst/share", "inst/share/kelvane", "config", "config/kelvane", "home"})
            Folder(folder);
        // Needs inst/bin from the loop above. copy_file carries the permissions over as well, so
        // the copy can be run.
        fs::copy_file(CliPath(), Exe());
        Write("work/png", kPngBytes);
    }

    // The program and Installed() are related by ../share/kelvane seen from the program's folder;
    // moving one of the two means moving the other.
    std::string Exe() const { return dir / "inst/bin/kelvane-cli"; }
    // The folder the program is started in, so that relative names in args, in XDG_CONFIG_HOME and
    // in HOME are all taken from here.
    std::string Cwd() const { return dir / "work"; }
    std::string Installed() const { return dir / "inst/share/kelvane/Types.dat"; }
    // The installed base's name as the program prints it: normalised, no "..".
    std::string InstalledAsSeen() const { return fs::canonical(dir.Path()).string() + "/inst/share/kelvane/Types.dat"; }
};

// A layout to set up, a command line, and what the program should answer. The fields are filled by
// position, as in OutputCase.
struct LookupCase {
    const char* name;
    // Runs after the common folders exist and before the program starts, and may add bases, links
    // or odd files. Each case has a fresh layout, so nothing has to be undone.
    std::function<void(Layout&)> setup;
    std::vector<std::string> args;
    // {dir} stands for the layout's folder, {installed} for InstalledAsSeen().
    std::string out, err;
    int status = 0;
    // For files that their permissions close: root reads them regardless, so the case means
    // something only for another user.
    bool asNobody = false;
    // XDG_CONFIG_HOME is {dir}/config unless a case sets it.
    std::vector<std::string> env = {};
};
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

// In each of these bases the entry has the signature of the PNG sample and the name of its place
// as the description, so the result line itself tells which base was used.
void CwdBase(Layout& l) { l.Write("work/Types.dat", "137080078071 cwd\n"); }
void InstalledBase(Layout& l) { l.Write("inst/share/kelvane/Types.dat", "137080078071 installed\n"); }
void ConfigBase(Layout& l) { l.Write("config/kelvane/Types.dat", "137080078071 config\n"); }
void Both(Layout& l)
{
    CwdBase(l);
    InstalledBase(l);
}
// A base in every place at once. A case built on it shows which one comes first, and one that
// spoils the first shows which is next or that the run stops there.
void All(Layout& l)
{
    Both(l);
    ConfigBase(l);
    // Lies in none of the places searched; it takes part only when a case names it in
    // KELVANE_BASE.
    l.Write("named.dat", "137080078071 named\n");
}
// For cases that need the bare layout: setup is called for every case, and an empty std::function
// would throw.
void Nothing(Layout&) {}

class BaseLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(BaseLookup, FindsTheRightBase)
{
#ifdef _WIN32
    GTEST_SKIP()
        << "the places are POSIX ones (XDG, /etc, share/ beside bin/): the Windows table checks the Windows places";
#else
    const LookupCase& c = GetParam();
    // An ordinary user is subject to permissions already, so the case runs as it is. Only root
    // that can't become nobody has to skip it.
    if (c.asNobody && !CanDropRoot() && ::geteuid() == 0)
        GTEST_SKIP() << "needs a user that permissions apply to";
    Layout layout;
    c.setup(layout);
    // Some file systems or sandboxes refuse a FIFO, a socket or a link. The layout notes that, and
    // the case is skipped rather than run against a file that isn't there.
    if (!layout.Unmet().empty())
        GTEST_SKIP() << layout.Unmet();
    // Resolved, so that the expected text has the path without links even if the temporary folder
    // is reached through one.
    const std::string folder = fs::canonical(layout.dir.Path()).string();
    // Puts the real paths in place of the marks, in the environment and in the expected output
    // alike. Each mark is replaced until none is left, so a value must not hold its own mark, or
    // the loop would not end.
    const auto fill = [&](std::string text) {
        for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{dir}", folder},
                                          std::pair<std::string, std::string>{"{installed}", layout.InstalledAsSeen()}})
            for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
                text.replace(at, mark.size(), value);
        return text;
    };
    std::vector<std::string> env;
    for (const std::string& entry : c.env)
        env.push_back(fill(entry));
    // Comes last, after the case's own entries: a case that sets XDG_CONFIG_HOME itself has its
    // entry standing before this one.
    env.push_back(fill("XDG_CONFIG_HOME={dir}/config"));
    // The copy in the layout is run and not the program of the build, which would find the build's
    // own base.
    const CliResult r = RunCli({.args = c.args,
                                .cwd = layout.Cwd(),
                                .exe = layout.Exe(),
                                .asNobody = c.asNobody && CanDropRoot(),
                                .env = env});
    EXPECT_EQ(r.out, fill(c.out));
    EXPECT_EQ(r.err, fill(c.err));
    EXPECT_EQ(r.status, c.status);
#endif
}

// Places are tried in the order -B, KELVANE_BASE, the configuration folder, the installed base. A
// place with nothing usable, be it missing, a folder, a FIFO, a socket or a broken link, is passed
// over. A file that is there but can't be read stops the run with status 2, so that another base
// doesn't quietly answer in its stead. If no place has a base, a message comes first and the run
// goes on with unknown formats; only --check-base, left with nothing to check, then gives status
// 2.
INSTANTIATE_TEST_SUITE_P(
    Order, BaseLookup,
    ::testing::Values(
        LookupCase{"ExplicitFirst",
                   [](Layout& l) {
                       // All places are filled and the variable is set as well, so "explicit" can
                       // win only if -B comes before every one of them.
                       All(l);
                       l.Write("work/other.dat", "137080078071 explicit\n");
                   },
                   {"-B", "other.dat", "png"},
                   "png: 137080078071 explicit\n",
                   "",
                   0,
                   false,
                   {"KELVANE_BASE={dir}/named.dat"}},
        // A Types.dat beside the files checked must not decide what they are.
        LookupCase{"CwdIsNeverLookedIn", Both, {"--mime-type", "png"}, "png: application/octet-stream\n", ""},
        LookupCase{"CwdOnlyWhenNamed", Both, {"-B", "Types.dat", "png"}, "png: 137080078071 cwd\n", ""},
        LookupCase{"CwdUnreadableIsNoConcern",
                   [](Layout& l) {
                       InstalledBase(l);
                       // Reading /proc/self/mem from its start fails. Had the current folder been
                       // searched, the run would have stopped with an input error and not printed
                       // "installed".
                       l.Link("work/Types.dat", "/proc/self/mem");
                   },
                   {"png"},
                   "png: 137080078071 installed\n",
                   ""},
        LookupCase{
            "VariableFirst", All, {"png"}, "png: 137080078071 named\n", "", 0, false, {"KELVANE_BASE={dir}/named.dat"}},
        LookupCase{"VariableNamingNothingIsPassedOver",
                   All,
                   {"png"},
                   "png: 137080078071 config\n",
                   "",
                   0,
                   false,
                   {"KELVANE_BASE={dir}/missing.dat"}},
        LookupCase{"VariableNamingAFolderIsPassedOver",
                   All,
                   {"png"},
                   "png: 137080078071 config\n",
                   "",
                   0,
                   false,
                   {"KELVANE_BASE={dir}/config"}},
        LookupCase{"VariableEmptyIsUnset", All, {"png"}, "png: 137080078071 config\n", "", 0, false, {"KELVANE_BASE="}},
        LookupCase{"VariableLinkToARegularFile",
                   [](Layout& l) {
                       All(l);
                       // The link's target is relative to the link's own folder. The case shows
                       // that the kind of file is judged at the end of the link, so a linked base
                       // is as good as a plain one.
                       l.Link("linked.dat", "named.dat");
                   },
                   {"png"},
                   "png: 137080078071 named\n",
                   "",
                   0,
                   false,
                   {"KELVANE_BASE={dir}/linked.dat"}},
        LookupCase{"VariableFailingToReadStopsTheRun",
                   [](Layout& l) {
                       All(l);
                       // The link leads to something that counts as a regular file but can't be
                       // read from its start. Although config and installed bases are present, the
                       // run must stop and name the path as the variable gave it, not the target
                       // of the link.
                       l.Link("mem.dat", "/proc/self/mem");
                   },
                   {"png"},
                   "",
                   "kelvane-cli: {dir}/mem.dat: Input/output error.\n",
                   2,
                   false,
                   {"KELVANE_BASE={dir}/mem.dat"}},
        LookupCase{"VariableUnreadableStopsTheRun",
                   [](Layout& l) {
                       All(l);
                       // The file is still found, since its folder is open; only opening it fails.
                       // This is the difference between this case and the one with missing.dat,
                       // which goes on to the next place.
                       fs::permissions(l.dir / "named.dat", fs::perms::none);
                   },
                   {"png"},
                   "",
                   "kelvane-cli: {dir}/named.dat: File access denied.\n",
                   2,
                   true,
                   {"KELVANE_BASE={dir}/named.dat"}},
        LookupCase{"ConfigBeforeInstalled", All, {"png"}, "png: 137080078071 config\n", ""},
        LookupCase{"ConfigUnderHomeWhenUnset",
                   [](Layout& l) {
                       // Also present, so that "home" shows two things: an empty XDG_CONFIG_HOME
                       // falls back to .config under HOME, and that place still comes before the
                       // installed one.
                       InstalledBase(l);
                       l.Folder("home/.config");
                       l.Folder("home/.config/kelvane");
                       l.Write("home/.config/kelvane/Types.dat", "137080078071 home\n");
                   },
                   {"png"},
                   "png: 137080078071 home\n",
                   "",
                   0,
                   false,
                   {"XDG_CONFIG_HOME=", "HOME={dir}/home"}},
        LookupCase{"ConfigRelativeCountsAsUnset",
                   [](Layout& l) {
                       InstalledBase(l);
                       l.Folder("work/kelvane");
                       // Where XDG_CONFIG_HOME=. would lead from the current folder. HOME points
                       // at a folder without .config, so once the relative value is dropped only
                       // the installed base remains.
                       l.Write("work/kelvane/Types.dat", "137080078071 relative\n");
                   },
                   {"png"},
                   "png: 137080078071 installed\n",
                   "",
                   0,
                   false,
                   {"XDG_CONFIG_HOME=.", "HOME={dir}/home"}},
        // A relative HOME would let the current folder decide after all.
        LookupCase{"HomeRelativeCountsAsUnset",
                   [](Layout& l) {
                       InstalledBase(l);
                       for (const char* folder : {"work/.config", "work/.config/kelvane"})
                           l.Folder(folder);
                       // Where HOME=. would lead. If the program used it, the result would read
                       // "relative home" instead of "installed".
                       l.Write("work/.config/kelvane/Types.dat", "137080078071 relative home\n");
                   },
                   {"png"},
                   "png: 137080078071 installed\n",
                   "",
                   0,
                   false,
                   {"XDG_CONFIG_HOME=", "HOME=."}},
        LookupCase{"ConfigFolderIsNoBase",
                   [](Layout& l) {
                       InstalledBase(l);
                       // A folder bearing the name of the base: the name alone doesn't make it
                       // one, and it is no error either.
                       l.Folder("config/kelvane/Types.dat");
                   },
                   {"png"},
                   "png: 137080078071 installed\n",
                   ""},
        LookupCase{"ConfigFifoIsNoBase",
                   [](Layout& l) {
                       InstalledBase(l);
                       // Opening a FIFO that has no writer blocks, so its kind has to be known
                       // before an ordinary open. A program that waited here would be killed after
                       // the guard time and fail with status 137.
                       l.Fifo("config/kelvane/Types.dat");
                   },
                   {"png"},
                   "png: 137080078071 installed\n",
                   ""},
        LookupCase{"ConfigSocketIsNoBase",
                   [](Layout& l) {
                       InstalledBase(l);
                       // The socket is a real one that listens, so the path exists and has to be
                       // passed over for its kind, not for its absence.
                       l.ListeningSocket("config/kelvane/Types.dat");
                   },
                   {"png"},
                   "png: 137080078071 installed\n",
                   ""},
        LookupCase{"ConfigBrokenLinkIsNoBase",
                   [](Layout& l) {
                       InstalledBase(l);
                       // The link itself exists but its target doesn't, which has to count as no
                       // base, the same as a missing file.
                       l.Link("config/kelvane/Types.dat", "nowhere");
                   },
                   {"png"},
                   "png: 137080078071 installed\n",
                   ""},
        LookupCase{"ConfigUnreadableStopsTheRun",
                   [](Layout& l) {
                       All(l);
                       // The installed base of All would be readable, yet it must not step in.
                       // KELVANE_BASE isn't set in this case, so named.dat plays no part and the
                       // configuration folder is the first place.
                       fs::permissions(l.dir / "config/kelvane/Types.dat", fs::perms::none);
                   },
                   {"png"},
                   "",
                   "kelvane-cli: {dir}/config/kelvane/Types.dat: File access denied.\n",
                   2,
                   true},
        LookupCase{"Installed", InstalledBase, {"png"}, "png: 137080078071 installed\n", ""},
        LookupCase{"InstalledUnreadableStopsTheRun",
                   [](Layout& l) {
                       InstalledBase(l);
                       // The last place of the search: a closed file here must be reported as such
                       // and not as if no base had been found.
                       fs::permissions(l.Installed(), fs::perms::none);
                   },
                   {"png"},
                   "",
                   "kelvane-cli: {installed}: File access denied.\n",
                   2,
                   true},
        LookupCase{"InstalledFolderIsNoBase",
                   [](Layout& l) { l.Folder("inst/share/kelvane/Types.dat"); },
                   {"png"},
                   "png: 137080078071 Неизвестный формат\n",
                   "kelvane-cli: Базы не найдены\n"},
        LookupCase{"NoneFoundComesFirstAndRunGoesOn",
                   CwdBase,
                   {"png", "missing"},
                   "png: 137080078071 Неизвестный формат\n",
                   "kelvane-cli: Базы не найдены\nkelvane-cli: missing: File not found.\n",
                   1},
        LookupCase{"NoneFoundListsNothing", Nothing, {"-l"}, "Всего: 0\n", "kelvane-cli: Базы не найдены\n"},
        LookupCase{"VersionLoadsNoBase",
                   [](Layout& l) { l.Link("config/kelvane/Types.dat", "/proc/self/mem"); },
                   {"-V"},
                   "kelvane-cli 1.1.0.0\n",
                   ""},
        LookupCase{"ExplainNamesTheBaseFound",
                   All,
                   {"--explain", "png"},
                   "png: 137080078071 config\n"
                   "  byte 1 at offset 0: 0x89 -> 137\n"
                   "  byte 2 at offset 1: 0x50 'P' -> 080\n"
                   "  byte 3 at offset 2: 0x4E 'N' -> 078\n"
                   "  byte 4 at offset 3: 0x47 'G' -> 071\n"
                   "  code 137080078071\n"
                   "  base: {dir}/config/kelvane/Types.dat\n"
                   "  matched line 1 of the base: 137080078071\n",
                   ""},
        LookupCase{"CheckBaseOfTheBaseFound",
                   [](Layout& l) {
                       InstalledBase(l);
                       l.Write("config/kelvane/Types.dat", "137080078071 PNG\n\n12345 \n");
                   },
                   {"--check-base"},
                   "base: {dir}/config/kelvane/Types.dat\n"
                   "{dir}/config/kelvane/Types.dat:3: no entry: a line of 6 characters (an entry needs 14 or more)\n",
                   "",
                   1},
        LookupCase{"CheckBaseOfTheInstalledBase", InstalledBase, {"--check-base"}, "base: {installed}\n", ""},
        LookupCase{
            "CheckBaseNamedSaysNoBaseLine", InstalledBase, {"--check-base", "../inst/share/kelvane/Types.dat"}, "", ""},
        LookupCase{"CheckBaseWithNoneFound", CwdBase, {"--check-base"}, "", "kelvane-cli: Базы не найдены\n", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The build puts a copy of the shipped base where a program of the build tree
// looks for its installed base.
TEST(BaseLookupBuildTree, SourceTreeBaseServesTheBuildTree)
{
#ifdef _WIN32
    GTEST_SKIP()
        << "on Windows the base of the build stands beside the program, not in share/: the Windows table checks it";
#else
    // An empty folder of its own as the current one, so that nothing near the source tree can help
    // the program to a base.
    TempDir cwd;
    const CliResult fromTree = RunCli({.args = {"-l"}, .cwd = cwd.Path().string()});
    const CliResult explicitSource = RunCli({.args = {"-l", "-B", KELVANE_SOURCE_DATA}, .cwd = cwd.Path().string()});
    EXPECT_EQ(fromTree.err, "");
    EXPECT_EQ(fromTree.status, 0);
    EXPECT_EQ(fromTree.out, explicitSource.out);
    // Two empty listings would be equal as well, so the comparison above proves something only
    // together with this line.
    EXPECT_NE(fromTree.out, "Всего: 0\n");
#endif
}

// A copy of the program in a sibling folder whose name only starts with the
// build folder's (build-copy-XXXXXX beside build) has no base beside it, and
// nothing of the build's own paths leads it to one.
TEST(BaseLookupBuildTree, SiblingFolderWithALongerNameIsOutside)
{
#ifdef _WIN32
    GTEST_SKIP()
        << "on Windows the base of the build stands beside the program, not in share/: the Windows table checks it";
#else
    // Resolved first, because the folder is found by going two levels up from the program, which
    // must not start from a link elsewhere.
    const fs::path exe = fs::canonical(CliPath());
    const fs::path buildFolder = exe.parent_path().parent_path();  // <build>/cli/kelvane-cli
    TempDir cwd;
    // A check of the premise: if the original had no base either, a copy without one would show
    // nothing about the sibling folder.
    const CliResult original = RunCli({.args = {"-l"}, .cwd = cwd.Path().string()});
    ASSERT_NE(original.out, "Всего: 0\n") << "the program at " << exe << " takes no base from the source tree";

    // Beside the build folder and with its whole name as a beginning, so that a test of paths by
    // their first characters alone would take the copy for a part of the build.
    std::string sibling = buildFolder.string() + "-copy-XXXXXX";
    // mkdtemp replaces the six X in place, which is why it gets the string's own buffer; from here
    // on sibling is the real name.
    ASSERT_NE(::mkdtemp(sibling.data()), nullptr) << sibling;
    // Removes the folder on every way out, including an exception from the copy below. It is
    // declared after mkdtemp, so it holds the final name, and the error code keeps the destructor
    // from throwing.
    struct Remove {
        std::string folder;
        ~Remove()
        {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } remove{sibling};
    OpenToAll(sibling);
    const std::string copy = sibling + "/kelvane-cli";
    fs::copy_file(exe, copy);
    const CliResult r = RunCli({.args = {"-l"}, .cwd = cwd.Path().string(), .exe = copy});
    // Written as a plain truth check, since a comparison by gtest would print the whole listing of
    // a base when it fails; the message is cut down to the listing's last line.
    EXPECT_TRUE(r.out == "Всего: 0\n") << "the copy listed a base: " << r.out.substr(r.out.rfind("Всего"));
    EXPECT_EQ(r.err, "kelvane-cli: Базы не найдены\n");
    EXPECT_EQ(r.status, 0);
#endif
}

// Unreadable subfolders: root reads everything, so these run as nobody.
class UnreadableFolder : public ::testing::TestWithParam<const char*> {
protected:
    // Makes a folder with an unreadable one between two files: by bytes the order is a, locked, z.
    // The permissions are taken away last, because nothing could be put into t/locked afterwards
    // by a user they apply to.
    void SetUp() override
    {
        scene.Write("base.dat", kBase);
        scene.Folder("t");
        scene.Write("t/a", kPngBytes);
        scene.Write("t/z", kZipBytes);
        scene.Folder("t/locked");
        scene.Write("t/locked/inside", kPngBytes);
        fs::permissions(scene / "t/locked", fs::perms::none);
    }
    // Without root the folder could not be emptied.
    void TearDown() override { fs::permissions(scene / "t/locked", fs::perms::owner_all); }

    // A member, so every test has its own, and it is destroyed after TearDown has opened the
    // folder again.
    Scene scene;
};

TEST_P(UnreadableFolder, IsAnErrorLineInItsPlace)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no permission bits to close a folder with, and wine enforces no DACL";
#else
    // An ordinary user needs no switch: CanDropRoot is false for him, so asNobody stays off below
    // and the permissions apply to him as he is.
    if (::geteuid() == 0 && !CanDropRoot())
        GTEST_SKIP() << "root reads every folder, and the user nobody can't reach the program here";
    // Both streams go into one pipe, since the point is the place of the error line between the
    // two results. The file inside the locked folder must not appear, and the status is 1 although
    // the walk went on.
    const CliResult r = RunCli({.args = WithBase({"-j", GetParam(), "-r", "t"}),
                                .cwd = scene.dir.Path(),
                                .mergeErrors = true,
                                .asNobody = CanDropRoot()});
    EXPECT_EQ(r.out, "t/a: " + kPng + "kelvane-cli: t/locked: File access denied.\nt/z: " + kZip);
    EXPECT_EQ(r.status, 1);
#endif
}

// One job checks on a single thread and four hand the names to workers; the output may not differ.
INSTANTIATE_TEST_SUITE_P(Jobs, UnreadableFolder, ::testing::Values("1", "4"));

// Parallel checking: a long mix of good and failing names gives the output of
// one thread, byte for byte, also when both streams share one pipe.
class Mix {
public:
    static constexpr int kFiles = 1500;

    // Builds the files, the list and the expected output in a single pass, so that the three agree
    // line by line. The list holds 1500 good names and 504 failing ones.
    Mix()
    {
        dir.Write("base.dat", kBase);
        fs::create_directory(dir / "many");
        // These two arrays go together: the content at an index gives the result at the same
        // index, and i % 4 picks both.
        const std::string contents[] = {"abcd", kPngBytes, kZipBytes, ""};
        const std::string results[] = {kText, kPng, kZip, kEmpty};
        std::string list;
        for (int i = 0; i < kFiles; ++i) {
            char name[32];
            // Four digits with leading zeros, so that the byte order of the walk is the order of
            // this loop: f0999 comes before f1000, which f999 would not.
            std::snprintf(name, sizeof name, "many/f%04d", i);
            dir.Write(name, contents[i % 4]);
            // A walk meets only the files themselves and no bad names, so its merged text equals
            // its standard output.
            walk.out += std::string(name) + ": " + results[i % 4];
            walk.merged += std::string(name) + ": " + results[i % 4];
            AddGood(list, name, results[i % 4]);
            // The periods 5, 17, 23, 29 and 31 share no factor with each other or with the 4
            // contents, so failures keep falling beside different files. At i = 0 all of them
            // apply, which puts four failures and an empty line directly after the first name.
            if (i % 5 == 0)
                AddBad(list, "many/missing" + std::to_string(i), "File not found");
            if (i % 17 == 0)
                AddBad(list, "many", "Is a folder (use -r)");
            // The length is needed for the zero inside the name. The list is split at newlines, so
            // the zero reaches the program as part of a name and is refused.
            if (i % 23 == 0)
                AddBad(list, std::string("bad\0name", 8), "Invalid filename", "bad\\000name");
            if (i % 29 == 0)
                list += "\n";
            // The file exists but the name with a CR at its end doesn't, so a program that trimmed
            // the CR would wrongly find it.
            if (i % 31 == 0)
                AddBad(list, std::string(name) + "\r", "File not found", std::string(name) + "\\015");
        }
        dir.Write("list", list);
    }

    // merged is what one pipe shared by both streams should hold, in the order of the names; out
    // and err are the same lines sorted by stream.
    struct Expected {
        std::string out, err, merged;
    };

    TempDir dir;
    Expected fromList, walk;

private:
    // Adds a name to the list and its result to both expectations; every change to the list goes
    // through here or AddBad, except for the empty lines, which expect nothing.
    void AddGood(std::string& list, const std::string& name, const std::string& result)
    {
        list += name + "\n";
        fromList.out += name + ": " + result;
        fromList.merged += name + ": " + result;
    }
    // shown is the name as printed, given only where escaping changes it; left empty, the name
    // itself is used.
    void AddBad(std::string& list, const std::string& name, const std::string& message, std::string shown = "")
    {
        list += name + "\n";
        const std::string line = "kelvane-cli: " + (shown.empty() ? name : shown) + ": " + message + ".\n";
        fromList.err += line;
        fromList.merged += line;
    }
};

const Mix& TheMix()
{
    // Shared by all the parallel tests and only read, since writing 1500 files for every number of
    // jobs would take far longer than the checks.
    static const auto mix = std::make_unique<Mix>();
    return *mix;
}

// The parameter is the option for the jobs as a list of arguments, so that its spellings can be
// varied and an empty list can stand for the default.
class Parallel : public ::testing::TestWithParam<std::vector<std::string>> {
protected:
#ifdef _WIN32
    void SetUp() override
    {
        GTEST_SKIP() << "the list holds names that end in CR, which ends a line on Windows: the stress suite checks "
                        "in parallel there";
    }
#endif
    // Puts the base before and the jobs after the arguments of the test, with the folder of the
    // mix as the current one. With merge, r.out holds both streams and r.err stays out of use.
    CliResult Run(std::vector<std::string> args, bool merge)
    {
        args.insert(args.begin(), {"-B", "base.dat"});
        args.insert(args.end(), GetParam().begin(), GetParam().end());
        return RunCli({.args = args, .cwd = TheMix().dir.Path().string(), .mergeErrors = merge});
    }
};

TEST_P(Parallel, ListGivesTheOutputOfOneThread)
{
    const CliResult r = Run({"-f", "list"}, false);
    // A truth check and not a comparison by gtest, which would print thousands of lines when it
    // fails.
    EXPECT_TRUE(r.out == TheMix().fromList.out) << "stdout differs";
    EXPECT_TRUE(r.err == TheMix().fromList.err) << "stderr differs";
    EXPECT_EQ(r.status, 1);
}

// The test above can't see how errors and results are ordered against each other, because it
// captures them apart; here a result that overtook an earlier error shows.
TEST_P(Parallel, StreamsInterleaveAsWithOneThread)
{
    const CliResult r = Run({"-f", "list"}, true);
    EXPECT_TRUE(r.out == TheMix().fromList.merged) << "merged output differs";
    EXPECT_EQ(r.status, 1);
}

TEST_P(Parallel, WalkGivesTheOutputOfOneThread)
{
    // The workers finish files in any order, while the output has to follow the sorted walk.
    // Without a bad name among them the status is 0, unlike that of the list.
    const CliResult r = Run({"-r", "many"}, false);
    EXPECT_TRUE(r.out == TheMix().walk.out) << "stdout differs";
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Covers the spellings of the option and the amounts: one thread, a few workers, 40, a number far
// above the 2004 names of the list, which must be accepted, and no option at all.
INSTANTIATE_TEST_SUITE_P(Jobs, Parallel,
                         ::testing::Values(std::vector<std::string>{"-j", "1"}, std::vector<std::string>{"-j2"},
                                           std::vector<std::string>{"--jobs=3"}, std::vector<std::string>{"-j", "8"},
                                           std::vector<std::string>{"-j", "40"},
                                           std::vector<std::string>{"-j", "100000"}, std::vector<std::string>{}),
                         [](const auto& info) {
                             // The options hold dashes and several words, which a test's name
                             // can't, so the position is used: Jobs4 is "-j 40".
                             std::string name = "Default";
                             if (!info.param.empty())
                                 name = "Jobs" + std::to_string(info.index);
                             return name;
                         });

// Names from a pipe are checked as they come: each result is out before the
// next name is written, so a list may be endless.
class Streaming : public ::testing::TestWithParam<const char*> {};

TEST_P(Streaming, AnswersEachNameBeforeTheNext)
{
#ifdef _WIN32
    GTEST_SKIP() << "the Windows runner writes standard input at once: the console test answers name by name";
#else
    const Samples& s = SampleFolder();
    // CliProcess puts both streams on one pipe, so the error for the missing name is read at its
    // place between the two results.
    CliProcess cli({.args = WithBase({"-j", GetParam(), "-f", "-"}), .cwd = s.dir.Path()});
    // Each answer is read before the next name is written. A program that held back its output
    // until a block was full would leave ReadLine waiting until the guard time and the comparison
    // without a line.
    cli.Write("png\n");
    EXPECT_EQ(cli.ReadLine(), "png: " + kPng);
    cli.Write("missing\n");
    EXPECT_EQ(cli.ReadLine(), "kelvane-cli: missing: File not found.\n");
    cli.Write("zip\n");
    EXPECT_EQ(cli.ReadLine(), "zip: " + kZip);
    // Closing the input ends the list. Only then may the program finish, which shows as the end of
    // the pipe on the next line, and the missing name makes the status 1.
    cli.CloseInput();
    EXPECT_EQ(cli.ReadLine(), std::nullopt);
    EXPECT_EQ(cli.Wait(), 1);
#endif
}

// A pause after a burst of names: the burst is checked on workers, and a
// single name after the pause, a run of one slot, wakes the run again.
TEST_P(Streaming, NameAfterAPauseInABurstIsAnswered)
{
#ifdef _WIN32
    GTEST_SKIP() << "the Windows runner writes standard input at once: the console test answers name by name";
#else
    const Samples& s = SampleFolder();
    // A guard much shorter than the default: a run that never wakes is then given up after ten
    // seconds, with the answer to zip missing from what was read.
    CliProcess cli({.args = WithBase({"-j", GetParam(), "-f", "-"}),
                    .cwd = s.dir.Path(),
                    .guard = std::chrono::milliseconds(10000)});
    std::string burst, expected;
    for (int i = 0; i < 100; ++i) {
        // The same name a hundred times: the results are equal, so the expected text is simple,
        // and there is enough at once for several workers to be wanted.
        burst += "png\n";
        expected += "png: " + kPng;
    }
    cli.Write(burst);
    // Long enough for the burst to be finished and the workers to fall asleep, so that the next
    // name finds them idle and not still busy.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cli.Write("zip\n");
    cli.CloseInput();
    // Everything is compared at the end, so the test also shows that the late result comes after
    // all of the burst and that none of its hundred lines is lost.
    EXPECT_EQ(cli.ReadToEnd(), expected + "zip: " + kZip);
    EXPECT_EQ(cli.Wait(), 0);
#endif
}

INSTANTIATE_TEST_SUITE_P(Jobs, Streaming, ::testing::Values("1", "4"));

// Standard output gone (a full disk) while the list on standard input stays
// open: the run ends by itself at the failed write, without waiting for the
// list's end, which never comes.
class FullOutputWhileNamesCome : public ::testing::TestWithParam<const char*> {};

TEST_P(FullOutputWhileNamesCome, EndsWithoutWaitingForTheList)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no /dev/full";
#else
    // With standard output sent to /dev/full, the shared pipe carries standard error alone, so the
    // first line read from it is the failure to write.
    CliProcess cli({.args = WithBase({"-j", GetParam(), "-f", "-"}),
                    .cwd = SampleFolder().dir.Path(),
                    .outputTo = "/dev/full",
                    .guard = std::chrono::milliseconds(20000)});
    // One name is enough to cause a write. The input is left open from here on, so the program
    // can't take the end of the list as its reason to stop.
    cli.Write("png\n");
    EXPECT_EQ(cli.ReadLine(), kFull);
    // A program that went on waiting for names would be killed at the guard time and give 137;
    // status 2 shows that it ended by itself.
    EXPECT_EQ(cli.Wait(), 2);
#endif
}

INSTANTIATE_TEST_SUITE_P(Jobs, FullOutputWhileNamesCome, ::testing::Values("1", "4"));

}  // namespace
}  // namespace kelvane::testing
