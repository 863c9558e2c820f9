// kelvane-cli pointed at things that are not ordinary files: streams, devices,
// sockets, links that lead nowhere, names a terminal would take for something
// else, huge sparse files, refused files, and a Types.dat that is no file. Each
// run must end, with the right line on the right stream and the right status.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli_runner.h"
#include "scene.h"
#include "text.h"

namespace kelvane::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kGiB = 1ull << 30;

const std::string kBase = "077090?????? exe\n137080078071 PNG\n080075003004 ZIP\n";

const std::string kExeBytes("MZ\x90\0\x03\0", 6);
const std::string kPngBytes = "\x89PNG\r\n\x1a\n";
const std::string kZipBytes("PK\x03\x04\x14\0", 6);

const std::string kExe = "077090144003 exe\n";
const std::string kPng = "137080078071 PNG\n";
const std::string kZip = "080075003004 ZIP\n";
const std::string kNoHead = "000000000000 Неизвестный формат\n";
const std::string kAbcd = "065066067068 Неизвестный формат\n";
const std::string kNotFound = "kelvane-cli: Базы не найдены\n";

const std::string kNotUtf8 = "bad\xFF\xFEname";
// As the output shows it: each byte that is not UTF-8 as \xNN.
const std::string kNotUtf8Shown = "bad\\xFF\\xFEname";

// The folder most cases read: named hostile entries at the top, and the same
// kinds inside walk/ beside regular files with awkward names.
void Hostile(Scene& s)
{
    s.Write("base.dat", kBase);
    s.Write("exe", kExeBytes);
    s.FifoWithWriter("fifo-w", kExeBytes);
    s.ListeningSocket("sock");
    s.Link("loop-a", "loop-b");
    s.Link("loop-b", "loop-a");
    s.Link("broken", "nowhere");
    s.Write(kNotUtf8, kExeBytes);
    s.Write("two\nlines", kPngBytes);
    s.Write("-rf", kZipBytes);
    s.Write("-", kPngBytes);
    s.Write("dash.txt", "-rf\n-\n--base\n");
    s.Write("devices.txt", "/dev/null\nexe\n");

    s.Folder("walk");
    s.Link("walk-link", "walk");
    s.Write("walk/-rf", kZipBytes);
    s.Write("walk/" + kNotUtf8, kExeBytes);
    s.Write("walk/exe", kExeBytes);
    s.Write("walk/tab\there", kZipBytes);
    s.Write("walk/two\nlines", kPngBytes);
    s.FifoWithWriter("walk/fifo-w", kExeBytes);
    s.ListeningSocket("walk/sock");
    s.Link("walk/loop-a", "loop-b");
    s.Link("walk/loop-b", "loop-a");
    s.Link("walk/broken", "nowhere");
    s.Link("walk/zero", "/dev/zero");
    // Passed over like the rest where it can be made; the walk reads the same
    // without it.
    s.ZeroDevice("walk/zero-node");
}

const std::string kWalk = "walk/-rf: " + kZip + "walk/" + kNotUtf8Shown + ": " + kExe + "walk/exe: " + kExe +
                          "walk/tab\\011here: " + kZip + "walk/two\\012lines: " + kPng;

// Two sparse files of 5 GiB: one with its head at the start, one with it after
// 3 GiB of hole.
void Sparse(Scene& s)
{
    s.Write("base.dat", kBase);
    s.Folder("big");
    s.Sparse("big/head-at-start", 5 * kGiB, {{0, kExeBytes}});
    s.Sparse("big/head-after-3GiB", 5 * kGiB, {{3 * kGiB, kExeBytes}});
}

void OneGiBOfZeros(Scene& s)
{
    s.Write("base.dat", kBase);
    s.Folder("zeros");
    s.Zeros("zeros/one-gib", kGiB);
}

// A file only its owner may read, in a folder every user may enter, so that
// the refusal comes from the file itself.
void Refused(Scene& s)
{
    s.Write("base.dat", kBase);
    s.Folder("t");
    s.Write("t/readable", kExeBytes);
    s.Write("t/locked", kPngBytes);
    ::chmod((s / "t/readable").c_str(), 0644);
    // Root reads whatever the mode says; the run as nobody does not.
    ::chmod((s / "t/locked").c_str(), ::geteuid() == 0 ? 0600 : 0000);
}

// The same, with a folder that can't be opened (the run as nobody, or mode 000).
void RefusedFolder(Scene& s)
{
    Refused(s);
    s.Folder("t/shut");
    ::chmod((s / "t/shut").c_str(), ::geteuid() == 0 ? 0700 : 0000);
}

struct CliCase {
    const char* name;
    std::function<void(Scene&)> setup;
    std::vector<std::string> args;
    std::string out, err;
    int status = 0;
    bool asNobody = false;
};
void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

class HostileFiles : public ::testing::TestWithParam<CliCase> {};

TEST_P(HostileFiles, EndWithTheRightLineAndStatus)
{
    const CliCase& c = GetParam();
    Scene scene;
    c.setup(scene);
    if (!scene.Unmet().empty())
        GTEST_SKIP() << scene.Unmet();
    if (c.asNobody && !CanDropRoot() && ::access((scene / "t/locked").c_str(), R_OK) == 0)
        GTEST_SKIP() << "this user reads a file of mode 000 and can't drop to a user that permissions "
                        "apply to (not root, or the user nobody can't reach the program)";
    std::vector<std::string> args{"-B", "base.dat"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult r = RunCli({.args = args, .cwd = scene.dir.Path(), .asNobody = c.asNobody && CanDropRoot()});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Named, HostileFiles,
    ::testing::Values(
        // Devices and sockets are not read: an error line says what they are.
        // (FIFOs and pipes are read as standard input is: see NamedStream.)
        CliCase{"ListeningSocket", Hostile, {"sock", "exe"}, "exe: " + kExe, "kelvane-cli: sock: Is a socket.\n", 1},
        CliCase{"DevZero",
                Hostile,
                {"/dev/zero", "exe"},
                "exe: " + kExe,
                "kelvane-cli: /dev/zero: Is a character device.\n",
                1},
        CliCase{"DevNull", Hostile, {"/dev/null"}, "", "kelvane-cli: /dev/null: Is a character device.\n", 1},
        CliCase{"DevUrandom", Hostile, {"/dev/urandom"}, "", "kelvane-cli: /dev/urandom: Is a character device.\n", 1},
        CliCase{"LinkToADevice", Hostile, {"walk/zero"}, "", "kelvane-cli: walk/zero: Is a character device.\n", 1},
        // Opening them fails (ENODEV, ENXIO) before anything is read: they are
        // still told by their kind.
        CliCase{"DeviceWithoutADriver",
                [](Scene& s) {
                    Hostile(s);
                    s.RefusedDevice("no-driver", S_IFCHR, ::makedev(10, 251), ENODEV);
                },
                {"no-driver", "exe"},
                "exe: " + kExe,
                "kelvane-cli: no-driver: Is a character device.\n",
                1},
        CliCase{"BlockDeviceOfNoDisk",
                [](Scene& s) {
                    Hostile(s);
                    s.RefusedDevice("no-disk", S_IFBLK, ::makedev(240, 0), ENXIO);
                },
                {"no-disk", "exe"},
                "exe: " + kExe,
                "kelvane-cli: no-disk: Is a block device.\n",
                1},
        CliCase{"DeviceInAList",
                Hostile,
                {"-f", "devices.txt"},
                "exe: " + kExe,
                "kelvane-cli: /dev/null: Is a character device.\n",
                1},
        // A file of /proc reports no size, and is read no further.
        CliCase{"ProcFile",
                [](Scene& s) {
                    Hostile(s);
                    s.Needs(ReportsNoSizeButHasBytes("/proc/self/status"),
                            "/proc/self/status reports a size here, or has no bytes");
                },
                {"/proc/self/status"},
                "/proc/self/status: " + kNoHead,
                ""},
        CliCase{"LinkToAFolderWithoutRecursive",
                Hostile,
                {"walk-link"},
                "",
                "kelvane-cli: walk-link: Is a folder (use -r).\n",
                1},
        CliCase{"LinkLoop",
                Hostile,
                {"loop-a", "exe"},
                "exe: " + kExe,
                "kelvane-cli: loop-a: Too many levels of symbolic links.\n",
                1},
        CliCase{"BrokenLink", Hostile, {"broken"}, "", "kelvane-cli: broken: File not found.\n", 1},
        // Names printed as their bytes, control characters and bytes that are
        // not UTF-8 escaped.
        CliCase{"NameNotUtf8", Hostile, {kNotUtf8}, kNotUtf8Shown + ": " + kExe, ""},
        CliCase{"MissingNameNotUtf8", Hostile, {"no\xC0\xAF"}, "", "kelvane-cli: no\\xC0\\xAF: File not found.\n", 1},
        CliCase{"NameWithNewline", Hostile, {"two\nlines"}, "two\\012lines: " + kPng, ""},
        CliCase{"MissingNameWithNewline", Hostile, {"no\nsuch"}, "", "kelvane-cli: no\\012such: File not found.\n", 1},
        // Names that look like options are files after "--" and in a list.
        CliCase{"LeadingDashAfterDoubleDash", Hostile, {"--", "-rf", "./-"}, "-rf: " + kZip + "./-: " + kPng, ""},
        CliCase{"LeadingDashFromAList",
                Hostile,
                {"-f", "dash.txt"},
                "-rf: " + kZip + "-: " + kPng,
                "kelvane-cli: --base: File not found.\n",
                1}),
    [](const auto& info) { return std::string(info.param.name); });

// Inside a walk only regular files count: FIFOs, sockets, links of every kind
// and devices are passed over without a word.
INSTANTIATE_TEST_SUITE_P(Walked, HostileFiles,
                         ::testing::Values(CliCase{"OneThread", Hostile, {"-j", "1", "-r", "walk"}, kWalk, ""},
                                           CliCase{"FourThreads", Hostile, {"-j", "4", "-r", "walk"}, kWalk, ""},
                                           CliCase{"ThroughALinkGiven",
                                                   Hostile,
                                                   {"-r", "walk-link/"},
                                                   "walk-link/-rf: " + kZip + "walk-link/" + kNotUtf8Shown + ": " +
                                                       kExe + "walk-link/exe: " + kExe + "walk-link/tab\\011here: " +
                                                       kZip + "walk-link/two\\012lines: " + kPng,
                                                   ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the head is read, and the zeros before it are passed over in bulk.
INSTANTIATE_TEST_SUITE_P(
    Large, HostileFiles,
    ::testing::Values(CliCase{"SparseHeadAtStartBrief", Sparse, {"-b", "big/head-at-start"}, kExe, ""},
                      CliCase{"SparseHeadAfterThreeGiBBrief", Sparse, {"-b", "big/head-after-3GiB"}, kExe, ""},
                      CliCase{"SparseWalked",
                              Sparse,
                              {"-r", "big"},
                              "big/head-after-3GiB: " + kExe + "big/head-at-start: " + kExe,
                              ""},
                      CliCase{"SparseWalkedBriefFourThreads", Sparse, {"-b", "-j", "4", "-r", "big"}, kExe + kExe, ""},
                      CliCase{"OneGiBOfZerosBrief", OneGiBOfZeros, {"-b", "zeros/one-gib"}, kNoHead, ""},
                      CliCase{"OneGiBOfZerosWalked", OneGiBOfZeros, {"-r", "zeros"}, "zeros/one-gib: " + kNoHead, ""}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Refused, HostileFiles,
                         ::testing::Values(CliCase{"Named",
                                                   Refused,
                                                   {"t/locked", "t/readable"},
                                                   "t/readable: " + kExe,
                                                   "kelvane-cli: t/locked: File access denied.\n",
                                                   1,
                                                   true},
                                           // A folder is a folder, even where opening it is refused.
                                           CliCase{"FolderAsAList",
                                                   RefusedFolder,
                                                   {"-f", "t/shut", "t/readable"},
                                                   "t/readable: " + kExe,
                                                   "kelvane-cli: t/shut: Is a folder.\n",
                                                   1,
                                                   true},
                                           CliCase{"FolderAsTheBase",
                                                   RefusedFolder,
                                                   {"-B", "t/shut", "t/readable"},
                                                   "",
                                                   "kelvane-cli: t/shut: Is a folder.\n",
                                                   2,
                                                   true},
                                           CliCase{"Walked",
                                                   Refused,
                                                   {"-r", "t"},
                                                   "t/readable: " + kExe,
                                                   "kelvane-cli: t/locked: File access denied.\n",
                                                   1,
                                                   true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A Types.dat in the current folder that is no regular file, with no base
// installed beside the program: start-up reads nothing from it, says that no
// base was found, and checks against the empty base. The program is a copy
// outside the build tree, which would otherwise fall back to the source base.
class Layout {
public:
    Layout()
    {
        scene.Folder("bin");
        scene.Folder("work");
        fs::copy_file(CliPath(), Exe());
        scene.Write("work/exe", kExeBytes);
    }
    std::string Exe() const { return scene / "bin/kelvane-cli"; }

    Scene scene;
};

struct BaseCase {
    const char* name;
    std::function<bool(Scene&)> setup;  // false: the kind can't be made here
};
void PrintTo(const BaseCase& c, std::ostream* os) { *os << c.name; }

class NoRegularBase : public ::testing::TestWithParam<BaseCase> {};

TEST_P(NoRegularBase, IsTreatedAsMissingAndTheRunGoesOn)
{
    Layout layout;
    if (!GetParam().setup(layout.scene))
        GTEST_SKIP() << "this kind of Types.dat can't be made here (mknod needs root outside a nodev mount)";
    const std::string cwd = layout.scene / "work";
    const CliResult check = RunCli({.args = {"exe"}, .cwd = cwd, .exe = layout.Exe()});
    EXPECT_EQ(check.out, "exe: 077090144003 Неизвестный формат\n");
    EXPECT_EQ(check.err, kNotFound);
    EXPECT_EQ(check.status, 0);

    const CliResult list = RunCli({.args = {"--list"}, .cwd = cwd, .exe = layout.Exe()});
    EXPECT_EQ(list.out, "Всего: 0\n");
    EXPECT_EQ(list.err, kNotFound);
    EXPECT_EQ(list.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NoRegularBase,
                         ::testing::Values(BaseCase{"FifoWithoutWriter",
                                                    [](Scene& s) {
                                                        s.Fifo("work/Types.dat");
                                                        return true;
                                                    }},
                                           BaseCase{"FifoWithAWriterAndBytesWaiting",
                                                    [](Scene& s) {
                                                        s.FifoWithWriter("work/Types.dat", kExeBytes);
                                                        return true;
                                                    }},
                                           BaseCase{"DeviceNode",
                                                    [](Scene& s) { return s.ZeroDevice("work/Types.dat"); }},
                                           BaseCase{"LinkToDevZero",
                                                    [](Scene& s) {
                                                        s.Link("work/Types.dat", "/dev/zero");
                                                        return true;
                                                    }},
                                           BaseCase{"LinkLoop",
                                                    [](Scene& s) {
                                                        s.Link("work/Types.dat", "Types.dat");
                                                        return true;
                                                    }}),
                         [](const auto& info) { return std::string(info.param.name); });

// A base named with -B is read as it is, up to its end, and one that can't be
// opened stops the run.
INSTANTIATE_TEST_SUITE_P(ExplicitBase, HostileFiles,
                         ::testing::Values(CliCase{"SocketStopsTheRun",
                                                   Hostile,
                                                   {"-B", "sock", "exe"},
                                                   "",
                                                   "kelvane-cli: sock: No such device or address.\n",
                                                   2},
                                           CliCase{"LinkLoopStopsTheRun",
                                                   Hostile,
                                                   {"-B", "loop-a", "exe"},
                                                   "",
                                                   "kelvane-cli: loop-a: Too many levels of symbolic links.\n",
                                                   2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A FIFO named as the base waits for its writer, however late it comes, and is
// read to its end however its writer hands the bytes over: the way a base is fed
// by <(command).
TEST(FifoBase, WaitsForALateWriterAndReadsItToItsEnd)
{
    Scene scene;
    scene.Write("exe", kExeBytes);
    scene.Write("png", kPngBytes);
    scene.Fifo("fifo-base");
    std::thread writer([path = scene / "fifo-base"] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        for (const std::string_view piece : {"0770", "90?????? la", "te EXE\n137080078", "071 PNG"}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (::write(fd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size()))
                break;
        }
        ::close(fd);
    });
    const CliResult r = RunCli({.args = {"-B", "fifo-base", "exe", "png"}, .cwd = scene.dir.Path()});
    writer.join();
    EXPECT_EQ(r.out, "exe: 077090144003 late EXE\npng: 137080078071 PNG\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// The same for standard input named as the base: a pipe whose writer hands the
// base over in pieces, with pauses between them, and closes it at the end.
TEST(FifoBase, StandardInputWrittenInPiecesIsReadToItsEnd)
{
    Scene scene;
    scene.Write("exe", kExeBytes);
    scene.Write("png", kPngBytes);
    CliProcess cli({.args = {"-B", "/dev/stdin", "exe", "png"}, .cwd = scene.dir.Path()});
    for (const std::string piece : {"0770", "90?????? pip", "ed EXE\n137080078", "071 PNG"}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        cli.Write(piece);
    }
    cli.CloseInput();
    EXPECT_EQ(cli.ReadToEnd(), "exe: 077090144003 piped EXE\npng: 137080078071 PNG\n");
    EXPECT_EQ(cli.Wait(), 0);
}

// A base on standard input is read to its end past what is loaded (the
// 5000th entry, a Ctrl-Z that ends it, a check stopped by a full base), as a
// list is, so that its writer is never cut off: the whole of it goes in.
struct DrainCase {
    const char* name;
    std::vector<std::string> args;
    std::string head;  // before 100,000 lines of entries
    std::string out;
    int status;
};
void PrintTo(const DrainCase& c, std::ostream* os) { *os << c.name; }

class BaseOnStandardInput : public ::testing::TestWithParam<DrainCase> {};

TEST_P(BaseOnStandardInput, IsReadToItsEnd)
{
    const DrainCase& c = GetParam();
    Scene scene;
    scene.Write("abcd", "abcd");
    std::string base = c.head;
    for (int i = 0; i < 100000; ++i)
        base += "065066067068 x\n";
    CliProcess cli({.args = c.args, .cwd = scene.dir.Path(), .guard = std::chrono::milliseconds(30000)});
    std::string out;
    std::thread drain([&] { out = cli.ReadToEnd(); });
    EXPECT_TRUE(cli.Write(base)) << "the program stopped reading its base early";
    cli.CloseInput();
    drain.join();
    EXPECT_EQ(cli.Wait(), c.status);
    EXPECT_TRUE(out.starts_with(c.out)) << out.substr(0, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Pipe, BaseOnStandardInput,
    ::testing::Values(DrainCase{"PastTheFullBase", {"-B", "-", "abcd"}, "", "abcd: 065066067068 x\n", 0},
                      DrainCase{"PastACtrlZThatEndsIt",
                                {"-B", "-", "abcd"},
                                "065066067068 first\n\x1a",
                                "abcd: 065066067068 first\n",
                                0},
                      DrainCase{"ListedPastTheFullBase", {"-l", "-B", "-"}, "", "065066067068 x\n", 0},
                      DrainCase{"CheckedPastTheFullBase", {"--check-base", "-"}, "", "-:2: shadowed by line 1", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// /dev/tty in a session without a terminal can't even be opened (ENXIO): it is
// still a device, and the line says so.
TEST(Devices, TerminalWithoutOneIsACharacterDevice)
{
    Scene scene;
    scene.Write("base.dat", kBase);
    const CliResult r = RunCli({.args = {"/usr/bin/setsid", "-w", CliPath(), "-B", "base.dat", "/dev/tty"},
                                .cwd = scene.dir.Path(),
                                .exe = "/usr/bin/setsid"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kelvane-cli: /dev/tty: Is a character device.\n");
    EXPECT_EQ(r.status, 1);
}

// A FIFO or a pipe named as FILE is read as FILE "-" is: waited for, read to
// its head, then on to its end, so that its writer is never cut off, however
// late it comes and however it hands the bytes over.
struct StreamCase {
    const char* name;
    std::vector<std::string> args;
    bool throughStandardInput;  // the bytes go to standard input, else to the FIFO "fifo"
    std::string out;
};
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class NamedStream : public ::testing::TestWithParam<StreamCase> {};

// The FIFO's writing end once a reader holds it open, or -1 after 10 s
// without one: a program that never waits for the writer fails the case
// instead of hanging it.
int OpenForWriting(const std::string& fifo)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, O_WRONLY);
            return fd;
        }
        if (errno != ENXIO || std::chrono::steady_clock::now() > until)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST_P(NamedStream, IsReadAsStandardInputIs)
{
    const StreamCase& c = GetParam();
    Scene scene;
    scene.Write("base.dat", kBase);
    scene.Write("exe", kExeBytes);
    // Enough names before the FIFO for workers to check it.
    std::string list;
    for (int i = 0; i < 100; ++i)
        list += "exe\n";
    scene.Write("list", list + "fifo\nexe\n");
    const std::string fifo = scene.Fifo("fifo");
    // The head in two pieces, then 200 KiB more: more than a pipe holds, so a
    // reader that stopped at the head would leave the writer stuck or cut off.
    const std::vector<std::string> pieces = {kZipBytes.substr(0, 2), kZipBytes.substr(2), std::string(200 * 1024, 'x')};
    std::vector<std::string> args{"-B", "base.dat"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CliProcess cli({.args = args, .cwd = scene.dir.Path()});
    bool written = true;
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int fd = c.throughStandardInput ? -1 : OpenForWriting(fifo);
        written = c.throughStandardInput || fd >= 0;
        for (const std::string& piece : pieces) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (c.throughStandardInput)
                written = written && cli.Write(piece);
            else
                written = written && ::write(fd, piece.data(), piece.size()) == static_cast<ssize_t>(piece.size());
        }
        if (c.throughStandardInput)
            cli.CloseInput();
        else if (fd >= 0)
            ::close(fd);
    });
    EXPECT_EQ(cli.ReadToEnd(), c.out);
    EXPECT_EQ(cli.Wait(), 0);
    writer.join();
    EXPECT_TRUE(written) << "the writer was cut off";
}

std::string Repeated(const std::string& piece, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += piece;
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NamedStream,
    ::testing::Values(StreamCase{"FifoWithALateWriter", {"fifo", "exe"}, false, "fifo: " + kZip + "exe: " + kExe},
                      StreamCase{"FifoInAListOnOneThread",
                                 {"-j", "1", "-f", "list"},
                                 false,
                                 Repeated("exe: " + kExe, 100) + "fifo: " + kZip + "exe: " + kExe},
                      StreamCase{"FifoInAListOnFourThreads",
                                 {"-j", "4", "-f", "list"},
                                 false,
                                 Repeated("exe: " + kExe, 100) + "fifo: " + kZip + "exe: " + kExe},
                      StreamCase{"DevStdin", {"/dev/stdin", "exe"}, true, "/dev/stdin: " + kZip + "exe: " + kExe},
                      StreamCase{"DevFd0", {"exe", "/dev/fd/0"}, true, "exe: " + kExe + "/dev/fd/0: " + kZip},
                      StreamCase{"Dash", {"-"}, true, "-: " + kZip}),
    [](const auto& info) { return std::string(info.param.name); });

// <(command), as a shell hands it over: a pipe named /dev/fd/N.
TEST(NamedStream, ProcessSubstitution)
{
    Scene scene;
    scene.Write("base.dat", kBase);
    const CliResult r = RunCli({.args = {"-c",
                                         "\"$0\" -B base.dat <(printf 'PK\\003\\004'; sleep 0.2; head -c 300000 "
                                         "/dev/zero) | sed 's|/dev/fd/[0-9]*|/dev/fd/N|'",
                                         CliPath()},
                                .cwd = scene.dir.Path(),
                                .exe = "/bin/bash"});
    EXPECT_EQ(r.out, "/dev/fd/N: " + kZip);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// A read that fails is reported in the system's words: EINVAL from a read is
// "Invalid argument", never the "Invalid filename" of a name that can't be opened.
// Each case hands the program a descriptor or a name whose reading gives
// EINVAL: an eventfd asked for fewer than 8 bytes (the first read of a head
// asks for 4), an epoll descriptor, which can't be read at all, a /sys
// attribute that the loopback device can't answer, and, inside a walk, the
// net folder of a zombie process ({zombie} in a case: its process ID), which
// opens and then can't be listed.
struct ReadErrorCase {
    const char* name;
    std::vector<std::string> args;
    // The descriptor for standard input, or -1 for none; kept open by the case.
    std::function<int()> input;
    std::string err;
};
void PrintTo(const ReadErrorCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kLoopbackSpeed = "/sys/class/net/lo/speed";

// True when reading the attribute gives EINVAL here: not every system has it.
bool LoopbackSpeedGivesEinval()
{
    const int fd = ::open(kLoopbackSpeed, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4];
    const bool einval = ::read(fd, buffer, sizeof buffer) < 0 && errno == EINVAL;
    ::close(fd);
    return einval;
}

// True when folder opens and listing it fails with EINVAL.
bool ListingGivesEinval(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    errno = 0;
    const bool einval = ::readdir(dir) == nullptr && errno == EINVAL;
    ::closedir(dir);
    return einval;
}

// A child that has ended and is not waited for, until the end of the case.
class Zombie {
public:
    Zombie() : pid_(::fork())
    {
        if (pid_ == 0)
            ::_exit(0);
        // Ended, but still a process of its own in /proc: not waited for.
        for (int i = 0; i < 1000 && !Ended(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Zombie()
    {
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    Zombie(const Zombie&) = delete;
    Zombie& operator=(const Zombie&) = delete;
    std::string Pid() const { return std::to_string(pid_); }

private:
    bool Ended() const
    {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
    }
    pid_t pid_;
};

std::string Filled(std::string text, const std::string& zombie)
{
    for (std::size_t at; (at = text.find("{zombie}")) != std::string::npos;)
        text.replace(at, 8, zombie);
    return text;
}

class ReadErrors : public ::testing::TestWithParam<ReadErrorCase> {};

TEST_P(ReadErrors, SayInvalidArgument)
{
    const ReadErrorCase& c = GetParam();
    const bool needsSys = std::find(c.args.begin(), c.args.end(), kLoopbackSpeed) != c.args.end();
    if (needsSys && !LoopbackSpeedGivesEinval())
        GTEST_SKIP() << kLoopbackSpeed << " is missing here or does not fail with EINVAL when read";
    std::optional<Zombie> zombie;
    if (c.err.find("{zombie}") != std::string::npos) {
        zombie.emplace();
        if (!ListingGivesEinval("/proc/" + zombie->Pid() + "/net"))
            GTEST_SKIP() << "the net folder of a zombie process does not fail with EINVAL when listed here";
    }
    const std::string pid = zombie ? zombie->Pid() : "";
    Scene scene;
    scene.Write("base.dat", kBase);
    const OwnedFd input(c.input ? c.input() : -1);
    ASSERT_TRUE(!c.input || input.Get() >= 0) << "can't make the descriptor: " << std::strerror(errno);
    std::vector<std::string> args{"-B", "base.dat"};
    for (const std::string& arg : c.args)
        args.push_back(Filled(arg, pid));
    const CliResult r = RunCli({.args = args, .cwd = scene.dir.Path(), .inputFd = input.Get()});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Filled(c.err, pid));
    EXPECT_EQ(r.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Einval, ReadErrors,
                         ::testing::Values(ReadErrorCase{"FileFromAnEventfd",
                                                         {"-"},
                                                         [] { return ::eventfd(1, EFD_CLOEXEC); },
                                                         "kelvane-cli: -: Invalid argument.\n"},
                                           ReadErrorCase{"ListFromAnEpollDescriptor",
                                                         {"-f", "-"},
                                                         [] { return ::epoll_create1(EPOLL_CLOEXEC); },
                                                         "kelvane-cli: -: Invalid argument.\n"},
                                           ReadErrorCase{"FileInSys",
                                                         {kLoopbackSpeed},
                                                         nullptr,
                                                         "kelvane-cli: /sys/class/net/lo/speed: Invalid argument.\n"},
                                           ReadErrorCase{"ListInSys",
                                                         {"-f", kLoopbackSpeed},
                                                         nullptr,
                                                         "kelvane-cli: /sys/class/net/lo/speed: Invalid argument.\n"},
                                           // The folder by the name it was given, without a "/" of the walk's.
                                           ReadErrorCase{"FolderInAWalk",
                                                         {"-r", "/proc/{zombie}/net"},
                                                         nullptr,
                                                         "kelvane-cli: /proc/{zombie}/net: Invalid argument.\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Standard input as a pipe that the parent left non-blocking, whose bytes come
// late: it is waited for, never "Resource temporarily unavailable". As a
// folder: the base or list named "-" is a folder.
struct InputCase {
    const char* name;
    std::vector<std::string> args;
    // Written 300 ms after the start into the non-blocking pipe; none:
    // standard input is the case's folder, opened for reading.
    std::optional<std::string> late;
    std::string out;  // with standard error
    int status;
};
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class StandardInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(StandardInput, IsWaitedForOrNamedForWhatItIs)
{
    const InputCase& c = GetParam();
    Scene scene;
    scene.Write("base.dat", kBase);
    scene.Write("abcd", "ABCD");
    int ends[2] = {-1, -1};
    if (c.late)
        ASSERT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0) << std::strerror(errno);
    else
        ends[0] = ::open(scene.dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    auto writeEnd = std::make_unique<OwnedFd>(ends[1]), readEnd = std::make_unique<OwnedFd>(ends[0]);
    ASSERT_GE(readEnd->Get(), 0) << std::strerror(errno);
    CliProcess cli(
        {.args = c.args, .cwd = scene.dir.Path(), .inputFd = readEnd->Get(), .guard = std::chrono::seconds(10)});
    readEnd.reset();
    if (c.late) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(::write(writeEnd->Get(), c.late->data(), c.late->size()), static_cast<ssize_t>(c.late->size()));
        writeEnd.reset();
    }
    EXPECT_EQ(cli.ReadToEnd(), c.out);
    EXPECT_EQ(cli.Wait(), c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StandardInput,
    ::testing::Values(
        InputCase{"NonBlockingPipeAsFile", {"-B", "base.dat", "-"}, "ABCD", "-: " + kAbcd, 0},
        InputCase{"NonBlockingPipeAsList", {"-B", "base.dat", "-f", "-"}, "abcd\n", "abcd: " + kAbcd, 0},
        InputCase{"FolderAsTheBase", {"-B", "-", "abcd"}, std::nullopt, "kelvane-cli: -: Is a folder.\n", 2},
        InputCase{"FolderAsAList", {"-B", "base.dat", "-f", "-"}, std::nullopt, "kelvane-cli: -: Is a folder.\n", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A /sys attribute reports a size of a page for a value of a few bytes: the
// file ends where its read says, and its head is what that read gave.
TEST(ShortRead, FileInSysEndsWhereItsReadDoes)
{
    // The loopback device's index, "1" and a line end.
    constexpr const char* kIndex = "/sys/class/net/lo/ifindex";
    struct stat st {};
    if (::stat(kIndex, &st) != 0 || st.st_size != 4096)
        GTEST_SKIP() << kIndex << " is missing here or does not report a page as its size";
    Scene scene;
    scene.Write("base.dat", "049010000000 index 1\n");
    const CliResult r = RunCli({.args = {"-B", "base.dat", kIndex}, .cwd = scene.dir.Path()});
    EXPECT_EQ(r.out, std::string(kIndex) + ": 049010000000 index 1\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Inside a walk a file can become a folder between the listing of its folder
// and its check. A thread of the test swaps walk/x, a file listed after 300
// others, with a folder of the same name outside the walk, while the program
// walks walk/ again and again: x is then reported "Is a folder." (or, listed as
// a folder and found a file, "File not found."), and never with the advice to
// use -r, which the run already does.
class SwappedEntry : public ::testing::TestWithParam<const char*> {};

TEST_P(SwappedEntry, IsAFolderWithoutTheAdviceToRecurse)
{
    Scene scene;
    scene.Write("base.dat", kBase);
    scene.Folder("walk");
    for (int i = 0; i < 300; ++i)
        scene.Write("walk/a" + std::to_string(1000 + i), kPngBytes);
    scene.Write("walk/x", kExeBytes);
    scene.Folder("spare");
    scene.Folder("spare/x");
    scene.Write("spare/x/inner", kZipBytes);

    const std::string here = scene / "walk/x", there = scene / "spare/x";
    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        while (!stop.load()) {
            if (::renameat2(AT_FDCWD, here.c_str(), AT_FDCWD, there.c_str(), RENAME_EXCHANGE) != 0) {
                // Without an atomic exchange, three renames; x is missing for a moment.
                const std::string aside = there + ".aside";
                ::rename(here.c_str(), aside.c_str());
                ::rename(there.c_str(), here.c_str());
                ::rename(aside.c_str(), there.c_str());
            }
            ++swaps;
        }
    });
    const std::set<std::string> allowed = {"kelvane-cli: walk/x: Is a folder.", "kelvane-cli: walk/x: File not found.",
                                           "kelvane-cli: walk/x: Not a directory."};
    int folders = 0;
    for (int run = 0; run < 60 && !HasFailure(); ++run) {
        const CliResult r =
            RunCli({.args = {"-B", "base.dat", "-j", GetParam(), "-r", "walk"}, .cwd = scene.dir.Path()});
        std::istringstream lines(r.err);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_EQ(line.find("(use -r)"), std::string::npos) << line;
            EXPECT_TRUE(allowed.contains(line)) << line;
            folders += line == "kelvane-cli: walk/x: Is a folder.";
        }
        EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status;
    }
    stop = true;
    swapper.join();
    EXPECT_GT(swaps.load(), 0);
    // Else the race was never met and the runs above prove nothing.
    EXPECT_GT(folders, 0) << "x was never found a folder where a file was listed";
}

INSTANTIATE_TEST_SUITE_P(Jobs, SwappedEntry, ::testing::Values("1", "4"));

// The same for a folder that becomes a link to a folder: it is passed over
// without a word, like any link inside a walk. The run is held by its own
// output, a pipe the test leaves unread, until walk/x, listed as a folder after
// 2000 files with long names, has been put aside for a link.
class FolderSwappedForALink : public ::testing::TestWithParam<const char*> {};

TEST_P(FolderSwappedForALink, IsPassedOverSilently)
{
    Scene scene;
    scene.Write("base.dat", kBase);
    scene.Folder("walk");
    std::string expected;
    for (int i = 0; i < 2000; ++i) {
        const std::string name = "walk/" + std::string(200, 'a') + std::to_string(1000 + i);
        scene.Write(name, kPngBytes);
        expected += name + ": " + kPng;
    }
    scene.Folder("walk/x");
    scene.Write("walk/x/inner", kZipBytes);
    scene.Folder("spare");
    scene.Write("spare/inner", kZipBytes);

    CliProcess cli({.args = {"-B", "base.dat", "-j", GetParam(), "-r", "walk"},
                    .cwd = scene.dir.Path(),
                    .guard = std::chrono::milliseconds(30000)});
    // The first line comes once walk/ is listed; the rest waits for the pipe.
    const std::optional<std::string> first = cli.ReadLine();
    ASSERT_TRUE(first.has_value());
    fs::rename(scene / "walk/x", scene / "x-aside");
    fs::create_directory_symlink("../spare", scene / "walk/x");
    const std::string all = *first + cli.ReadToEnd();
    EXPECT_TRUE(all == expected) << "walk/x, now a link, was walked or reported; the output ends in "
                                 << all.substr(all.size() - std::min<std::size_t>(all.size(), 300));
    EXPECT_EQ(cli.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Jobs, FolderSwappedForALink, ::testing::Values("1", "4"));

// A base that is no UTF-8 text, listed: every line is decoded for the screen,
// the signature too, so the listing is valid UTF-8 whatever the base holds.
struct ListedBaseCase {
    const char* name;
    std::string bytes;
};
void PrintTo(const ListedBaseCase& c, std::ostream* os) { *os << c.name; }

std::string Utf16le(std::string_view ascii)
{
    std::string out = "\xFF\xFE";
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

class DecodedListing : public ::testing::TestWithParam<ListedBaseCase> {};

TEST_P(DecodedListing, IsValidUtf8)
{
    Scene scene;
    scene.Write("base.dat", GetParam().bytes);
    const CliResult r = RunCli({.args = {"-l", "-B", "base.dat"}, .cwd = scene.dir.Path()});
    EXPECT_TRUE(IsStrictUtf8(r.out)) << ::testing::PrintToString(r.out);
    EXPECT_TRUE(r.out.ends_with("\nВсего: 1\n")) << ::testing::PrintToString(r.out);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Bases, DecodedListing,
                         ::testing::Values(ListedBaseCase{"Utf16WithItsMark", Utf16le("137080078071 PNG\n")},
                                           ListedBaseCase{"CutUtf8Mark",
                                                          "\xEF\xBB"
                                                          "137080078071 PNG\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvane::testing
