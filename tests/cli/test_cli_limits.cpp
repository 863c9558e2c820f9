// kelvane-cli inside the limits the system sets: lists of hundreds of megabytes
// without a line end and bases larger than the memory allowed, folders deeper
// than a path may be long, and few open files. A run keeps its memory bounded,
// says "out of memory." rather than aborting, walks any depth the open-file limit
// allows and reports the folder it can't open, and closes every descriptor it is
// done with.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "cli_runner.h"
#include "same_bytes.h"
#include "scene.h"

namespace kelvane::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1ull << 20;
constexpr std::size_t kNameLimit = 4096;  // PATH_MAX: the longest name a list holds
// A run that hangs is killed and fails its test well before the suite's timeout.
constexpr std::chrono::milliseconds kGuard{30000};

const std::string kBase = "137080078071 PNG\n";
const std::string kPngBytes = "\x89PNG\r\n\x1a\n";
const std::string kPng = "137080078071 PNG\n";

std::string Repeated(std::string_view piece, std::size_t times)
{
    std::string all;
    all.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        all += piece;
    return all;
}

// A list of 300 MiB without a line end, then one name: a hole, which reads as
// NUL bytes, and "\npng\n" after it.
void HugeNameThenPng(Scene& s)
{
    s.Write("base.dat", kBase);
    s.Write("png", kPngBytes);
    s.Sparse("list", 300 * kMiB + 5, {{300 * kMiB, "\npng\n"}});
}

// The same for -0: 300 MiB of NUL bytes, each ending an empty name, then png.
void HolesThenPng(Scene& s)
{
    s.Write("base.dat", kBase);
    s.Write("png", kPngBytes);
    s.Sparse("list", 300 * kMiB + 3, {{300 * kMiB, "png"}});
}

void PngOnly(Scene& s)
{
    s.Write("base.dat", kBase);
    s.Write("png", kPngBytes);
}

// 2000 entries of 65535 bytes a line, NUL bytes after the signature: 128 MiB of
// descriptions to keep, which the loader holds in full.
void BaseOfLongLines(Scene& s)
{
    constexpr std::uint64_t kLine = 65536;  // with its LF
    std::vector<SparsePiece> pieces;
    for (std::uint64_t line = 0; line < 2000; ++line) {
        pieces.push_back({line * kLine, "111111111111 "});
        pieces.push_back({line * kLine + kLine - 1, "\n"});
    }
    s.Sparse("long-lines.dat", 2000 * kLine, pieces);
    s.Write("png", kPngBytes);
}

// 3000 entries of 4 KiB: more than the memory a listing under 8 MiB has,
// and what listing them prints.
constexpr std::size_t kWideLine = 4096;
constexpr int kWideLines = 3000;
std::string WideEntry(int i)
{
    std::string line = std::to_string(100000000000 + i) + " ";
    line.append(kWideLine - line.size() - 1, 'x');
    return line + "\n";
}
void BaseOfWideLines(Scene& s)
{
    std::string base;
    for (int i = 0; i < kWideLines; ++i)
        base += WideEntry(i);
    s.Write("wide.dat", base);
}
std::string WideListing()
{
    std::string out;
    for (int i = 0; i < kWideLines; ++i)
        out += WideEntry(i);
    return out + "Всего: " + std::to_string(kWideLines) + "\n";
}

// Files whose head lies behind 8 KiB of zeros, which a check reads in a buffer
// of 1 MiB: one, and z/ with 256 of them named by z.list.
const std::string kBehindZeros = std::string(8192, '\0') + "PK\x03\x04";
const std::string kZip = "080075003004 ZIP\n";
constexpr int kZeroLed = 256;
std::string ZeroLedName(int i) { return "z/f" + std::to_string(100 + i); }
void HeadsBehindZeros(Scene& s)
{
    s.Write("base.dat", kBase);
    s.Write("zip.dat", kZip);
    s.Write("png", kPngBytes);
    s.Write("zeros", kBehindZeros);
    s.Folder("z");
    std::string list;
    for (int i = 0; i < kZeroLed; ++i) {
        s.Write(ZeroLedName(i), kBehindZeros);
        list += ZeroLedName(i) + "\n";
    }
    s.Write("z.list", list);
}
std::string ZeroLedChecked()
{
    std::string out;
    for (int i = 0; i < kZeroLed; ++i)
        out += ZeroLedName(i) + ": " + kZip;
    return out;
}
// The same beside a base of 32 MB, which leaves the read buffers of a few
// threads no room at once.
void HeadsBehindZerosAndABigBase(Scene& s)
{
    HeadsBehindZeros(s);
    std::string base = kZip;
    for (int i = 1; i < 4000; ++i)
        base += "111111111111 " + std::string(8000, 'x') + "\n";
    s.Write("big.dat", base);
}

void OneFolder(Scene& s)
{
    s.Write("base.dat", kBase);
    s.Folder("tree");
}

// 12,000 names of 6 bytes, one list a line and one ending each at a NUL: the
// lists are longer than a read of 64 KiB, so a name lies across the first one.
void TwelveThousandNames(Scene& s)
{
    PngOnly(s);
    s.Write("png.list", Repeated("./png\n", 12000));
    s.Write("png0.list", Repeated(std::string_view("./png\0", 6), 12000));
}

// A name of exactly the longest length a list holds, then png.
void LongestName(Scene& s)
{
    PngOnly(s);
    s.Write("list", std::string(kNameLimit, 'x') + "\npng\n");
}

// w/: 2000 files whose lines fill the output's buffer many times over, and
// after them w/z, a chain of 100 folders, deeper than 64 open files allow.
void FilesThenADeepChain(Scene& s)
{
    s.Write("base.dat", "137080078071 PNG, with a description long enough to fill the output soon\n");
    s.Folder("w");
    for (int i = 0; i < 2000; ++i)
        s.Write("w/f" + std::to_string(10000 + i), kPngBytes);
    std::string chain = "w/z";
    s.Folder(chain);
    for (int level = 0; level < 100; ++level)
        s.Folder(chain += "/d");
}

std::vector<std::string> ThreeHundredTimes(const std::string& name) { return std::vector<std::string>(300, name); }

struct LimitCase {
    const char* name;
    std::function<void(Scene&)> setup;
    std::vector<std::string> args;
    std::vector<Limit> limits;
    std::string out, err;
    int status = 0;
    // Standard input, made when the case runs: some are large.
    std::function<std::string()> input = nullptr;
    std::optional<std::string> outputTo = std::nullopt;  // standard output to this file
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

Limit AddressSpace(std::uint64_t mib) { return {RLIMIT_AS, mib * kMiB, mib * kMiB}; }
Limit AddressSpaceKiB(std::uint64_t kib) { return {RLIMIT_AS, kib * 1024, kib * 1024}; }
Limit OpenFiles(rlim_t count) { return {RLIMIT_NOFILE, count, count}; }

class Limits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Limits, RunEndsWithTheRightLinesAndStatus)
{
    const LimitCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
    for (const Limit& limit : c.limits) {
        if (limit.resource == RLIMIT_AS)
            GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space, so no address limit can be set";
    }
#endif
    Scene scene;
    c.setup(scene);
    if (!scene.Unmet().empty())
        GTEST_SKIP() << scene.Unmet();
    const CliResult r = RunCli({.args = c.args,
                                .cwd = scene.dir.Path(),
                                .input = c.input ? std::optional(c.input()) : std::nullopt,
                                .outputTo = c.outputTo,
                                .limits = c.limits,
                                .guard = kGuard});
    EXPECT_TRUE(SameBytes(r.out, c.out)) << "standard output";
    EXPECT_TRUE(SameBytes(r.err, c.err)) << "standard error";
    EXPECT_EQ(r.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Memory, Limits,
                         ::testing::Values(
                             // The name is kept to its first 4096 bytes, whatever follows them.
                             LimitCase{"ListWithoutLineEnds",
                                       HugeNameThenPng,
                                       {"-B", "base.dat", "-f", "list"},
                                       {AddressSpace(200)},
                                       "png: " + kPng,
                                       "kelvane-cli: " + Repeated("\\000", kNameLimit) + "...: Invalid filename.\n",
                                       1},
                             LimitCase{"NulListOfHoles",
                                       HolesThenPng,
                                       {"-B", "base.dat", "-0", "-f", "list"},
                                       {AddressSpace(200)},
                                       "png: " + kPng,
                                       "",
                                       0},
                             // Under -0 a line end is part of a name like any other byte.
                             LimitCase{"NulListWhoseLastNameHoldsLineEnds",
                                       HugeNameThenPng,
                                       {"-B", "base.dat", "-0", "-f", "list"},
                                       {AddressSpace(200)},
                                       "",
                                       "kelvane-cli: \\012png\\012: File not found.\n",
                                       1},
                             LimitCase{"NulListWithoutNulsOnStandardInput",
                                       PngOnly,
                                       {"-B", "base.dat", "-0", "-f", "-"},
                                       {AddressSpace(200)},
                                       "png: " + kPng,
                                       "kelvane-cli: " + std::string(kNameLimit, 'x') + "...: Invalid filename.\n",
                                       1,
                                       [] { return std::string(300 * kMiB, 'x') + std::string("\0png", 4); }},
                             LimitCase{"BaseLargerThanTheMemoryAllowed",
                                       BaseOfLongLines,
                                       {"-B", "long-lines.dat", "png"},
                                       {AddressSpace(100)},
                                       "",
                                       "kelvane-cli: out of memory.\n",
                                       2},
                             // A listing keeps no more than a line of the base at a time.
                             LimitCase{"ListingOfABaseLargerThanTheMemoryAllowed",
                                       BaseOfWideLines,
                                       {"-l", "-B", "wide.dat"},
                                       {AddressSpace(8)},
                                       WideListing(),
                                       ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// 2000 files named in a list, the output of checking them all.
constexpr int kManyFiles = 2000;
std::string ManyName(int i) { return "many/f" + std::to_string(10000 + i); }
void ManyFiles(Scene& s)
{
    s.Write("base.dat", kBase);
    s.Folder("many");
    std::string list;
    for (int i = 0; i < kManyFiles; ++i) {
        s.Write(ManyName(i), kPngBytes);
        list += ManyName(i) + "\n";
    }
    s.Write("list", list);
}
std::string ManyChecked()
{
    std::string out;
    for (int i = 0; i < kManyFiles; ++i)
        out += ManyName(i) + ": " + kPng;
    return out;
}

// Threads on the default stack (8 MiB) soon fill an address-space limit, and
// those that can't start, or leave no memory to check with, must not end the
// run: it goes on with the threads that did start, the calling thread at least.
INSTANTIATE_TEST_SUITE_P(Threads, Limits,
                         ::testing::Values(LimitCase{"OneThread",
                                                     ManyFiles,
                                                     {"-B", "base.dat", "-j", "1", "-f", "list"},
                                                     {AddressSpace(128)},
                                                     ManyChecked(),
                                                     "",
                                                     0},
                                           LimitCase{"FourThreads",
                                                     ManyFiles,
                                                     {"-B", "base.dat", "-j", "4", "-f", "list"},
                                                     {AddressSpace(128)},
                                                     ManyChecked(),
                                                     "",
                                                     0},
                                           LimitCase{"DefaultThreads",
                                                     ManyFiles,
                                                     {"-B", "base.dat", "-f", "list"},
                                                     {AddressSpace(128)},
                                                     ManyChecked(),
                                                     "",
                                                     0},
                                           LimitCase{"SixtyFourThreads",
                                                     ManyFiles,
                                                     {"-B", "base.dat", "-j", "64", "-f", "list"},
                                                     {AddressSpace(128)},
                                                     ManyChecked(),
                                                     "",
                                                     0},
                                           LimitCase{"TwoHundredFiftySixThreadsInLittleSpace",
                                                     ManyFiles,
                                                     {"-B", "base.dat", "-j", "256", "-f", "list"},
                                                     {AddressSpace(24)},
                                                     ManyChecked(),
                                                     "",
                                                     0},
                                           // The read buffer of a check counts as its thread's stack does.
                                           LimitCase{"DefaultThreadsEachWithRoomForItsReads",
                                                     HeadsBehindZeros,
                                                     {"-B", "zip.dat", "-f", "z.list"},
                                                     {AddressSpaceKiB(12000)},
                                                     ZeroLedChecked(),
                                                     "",
                                                     0},
                                           // Workers that run out of memory end, and the rest of the
                                           // run goes on without them.
                                           LimitCase{"WorkersOutOfMemoryLeaveTheRunToFewer",
                                                     HeadsBehindZerosAndABigBase,
                                                     {"-B", "big.dat", "-j", "4", "-f", "z.list"},
                                                     {AddressSpaceKiB(38400)},
                                                     ZeroLedChecked(),
                                                     "",
                                                     0},
                                           // No memory for the read at all: what came before is
                                           // written, and the run ends there.
                                           LimitCase{"NoMemoryForTheReadEndsTheRun",
                                                     HeadsBehindZeros,
                                                     {"-B", "base.dat", "png", "zeros", "png"},
                                                     {AddressSpaceKiB(3800)},
                                                     "png: " + kPng,
                                                     "kelvane-cli: out of memory.\n",
                                                     2}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(OpenFiles, Limits,
                         ::testing::Values(
                             // Each refused folder's descriptor is closed again.
                             LimitCase{"FolderNamedTimeAfterTime",
                                       OneFolder,
                                       [] {
                                           auto args = ThreeHundredTimes("tree");
                                           args.insert(args.begin(), {"-B", "base.dat"});
                                           return args;
                                       }(),
                                       {OpenFiles(64)},
                                       "",
                                       Repeated("kelvane-cli: tree: Is a folder (use -r).\n", 300),
                                       1},
                             // Standard output gone: the walk stops there and never goes down the
                             // chain, where it would run out of descriptors.
                             LimitCase{"WalkStopsWhenTheOutputIsGone",
                                       FilesThenADeepChain,
                                       {"-B", "base.dat", "-r", "w"},
                                       {OpenFiles(64)},
                                       "",
                                       "kelvane-cli: standard output: Disk full.\n",
                                       2,
                                       nullptr,
                                       "/dev/full"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Names as the list reader cuts them from its reads.
INSTANTIATE_TEST_SUITE_P(ListNames, Limits,
                         ::testing::Values(LimitCase{"NameAcrossAReadIsWhole",
                                                     TwelveThousandNames,
                                                     {"-B", "base.dat", "-f", "png.list"},
                                                     {},
                                                     Repeated("./png: " + kPng, 12000),
                                                     ""},
                                           LimitCase{"NulSeparatedNameAcrossAReadIsWhole",
                                                     TwelveThousandNames,
                                                     {"-B", "base.dat", "-0", "-f", "png0.list"},
                                                     {},
                                                     Repeated("./png: " + kPng, 12000),
                                                     ""},
                                           // Too long for the system to open, but no longer than a list holds.
                                           LimitCase{"NameOfTheLongestLengthIsShownWhole",
                                                     LongestName,
                                                     {"-B", "base.dat", "-f", "list"},
                                                     {},
                                                     "png: " + kPng,
                                                     "kelvane-cli: " + std::string(kNameLimit, 'x') +
                                                         ": Invalid filename.\n",
                                                     1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A chain of folders "d" under root, with a file "f" at every level that step
// divides and at the bottom. Made and removed one level from the next through
// descriptors, since its paths are longer than the system takes whole.
class DeepTree {
public:
    DeepTree(const std::string& root, int depth, int step, std::string_view bytes) : root_(root), depth_(depth)
    {
        int fd = Open(AT_FDCWD, root_.c_str());
        for (int level = 0;; ++level) {
            if (level % step == 0 || level == depth) {
                const int file = ::openat(fd, "f", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (file < 0 || ::write(file, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
                    Fail("write f");
                ::close(file);
                levels_.push_back(level);
            }
            if (level == depth)
                break;
            if (::mkdirat(fd, "d", 0755) != 0)
                Fail("mkdir d");
            const int next = Open(fd, "d");
            ::close(fd);
            fd = next;
        }
        ::close(fd);
    }

    // From the bottom up, back through "..".
    ~DeepTree()
    {
        int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int level = 0;
        for (; fd >= 0 && level < depth_; ++level) {
            const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (next < 0)
                break;
            ::close(fd);
            fd = next;
        }
        for (; fd >= 0; --level) {
            ::unlinkat(fd, "f", 0);
            if (level == 0)
                break;
            const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = parent;
            if (fd >= 0)
                ::unlinkat(fd, "d", AT_REMOVEDIR);
        }
        if (fd >= 0)
            ::close(fd);
    }

    DeepTree(const DeepTree&) = delete;
    DeepTree& operator=(const DeepTree&) = delete;

    // The name the walk shows for the file at level, starting from shownRoot.
    static std::string FileAt(const std::string& shownRoot, int level)
    {
        return shownRoot + "/" + Repeated("d/", static_cast<std::size_t>(level)) + "f";
    }
    // The levels that hold a file, deepest first: the walk's order, as "d"
    // sorts before "f".
    std::vector<int> FileLevels() const { return {levels_.rbegin(), levels_.rend()}; }

private:
    [[noreturn]] static void Fail(const std::string& what)
    {
        throw std::system_error(errno, std::generic_category(), what);
    }
    static int Open(int at, const char* name)
    {
        const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            Fail(std::string("open ") + name);
        return fd;
    }

    std::string root_;
    int depth_;
    std::vector<int> levels_;
};

// 5000 levels, 10000 bytes of path at the bottom: more than twice PATH_MAX.
class DeepWalk : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        scene.Write("base.dat", kBase);
        scene.Folder("deep");
        tree = std::make_unique<DeepTree>(scene / "deep", 5000, 500, kPngBytes);
    }
    void TearDown() override { tree.reset(); }

    Scene scene;
    std::unique_ptr<DeepTree> tree;
};

TEST_P(DeepWalk, NamesEveryFileWithoutAnError)
{
    const CliResult r =
        RunCli({.args = {"-B", "base.dat", "-j", GetParam(), "-r", "deep"}, .cwd = scene.dir.Path(), .guard = kGuard});
    std::string expected;
    for (const int level : tree->FileLevels())
        expected += DeepTree::FileAt("deep", level) + ": " + kPng;
    ASSERT_EQ(tree->FileLevels().size(), 11u);
    EXPECT_TRUE(SameBytes(r.out, expected));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Depth is bounded by the open files alone, not by the stack: the same walk in
// 1 MiB of stack (ulimit -s 1024). A walk that took stack for each level would
// end there in a crash, and where the open-file limit is in the millions, as in
// many containers, it would do so with the default 8 MiB some 20000 levels down.
TEST_P(DeepWalk, NamesEveryFileInASmallStack)
{
    const CliResult r = RunCli({.args = {"-B", "base.dat", "-j", GetParam(), "-r", "deep"},
                                .cwd = scene.dir.Path(),
                                .limits = {{RLIMIT_STACK, kMiB, kMiB}},
                                .guard = kGuard});
    std::string expected;
    for (const int level : tree->FileLevels())
        expected += DeepTree::FileAt("deep", level) + ": " + kPng;
    EXPECT_TRUE(SameBytes(r.out, expected));
    EXPECT_EQ(r.err.substr(0, 300), "");
    EXPECT_EQ(r.status, 0);
}

// Under a hard limit of 256 open files the walk goes as deep as that allows,
// says which folder it could not open, and checks what lies above it.
TEST_P(DeepWalk, StopsWhereTheOpenFileLimitDoesAndGoesOn)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers need descriptors of their own (UBSan tests memory through a pipe), so at the "
                    "open-file limit they report faults of their own";
#endif
    const CliResult r = RunCli({.args = {"-B", "base.dat", "-j", GetParam(), "-r", "deep"},
                                .cwd = scene.dir.Path(),
                                .limits = {OpenFiles(256)},
                                .guard = kGuard});
    EXPECT_EQ(r.out, DeepTree::FileAt("deep", 0) + ": " + kPng);
    // One line, "kelvane-cli: deep/d/.../d: Too many open files."
    const std::string_view head = "kelvane-cli: deep", tail = ": Too many open files.\n";
    const std::string_view err = r.err;
    ASSERT_TRUE(err.starts_with(head) && err.ends_with(tail)) << err.substr(0, 300);
    const std::string_view folders = err.substr(head.size(), err.size() - head.size() - tail.size());
    ASSERT_EQ(folders, Repeated("/d", folders.size() / 2)) << err.substr(0, 300);
    const std::size_t depth = folders.size() / 2;
    EXPECT_GT(depth, 128u) << "the walk gave up long before the limit";
    EXPECT_LT(depth, 256u);
    EXPECT_EQ(r.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Jobs, DeepWalk, ::testing::Values("1", "2"));

// A wide walk behind a slow first name: FILE "-", whose bytes come late, holds
// up the head of the ring while 600 folders of one file each are walked, and
// every name in flight may keep its folder open. The names in flight stay
// within the open-file limit, however low it is, and within their share of it.
struct WideCase {
    const char* name;
    rlim_t openFiles;
    std::vector<std::string> jobs;
    std::chrono::milliseconds late;
    // The most descriptors the program may hold while the name waits, counted
    // in /proc/PID/fd; 0: not counted.
    std::size_t heldAtMost = 0;
    // An address-space limit (0: none), and the most threads the program may
    // run while the name waits, counted in /proc/PID/task (0: not counted).
    std::uint64_t addressSpaceMiB = 0;
    std::size_t threadsAtMost = 0;
};
void PrintTo(const WideCase& c, std::ostream* os) { *os << c.name; }

class WideWalkBehindASlowName : public ::testing::TestWithParam<WideCase> {};

TEST_P(WideWalkBehindASlowName, StaysInsideTheOpenFileLimit)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers need descriptors of their own at the open-file limit";
#endif
    const WideCase& c = GetParam();
    Scene scene;
    scene.Write("base.dat", kBase + "065066067068 ABCD\n");
    scene.Folder("wide");
    std::string expected = "-: 065066067068 ABCD\n";
    for (int i = 0; i < 600; ++i) {
        const std::string folder = "wide/d" + std::to_string(1000 + i);
        scene.Folder(folder);
        scene.Write(folder + "/f", kPngBytes);
        expected += folder + "/f: " + kPng;
    }
    std::vector<std::string> args{"-B", "base.dat"};
    args.insert(args.end(), c.jobs.begin(), c.jobs.end());
    args.insert(args.end(), {"-", "-r", "wide"});
    std::vector<Limit> limits{OpenFiles(c.openFiles)};
    if (c.addressSpaceMiB != 0)
        limits.push_back(AddressSpace(c.addressSpaceMiB));
    CliProcess cli({.args = args, .cwd = scene.dir.Path(), .limits = limits, .guard = kGuard});
    const std::string descriptors = "/proc/" + std::to_string(cli.Pid()) + "/fd";
    const std::string tasks = "/proc/" + std::to_string(cli.Pid()) + "/task";
    const auto entries = [](const std::string& folder) {
        std::error_code error;
        std::size_t count = 0;
        for (fs::directory_iterator it(folder, error), last; !error && it != last; it.increment(error))
            ++count;
        return count;
    };
    std::size_t held = 0, threads = 0;
    for (const auto end = std::chrono::steady_clock::now() + c.late; std::chrono::steady_clock::now() < end;) {
        if (c.heldAtMost != 0)
            held = std::max(held, entries(descriptors));
        if (c.threadsAtMost != 0)
            threads = std::max(threads, entries(tasks));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    cli.Write("ABCD");
    cli.CloseInput();
    const std::string all = cli.ReadToEnd();
    EXPECT_TRUE(SameBytes(all, expected));
    EXPECT_EQ(cli.Wait(), 0);
    if (c.heldAtMost != 0) {
        if (held == 0)
            GTEST_SKIP() << descriptors << " can't be read here, so the descriptors held were not counted";
        EXPECT_LE(held, c.heldAtMost);
    }
    if (c.threadsAtMost != 0) {
        if (threads == 0)
            GTEST_SKIP() << tasks << " can't be read here, so the threads were not counted";
        EXPECT_LE(threads, c.threadsAtMost);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, WideWalkBehindASlowName,
    ::testing::Values(WideCase{"SixtyFour", 64, {}, std::chrono::milliseconds(1000)},
                      WideCase{"Hundred", 100, {}, std::chrono::milliseconds(1000)},
                      WideCase{"HundredTwentyEight", 128, {}, std::chrono::milliseconds(1000)},
                      WideCase{"HundredTwentyEightOneThread", 128, {"-j", "1"}, std::chrono::milliseconds(1000)},
                      WideCase{"HundredTwentyEightFourThreads", 128, {"-j", "4"}, std::chrono::milliseconds(1000)},
                      WideCase{"TwoHundredFiftySixEightThreads", 256, {"-j", "8"}, std::chrono::milliseconds(2000)},
                      // A quarter of the 480 left after the reserve: 120 names in flight, and a few
                      // descriptors of the program's own.
                      WideCase{"FiveHundredTwelve", 512, {}, std::chrono::milliseconds(1500), 136},
                      // Each thread's stack and the buffer its reads may take (128 KiB and 1 MiB)
                      // in an eighth of 32 MiB: three workers, with the calling thread four.
                      WideCase{"AddressSpaceOf32MiB", 512, {"-j", "64"}, std::chrono::milliseconds(1000), 0, 32, 4}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvane::testing
