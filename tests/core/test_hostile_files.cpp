// Things users point the program at that are not ordinary files, and bases that
// were damaged or edited by hand. Each check must end, quickly and without
// blocking, in the right code or in the program's own error text.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base_location.h"
#include "determination.h"
#include "file_kinds.h"
#include "scene.h"
#include "temp_dir.h"
#include "type_base.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kGiB = 1ull << 30;
constexpr uid_t kNobody = 65534;
const std::string kNoHead = "000000000000";
const std::string kExeBytes("MZ\x90\0\x03\0", 6);
const std::string kExeCode = "077090144003";

// The code of the file's head, or the text of the error its check raised.
std::string Outcome(const std::function<Head()>& readHead)
{
    try {
        return MakeFileCode(readHead());
    } catch (const IOError& e) {
        return e.what();
    }
}

std::string OutcomeOf(const std::string& path)
{
    return Outcome([&] { return ReadHead(path); });
}

using testing::Scene;

// The name as a listing of the folder gives it, so that the file can change
// after it was seen, as between showing a file list and checking a file.
std::string Listed(Scene& scene, const std::string& name)
{
    scene.Write(name, kExeBytes);
    for (const auto& entry : fs::directory_iterator(scene.dir.Path())) {
        if (entry.path().filename() == name)
            return entry.path().string();
    }
    throw std::runtime_error("not listed: " + name);
}

struct FileCase {
    const char* name;
    std::function<std::string(Scene&)> make;  // the path to check
    std::string expected;                     // the code, or the error text
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class HostileFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(HostileFiles, GiveTheRightCodeOrError)
{
    Scene scene;
    const std::string path = GetParam().make(scene);
    if (!scene.Unmet().empty())
        GTEST_SKIP() << scene.Unmet();
    EXPECT_EQ(OutcomeOf(path), GetParam().expected);
    // The same through the whole check, which must agree with the head alone.
    const auto empty = std::make_unique<TypeTable>();
    try {
        const std::string line = DetermineType(path, *empty);
        EXPECT_EQ(line, GetParam().expected + " " + std::string(UnknownFormat));
    } catch (const IOError& e) {
        EXPECT_EQ(e.what(), GetParam().expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HostileFiles,
    ::testing::Values(
        // Streams and devices report no size, so nothing is read from them.
        FileCase{"FifoWithoutWriter", [](Scene& s) { return s.Fifo("fifo"); }, kNoHead},
        FileCase{"FifoWhoseWriterLeftBytes", [](Scene& s) { return s.FifoWithWriter("fifo", kExeBytes); }, kNoHead},
        FileCase{"UnixSocket", [](Scene& s) { return s.ListeningSocket("socket"); }, "I/O error 6"},
        FileCase{"DevZero", [](Scene&) { return std::string("/dev/zero"); }, kNoHead},
        FileCase{"DevNull", [](Scene&) { return std::string("/dev/null"); }, kNoHead},
        FileCase{"DevUrandom", [](Scene&) { return std::string("/dev/urandom"); }, kNoHead},
        FileCase{"LinkToDevZero", [](Scene& s) { return s.Link("zero", "/dev/zero"); }, kNoHead},
        FileCase{"ProcFile", [](Scene&) { return std::string("/proc/self/status"); }, kNoHead},
        // Names that are no file to read.
        FileCase{"Folder", [](Scene& s) { return s.dir.Path().string(); }, "File access denied"},
        FileCase{"LinkToFolder", [](Scene& s) { return s.Link("up", "."); }, "File access denied"},
        FileCase{"SymbolicLinkLoop",
                 [](Scene& s) {
                     s.Link("b", s.dir / "a");
                     return s.Link("a", s.dir / "b");
                 },
                 "File not found"},
        FileCase{"BrokenLink", [](Scene& s) { return s.Link("broken", s.dir / "nowhere"); }, "File not found"},
        FileCase{"PathThroughAFile", [](Scene& s) { return s.dir.Write("plain", "x") + "/inside"; }, "File not found"},
        FileCase{"NameWithNulByte", [](Scene& s) { return s.dir.Write("a", kExeBytes) + std::string(1, '\0') + "b"; },
                 "Invalid filename"},
        FileCase{"NameTooLong", [](Scene& s) { return s.dir / std::string(300, 'n'); }, "Invalid filename"},
        // Changed between being listed and being checked.
        FileCase{"DeletedAfterListing",
                 [](Scene& s) {
                     const std::string path = Listed(s, "gone");
                     fs::remove(path);
                     return path;
                 },
                 "File not found"},
        FileCase{"ReplacedByFolderAfterListing",
                 [](Scene& s) {
                     const std::string path = Listed(s, "swapped");
                     fs::remove(path);
                     fs::create_directory(path);
                     return path;
                 },
                 "File access denied"},
        // Names a terminal or a command line would take for something else.
        FileCase{"NameNotUtf8", [](Scene& s) { return s.dir.Write("\xFF\xFE\xE0\x80.bin", kExeBytes); }, kExeCode},
        FileCase{"NameWithNewline", [](Scene& s) { return s.dir.Write("two\nlines", kExeBytes); }, kExeCode},
        FileCase{"NameWithTab", [](Scene& s) { return s.dir.Write("tab\there", kExeBytes); }, kExeCode},
        FileCase{"NameWithLeadingDash", [](Scene& s) { return s.dir.Write("-rf", kExeBytes); }, kExeCode},
        // Large files: only the head is read, and zeros are passed over in bulk.
        FileCase{"SparseFiveGiBHeadAtStart",
                 [](Scene& s) {
                     return s.Sparse("big", 5 * kGiB, {{0, kExeBytes}});
                 },
                 kExeCode},
        FileCase{"SparseHeadAfterThreeGiBOfZeros",
                 [](Scene& s) {
                     return s.Sparse("late", 5 * kGiB, {{3 * kGiB, kExeBytes}});
                 },
                 kExeCode},
        FileCase{"SparseHeadSplitByAHole",
                 [](Scene& s) {
                     return s.Sparse("split", 5 * kGiB, {{(1 << 20) - 2, "MZ"}, {4 * kGiB, "\x90\x03"}});
                 },
                 kExeCode},
        FileCase{"SparseFiveGiBWithoutData", [](Scene& s) { return s.Sparse("hole", 5 * kGiB, {}); }, kNoHead},
        // The size's low 32 bits read as a negative number.
        FileCase{"SparseThreeGiBHeadAtStart",
                 [](Scene& s) {
                     return s.Sparse("odd", 3 * kGiB, {{0, kExeBytes}});
                 },
                 kExeCode},
        FileCase{"OneGiBOfZeroBytes", [](Scene& s) { return s.Zeros("zeros", kGiB); }, kNoHead}),
    [](const auto& info) { return std::string(info.param.name); });

// Reports a larger size than it delivers, like a file cut short by another
// program after its size was taken.
class CutShort final : public ByteSource {
public:
    CutShort(std::string bytes, std::uint64_t claimed) : bytes_(std::move(bytes)), claimed_(claimed) {}
    std::uint64_t Size() const override { return claimed_; }
    std::size_t Read(char* buffer, std::size_t n) override
    {
        const std::size_t count = std::min(n, bytes_.size() - pos_);
        std::memcpy(buffer, bytes_.data() + pos_, count);
        pos_ += count;
        return count;
    }

private:
    std::string bytes_;
    std::uint64_t claimed_;
    std::size_t pos_ = 0;
};

// The end of a file is where a read finds it: a file cut short after its size
// was taken gives the head read up to the cut, its end where the cut is.
struct CutCase {
    const char* name;
    std::function<Head()> readHead;
    std::string code;
    std::uint64_t end;  // Head::End
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class TruncatedWhileRead : public ::testing::TestWithParam<CutCase> {};

TEST_P(TruncatedWhileRead, GivesTheHeadUpToTheCut)
{
    const CutCase& c = GetParam();
    Head head;
    ASSERT_NO_THROW(head = c.readHead());
    EXPECT_EQ(MakeFileCode(head), c.code);
    EXPECT_EQ(head.End, c.end);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, TruncatedWhileRead,
    ::testing::Values(CutCase{"SourceThatEndsBeforeItsSize",
                              [] {
                                  CutShort source(std::string("\0\0 M", 4), 100);
                                  return ReadHead(source);
                              },
                              "077000000000", 4},
                      CutCase{"SourceThatEndsAfterAFullHead",
                              [] {
                                  CutShort source(kExeBytes, 100);
                                  return ReadHead(source);
                              },
                              kExeCode, 0},
                      CutCase{"FileCutAfterItWasOpened",
                              [] {
                                  testing::TempDir dir;
                                  const std::string path = dir.Write("shrinking", std::string(8192, '\0') + kExeBytes);
                                  InputFile file(path);
                                  EXPECT_EQ(::truncate(path.c_str(), 4096), 0);
                                  return ReadHead(file);
                              },
                              kNoHead, 4096},
                      // The hole that is passed over ends at the cut, not at the size taken
                      // at opening.
                      CutCase{"SparseFileCutInsideItsHole",
                              [] {
                                  Scene scene;
                                  const std::string path = scene.Sparse("shrinking", 5 * kGiB, {{3 * kGiB, kExeBytes}});
                                  InputFile file(path);
                                  EXPECT_EQ(::truncate(path.c_str(), kGiB), 0);
                                  return ReadHead(file);
                              },
                              kNoHead, kGiB},
                      CutCase{"FileCutInsideItsHead",
                              [] {
                                  testing::TempDir dir;
                                  const std::string path =
                                      dir.Write("shrinking", std::string(5000, '\0') + "MZ" + kExeBytes);
                                  InputFile file(path);
                                  EXPECT_EQ(::truncate(path.c_str(), 5002), 0);
                                  return ReadHead(file);
                              },
                              "077090000000", 5002}),
    [](const auto& info) { return std::string(info.param.name); });

// A read that fails is still a failure, whatever was read before it.
TEST(TruncatedWhileRead, FailingReadIsAnError)
{
    class Failing final : public ByteSource {
    public:
        std::uint64_t Size() const override { return 100; }
        std::size_t Read(char* buffer, std::size_t n) override
        {
            if (given_)
                ThrowReadErrno(EIO);
            given_ = true;
            buffer[0] = 'M';
            return std::min<std::size_t>(n, 1);
        }

    private:
        bool given_ = false;
    } source;
    EXPECT_EQ(Outcome([&] { return ReadHead(source); }), "I/O error 5");
}

// Runs check in a child process that has given up root for the user nobody and
// returns what it reported; nothing when the child could not change user. When
// the tests do not run as root, the check runs as the current user.
std::optional<std::string> AsUnprivileged(const std::function<std::string()>& check)
{
    if (::geteuid() != 0)
        return check();
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        testing::ThrowSystemError("pipe");
    const pid_t child = ::fork();
    if (child < 0)
        testing::ThrowSystemError("fork");
    if (child == 0) {
        ::close(pipe[0]);
        std::string report = "\x01";
        if (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 && ::geteuid() != 0)
            report = check();
        const bool sent = ::write(pipe[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipe[1]);
    std::string report;
    char buffer[256];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno != EINTR)
            break;
        if (got > 0)
            report.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the unprivileged check did not finish");
    if (report == "\x01")
        return std::nullopt;
    return report;
}

// A folder that others may enter, holding a file only its owner may read, so
// that a refusal comes from the file and not from the way to it.
class Unreadable : public ::testing::Test {
protected:
    void Make(const std::string& content)
    {
        fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        readable = dir.Write("readable", content);
        locked = dir.Write("locked", content);
        // Root reads whatever the mode says; the child that gives up root does not.
        ASSERT_EQ(::chmod(readable.c_str(), 0644), 0);
        ASSERT_EQ(::chmod(locked.c_str(), ::geteuid() == 0 ? 0600 : 0000), 0);
    }

    testing::TempDir dir;
    std::string readable, locked;
};

TEST_F(Unreadable, FileGivesAccessDenied)
{
    Make(kExeBytes);
    const auto report = AsUnprivileged([&] { return OutcomeOf(readable) + "|" + OutcomeOf(locked); });
    if (!report)
        GTEST_SKIP() << "could not change to the user nobody (65534) to test a refused file";
    EXPECT_EQ(*report, kExeCode + "|File access denied");
}

TEST_F(Unreadable, BaseGivesAccessDenied)
{
    const auto load = [](const std::string& path) -> std::string {
        auto table = std::make_unique<TypeTable>();
        try {
            return LoadTypeBase(*table, path) ? "loaded " + std::to_string(table->Count()) : "not found";
        } catch (const IOError& e) {
            return e.what();
        }
    };
    Make("077090?????? EXE\n");
    const auto report = AsUnprivileged([&] { return load(readable) + "|" + load(locked); });
    if (!report)
        GTEST_SKIP() << "could not change to the user nobody (65534) to test a refused base";
    EXPECT_EQ(*report, "loaded 1|File access denied");
}

// What a base is expected to give, by a few slots rather than in full: some of
// these bases are large.
struct SlotCheck {
    int slot;
    std::string signature;
    std::string description;
};

struct BaseCase {
    const char* name;
    std::function<std::string()> bytes;
    int count;
    std::vector<SlotCheck> slots;
};

std::string NumberedLines(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i) {
        std::string signature = std::to_string(i);
        signature.insert(0, 12 - signature.size(), '0');
        text += signature + " type " + std::to_string(i) + "\n";
    }
    return text;
}

void PrintTo(const BaseCase& c, std::ostream* os) { *os << c.name; }

class HostileBases : public ::testing::TestWithParam<BaseCase> {
protected:
    void ExpectLoaded(const TypeTable& table)
    {
        ASSERT_EQ(table.Count(), GetParam().count);
        for (const SlotCheck& check : GetParam().slots) {
            const cType& slot = table.Slot(check.slot);
            EXPECT_EQ(slot.SignatureText(), check.signature) << "slot " << check.slot;
            EXPECT_EQ(slot.Description, check.description) << "slot " << check.slot;
        }
    }

    std::unique_ptr<TypeTable> table = std::make_unique<TypeTable>();
};

TEST_P(HostileBases, FromBytes)
{
    LoadTypeBaseFromBytes(*table, GetParam().bytes());
    ExpectLoaded(*table);
}

TEST_P(HostileBases, FromFile)
{
    testing::TempDir dir;
    const std::string path = dir.Write("Types.dat", GetParam().bytes());
    ASSERT_TRUE(LoadTypeBase(*table, path));
    ExpectLoaded(*table);
}

INSTANTIATE_TEST_SUITE_P(
    Content, HostileBases,
    ::testing::Values(BaseCase{"NulBytesInsideLines",
                               [] { return std::string("111111111111 A\0B\n2222222222\0\0 \0\n", 32); },
                               2,
                               {{1, "111111111111", std::string("A\0B", 3)},
                                {2, std::string("2222222222\0\0", 12), std::string(1, '\0')}}},
                      BaseCase{"CrOnlyLineEnds",
                               [] { return std::string("111111111111 A\r222222222222 B\r333333333333 C\r"); },
                               1,
                               {{1, "111111111111", "A222222222222 B333333333333 C"}}},
                      BaseCase{"HundredThousandLines",
                               [] { return NumberedLines(100'000); },
                               MaxTypes,
                               {{1, "000000000001", "type 1"}, {MaxTypes, "000000005000", "type 5000"}}},
                      BaseCase{"SignatureOfLettersAndPunctuation",
                               [] { return std::string("MZ!?abc.,;:x odd\n077090?????? EXE\n"); },
                               2,
                               {{1, "MZ!?abc.,;:x", "odd"}, {2, "077090??????", "EXE"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A line is read no further than its first MaxLineBytes bytes, from a file as
// from memory, and the lines after it are read as ever.
TEST(HostileBaseContent, HundredMegabyteLineIsCutAndTheNextLineRead)
{
    const std::string bytes = "111111111111 " + std::string(100'000'000, 'd') + "\n222222222222 next\n";
    testing::TempDir dir;
    const std::string path = dir.Write("Types.dat", bytes);
    auto table = std::make_unique<TypeTable>();
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "from a file" : "from memory");
        if (fromFile)
            ASSERT_TRUE(LoadTypeBase(*table, path));
        else
            LoadTypeBaseFromBytes(*table, bytes);
        ASSERT_EQ(table->Count(), 2);
        EXPECT_EQ(table->Slot(1).SignatureText(), "111111111111");
        EXPECT_TRUE(table->Slot(1).Description == std::string(MaxLineBytes - 13, 'd'))
            << table->Slot(1).Description.size() << " bytes";
        EXPECT_EQ(table->Slot(2).Description, "next");
        EXPECT_EQ(table->LineOf(2), 2);
    }
}

// NUL bytes after a signature, made as they are read: what the loader keeps of
// them must not grow with them.
class NulFlood final : public ByteSource {
public:
    explicit NulFlood(std::uint64_t zeros) : zeros_(zeros) {}
    std::uint64_t Size() const override { return 0; }
    std::size_t Read(char* buffer, std::size_t n) override
    {
        if (!head_.empty())
            return Take(head_, buffer, n);
        if (zeros_ > 0) {
            const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(n, zeros_));
            std::fill_n(buffer, count, '\0');
            zeros_ -= count;
            return count;
        }
        return Take(tail_, buffer, n);
    }

private:
    static std::size_t Take(std::string_view& part, char* buffer, std::size_t n)
    {
        const std::size_t count = std::min(n, part.size());
        std::copy_n(part.data(), count, buffer);
        part.remove_prefix(count);
        return count;
    }

    std::string_view head_ = "077090?????? HUGE";
    std::uint64_t zeros_;
    std::string_view tail_ = "\n111111111111 after\n";
};

TEST(HostileBaseContent, ThreeHundredMegabytesOfNulBytesInALineArePassedOver)
{
    auto table = std::make_unique<TypeTable>();
    NulFlood flood(300ull << 20);
    LoadTypeBase(*table, flood);
    ASSERT_EQ(table->Count(), 2);
    EXPECT_EQ(table->Slot(1).Description.size(), MaxLineBytes - 13);
    EXPECT_TRUE(table->Slot(1).Description.starts_with(std::string_view("HUGE\0\0", 6)));
    EXPECT_EQ(table->Slot(2).Description, "after");
}

// A stream that never ends is read no further than a full base could need.
TEST(HostileBaseContent, StreamWithoutEndStopsAtTheLimit)
{
    auto table = std::make_unique<TypeTable>();
    NulFlood flood(~std::uint64_t{0});
    LoadTypeBase(*table, flood);
    ASSERT_EQ(table->Count(), 1);
    EXPECT_EQ(table->Slot(1).Description.size(), MaxLineBytes - 13);
}

TEST(HostileBaseContent, SignatureOfLettersMatchesNothingButItself)
{
    auto table = std::make_unique<TypeTable>();
    LoadTypeBaseFromBytes(*table, "MZ!?abc.,;:x odd\n");
    EXPECT_EQ(FindType("MZ!?abc.,;:x", *table), &table->Slot(1));
    EXPECT_EQ(FindType("MZ!!abc.,;:x", *table), &table->Slot(1));  // its own '?' place
    for (const char* head : {"MZ!?", "mz!?", "MZ\x90\x03", "abc.", "\x01\x02\x03\x04"}) {
        Head bytes;
        std::memcpy(bytes.Bytes.data(), head, HeadLength);
        bytes.Length = HeadLength;
        EXPECT_EQ(FindType(MakeFileCode(bytes), *table), nullptr) << head;
    }
}

// Arbitrary bytes load into well-formed entries, the same from a file as from
// memory, and reading stops where the base's own rules say.
TEST(HostileBaseContent, RandomBinary)
{
    std::mt19937 random(20240601);
    std::string bytes(4 << 20, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);

    auto fromBytes = std::make_unique<TypeTable>();
    LoadTypeBaseFromBytes(*fromBytes, bytes);
    ASSERT_GT(fromBytes->Count(), 0);
    for (int i = 1; i <= fromBytes->Count(); ++i) {
        const cType& slot = fromBytes->Slot(i);
        EXPECT_EQ(slot.SignatureLen, SignatureLength);
        EXPECT_TRUE(slot.InUse());
        EXPECT_EQ(slot.SignatureText().find_first_of("\n\r\x1A"), std::string_view::npos) << "slot " << i;
        EXPECT_EQ(slot.Description.find_first_of("\n\r\x1A"), std::string::npos) << "slot " << i;
    }
    EXPECT_EQ(ListTypeBase(*fromBytes).size(), static_cast<std::size_t>(fromBytes->Count()));

    testing::TempDir dir;
    auto fromFile = std::make_unique<TypeTable>();
    ASSERT_TRUE(LoadTypeBase(*fromFile, dir.Write("Types.dat", bytes)));
    ASSERT_EQ(fromFile->Count(), fromBytes->Count());
    for (int i = 1; i <= fromBytes->Count(); ++i) {
        EXPECT_EQ(fromFile->Slot(i).SignatureText(), fromBytes->Slot(i).SignatureText());
        EXPECT_EQ(fromFile->Slot(i).Description, fromBytes->Slot(i).Description);
    }
}

// Only a regular file counts as the base: anything else reads as a missing
// base, so that start-up neither blocks nor reads without end.
struct BaseKindCase {
    const char* name;
    std::function<std::string(Scene&)> make;  // the base's path; empty to skip
};

void PrintTo(const BaseKindCase& c, std::ostream* os) { *os << c.name; }

class BaseKinds : public ::testing::TestWithParam<BaseKindCase> {};

TEST_P(BaseKinds, CountAsMissing)
{
    Scene scene;
    const std::string path = GetParam().make(scene);
    if (path.empty())
        GTEST_SKIP() << "device nodes cannot be made here";
    auto table = std::make_unique<TypeTable>();
    LoadTypeBaseFromBytes(*table, "077090?????? EXE\n");
    EXPECT_FALSE(LoadTypeBase(*table, path));
    EXPECT_EQ(table->Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    NotRegular, BaseKinds,
    ::testing::Values(BaseKindCase{"Fifo", [](Scene& s) { return s.Fifo("Types.dat"); }},
                      BaseKindCase{"FifoWithWriter", [](Scene& s) { return s.FifoWithWriter("Types.dat", kExeBytes); }},
                      BaseKindCase{"DeviceLinkNamedTypesDat",
                                   [](Scene& s) { return s.Link("Types.dat", "/dev/zero"); }},
                      BaseKindCase{"LinkToDevZero", [](Scene& s) { return s.Link("zero-link", "/dev/zero"); }},
                      BaseKindCase{"DeviceNode",
                                   [](Scene& s) {
                                       const std::string path = s.dir / "Types.dat";
                                       return testing::MakeZeroDeviceNode(path) ? path : std::string();
                                   }},
                      BaseKindCase{"Socket", [](Scene& s) { return s.ListeningSocket("Types.dat"); }},
                      BaseKindCase{"Folder",
                                   [](Scene& s) {
                                       fs::create_directory(s.dir / "Types.dat");
                                       return s.dir / "Types.dat";
                                   }},
                      BaseKindCase{"LinkLoop",
                                   [](Scene& s) {
                                       s.Link("loop", s.dir / "Types.dat");
                                       return s.Link("Types.dat", s.dir / "loop");
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// The start-up road: the fixed name in the current folder, here a link to an
// endless device.
TEST(BaseKindsAtStartUp, DeviceInTheCurrentFolderIsMissing)
{
    Scene scene;
    scene.Link("Types.dat", "/dev/zero");
    LoadTypeBaseFromBytes(TypeBase, "077090?????? EXE\n");
    const fs::path previous = fs::current_path();
    fs::current_path(scene.dir.Path());
    const std::optional<std::string> path = FindBase(CurrentFolder::First);
    const bool found = LoadTypeBase(TypeBase, "Types.dat");
    fs::current_path(previous);
    EXPECT_NE(path, "Types.dat");
    EXPECT_FALSE(found);
    EXPECT_EQ(TypeBase.Count(), 0);
}

}  // namespace
}  // namespace kelvane
