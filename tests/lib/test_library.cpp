// libkelvane through its C API, linked as any program links it (the built
// libkelvane.so.1): bases from memory, files and the default lookup; naming by
// path, descriptor and buffer; every failure as a status and the programs'
// text; struct sizes; and the results beside what kelvane-cli prints for the
// same files.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli_runner.h"
#include "environment_variable.h"
#include "file_kinds.h"
#include "kelvane.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kelvane::testing::TempDir;

constexpr std::string_view kNoHead = "000000000000";

// Entries on lines 1, 3, 4, 5, 7 and 8: a blank line and a short one carry
// none; line 5 is Windows-1251 ("Текст"), line 7 holds a NUL byte, line 8 ends
// in CR LF.
const std::string kBase =
    "137080078071 Изображение PNG (.png, .apng; image/png)\n"
    "\n"
    "077090?????? Программа (MZ) (.exe, .dll; application/x-ms-dos-executable)\n"
    "037080068070 Документ PDF (application/pdf)\n"
    "065066067000 \xD2\xE5\xEA\xF1\xF2 (.txt)\n"
    "short\n" +
    std::string("088089090087 a\0b\n", 17) + "090090090090 Z4\r\n";

struct BaseDeleter {
    void operator()(kelvane_base* base) const { kelvane_base_free(base); }
};
using BasePtr = std::unique_ptr<kelvane_base, BaseDeleter>;

BasePtr MemoryBase(std::string_view bytes = kBase)
{
    kelvane_error error;
    error.struct_size = sizeof error;
    BasePtr base(kelvane_base_open_memory(bytes.data(), bytes.size(), &error));
    EXPECT_NE(base, nullptr) << error.message;
    return base;
}

kelvane_result NewResult()
{
    kelvane_result result;
    std::memset(&result, 0xAA, sizeof result);
    result.struct_size = sizeof result;
    return result;
}

std::vector<std::string> Extensions(const char* const* list, std::size_t count)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i)
        out.emplace_back(list[i]);
    EXPECT_EQ(list[count], nullptr);
    return out;
}

std::string Text(const char* text, std::size_t size) { return text == nullptr ? "(null)" : std::string(text, size); }

// What a result says, in one comparable piece: the code and the entry's slot,
// or the failure.
std::string Outcome(int status, const kelvane_result& r)
{
    EXPECT_EQ(status, r.status);
    if (status != KELVANE_OK)
        return "error " + std::to_string(status) + " " + std::to_string(r.error_number) + " " + r.message;
    return std::string(r.code) + " slot " + std::to_string(r.slot);
}

std::string Failure(int status, int err, std::string_view message)
{
    return "error " + std::to_string(status) + " " + std::to_string(err) + " " + std::string(message);
}

TEST(Library, VersionIsTheProgramsOne) { EXPECT_STREQ(kelvane_version(), KELVANE_PROJECT_VERSION); }

struct EntryCase {
    int slot, line;
    std::string signature, stored, utf8, mime;
    std::vector<std::string> extensions;
};

TEST(Entries, ShowEachSlotWithItsLineDecodingAndTail)
{
    const BasePtr base = MemoryBase();
    const std::vector<EntryCase> cases = {
        {1,
         1,
         "137080078071",
         "Изображение PNG (.png, .apng; image/png)",
         "Изображение PNG (.png, .apng; image/png)",
         "image/png",
         {"png", "apng"}},
        {2,
         3,
         "077090??????",
         "Программа (MZ) (.exe, .dll; application/x-ms-dos-executable)",
         "Программа (MZ) (.exe, .dll; application/x-ms-dos-executable)",
         "application/x-ms-dos-executable",
         {"exe", "dll"}},
        {3,
         4,
         "037080068070",
         "Документ PDF (application/pdf)",
         "Документ PDF (application/pdf)",
         "application/pdf",
         {}},
        {4, 5, "065066067000", "\xD2\xE5\xEA\xF1\xF2 (.txt)", "Текст (.txt)", KELVANE_OCTET_STREAM, {"txt"}},
        {5, 7, "088089090087", std::string("a\0b", 3), std::string("a\0b", 3), KELVANE_OCTET_STREAM, {}},
        {6, 8, "090090090090", "Z4", "Z4", KELVANE_OCTET_STREAM, {}},
    };
    ASSERT_EQ(kelvane_base_count(base.get()), static_cast<int>(cases.size()));
    for (const EntryCase& c : cases) {
        SCOPED_TRACE("slot " + std::to_string(c.slot));
        kelvane_entry entry;
        entry.struct_size = sizeof entry;
        ASSERT_EQ(kelvane_base_entry(base.get(), c.slot, &entry), KELVANE_OK);
        EXPECT_EQ(entry.slot, c.slot);
        EXPECT_EQ(entry.line, c.line);
        EXPECT_STREQ(entry.signature, c.signature.c_str());
        EXPECT_EQ(Text(entry.description, entry.description_size), c.stored);
        EXPECT_EQ(entry.description[entry.description_size], '\0');
        EXPECT_EQ(Text(entry.description_utf8, entry.description_utf8_size), c.utf8);
        EXPECT_EQ(entry.description_utf8[entry.description_utf8_size], '\0');
        EXPECT_STREQ(entry.mime, c.mime.c_str());
        EXPECT_EQ(Extensions(entry.extensions, entry.extension_count), c.extensions);
    }
    EXPECT_EQ(kelvane_base_path(base.get()), nullptr);
}

TEST(Entries, OutsideTheBaseAreRefusedAndCleared)
{
    const BasePtr base = MemoryBase();
    for (const int slot : {0, -1, 7, 5001}) {
        kelvane_entry entry;
        std::memset(&entry, 0xAA, sizeof entry);
        entry.struct_size = sizeof entry;
        EXPECT_EQ(kelvane_base_entry(base.get(), slot, &entry), KELVANE_ERROR_ARGUMENT) << slot;
        EXPECT_EQ(entry.slot, 0);
        EXPECT_EQ(entry.signature, nullptr);
        EXPECT_EQ(entry.description, nullptr);
        EXPECT_EQ(entry.extensions, nullptr);
    }
}

struct BufferCase {
    const char* name;
    std::string bytes;
    std::string outcome;
};
void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.name; }

class Buffers : public ::testing::TestWithParam<BufferCase> {};

TEST_P(Buffers, AreNamedAsAFileHoldingThem)
{
    const BasePtr base = MemoryBase();
    const BufferCase& c = GetParam();
    kelvane_result r = NewResult();
    EXPECT_EQ(Outcome(kelvane_identify_buffer(base.get(), c.bytes.data(), c.bytes.size(), &r), r), c.outcome);
    EXPECT_EQ(r.matched, r.slot != 0);
    EXPECT_STREQ(r.message, "");
    EXPECT_EQ(r.error_number, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Buffers,
                         ::testing::Values(BufferCase{"Empty", "", "000000000000 slot 0"},
                                           BufferCase{"OneByte", "\x89", "137000000000 slot 0"},
                                           BufferCase{"TwoBytes", "MZ", "077090000000 slot 2"},
                                           BufferCase{"ThreeBytes", "abc", "065066067000 slot 4"},
                                           BufferCase{"FourBytes", "\x89PNG", "137080078071 slot 1"},
                                           BufferCase{"MoreBytes", "\x89PNG\r\n\x1a\n", "137080078071 slot 1"},
                                           BufferCase{"ZerosAndBlanksPassedOver", std::string("\0 \0 %pdf-1.7", 12),
                                                      "037080068070 slot 3"},
                                           BufferCase{"OnlyZeros", std::string(100000, '\0'), "000000000000 slot 0"},
                                           BufferCase{"NulInDescription", "xyzw", "088089090087 slot 5"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Results, PointIntoTheMatchedEntry)
{
    const BasePtr base = MemoryBase();
    kelvane_result r = NewResult();
    ASSERT_EQ(kelvane_identify_buffer(base.get(), "abc", 3, &r), KELVANE_OK);
    kelvane_entry entry;
    entry.struct_size = sizeof entry;
    ASSERT_EQ(kelvane_base_entry(base.get(), 4, &entry), KELVANE_OK);
    EXPECT_EQ(r.matched, 1);
    EXPECT_EQ(r.line, 5);
    EXPECT_EQ(r.signature, entry.signature);
    EXPECT_EQ(r.description, entry.description);
    EXPECT_EQ(r.description_size, entry.description_size);
    EXPECT_EQ(Text(r.description_utf8, r.description_utf8_size), "Текст (.txt)");
    EXPECT_STREQ(r.mime, KELVANE_OCTET_STREAM);
    EXPECT_EQ(Extensions(r.extensions, r.extension_count), std::vector<std::string>{"txt"});
}

TEST(Results, OfNoMatchHaveTheOctetStreamAndNoExtensions)
{
    const BasePtr base = MemoryBase();
    kelvane_result r = NewResult();
    ASSERT_EQ(kelvane_identify_buffer(base.get(), "QQQQ", 4, &r), KELVANE_OK);
    EXPECT_STREQ(r.code, "081081081081");
    EXPECT_EQ(r.matched, 0);
    EXPECT_EQ(r.line, 0);
    EXPECT_EQ(r.signature, nullptr);
    EXPECT_EQ(r.description, nullptr);
    EXPECT_EQ(r.description_size, 0u);
    EXPECT_EQ(r.description_utf8, nullptr);
    EXPECT_STREQ(r.mime, KELVANE_OCTET_STREAM);
    ASSERT_NE(r.extensions, nullptr);
    EXPECT_EQ(r.extensions[0], nullptr);
    EXPECT_EQ(r.extension_count, 0u);
    EXPECT_STREQ(KELVANE_UNKNOWN_FORMAT, "Неизвестный формат");
}

TEST(Results, OfAFailureHoldNoCodeNorEntry)
{
    const BasePtr base = MemoryBase();
    kelvane_result r = NewResult();
    ASSERT_EQ(kelvane_identify_buffer(base.get(), "\x89PNG", 4, &r), KELVANE_OK);
    ASSERT_EQ(kelvane_identify_path(base.get(), "/nonexistent/file", &r), KELVANE_ERROR_IO);
    EXPECT_STREQ(r.code, "");
    EXPECT_EQ(r.matched, 0);
    EXPECT_EQ(r.slot, 0);
    EXPECT_EQ(r.description, nullptr);
    EXPECT_EQ(r.mime, nullptr);
}

// Every call that takes a pointer, given NULL where it needs a value.
TEST(Arguments, NullIsAStatusNeverACrash)
{
    const BasePtr base = MemoryBase();
    const std::string invalid = Failure(KELVANE_ERROR_ARGUMENT, EINVAL, "Invalid argument");
    kelvane_result r = NewResult();
    EXPECT_EQ(Outcome(kelvane_identify_path(nullptr, "x", &r), r), invalid);
    EXPECT_EQ(Outcome(kelvane_identify_path(base.get(), nullptr, &r), r), invalid);
    EXPECT_EQ(Outcome(kelvane_identify_fd(nullptr, 0, &r), r), invalid);
    EXPECT_EQ(Outcome(kelvane_identify_buffer(nullptr, "x", 1, &r), r), invalid);
    EXPECT_EQ(Outcome(kelvane_identify_buffer(base.get(), nullptr, 1, &r), r), invalid);
    EXPECT_EQ(Outcome(kelvane_identify_buffer(base.get(), nullptr, 0, &r), r), "000000000000 slot 0");
    EXPECT_EQ(kelvane_identify_path(base.get(), "x", nullptr), KELVANE_ERROR_ARGUMENT);
    EXPECT_EQ(kelvane_identify_fd(base.get(), 0, nullptr), KELVANE_ERROR_ARGUMENT);
    EXPECT_EQ(kelvane_identify_buffer(base.get(), "x", 1, nullptr), KELVANE_ERROR_ARGUMENT);
    EXPECT_EQ(kelvane_base_entry(nullptr, 1, nullptr), KELVANE_ERROR_ARGUMENT);
    EXPECT_EQ(kelvane_base_entry(base.get(), 1, nullptr), KELVANE_ERROR_ARGUMENT);
    EXPECT_EQ(kelvane_base_count(nullptr), 0);
    EXPECT_EQ(kelvane_base_path(nullptr), nullptr);
    kelvane_base_free(nullptr);

    kelvane_error error;
    error.struct_size = sizeof error;
    EXPECT_EQ(kelvane_base_open(nullptr, &error), nullptr);
    EXPECT_EQ(Failure(error.status, error.error_number, error.message), invalid);
    EXPECT_EQ(kelvane_base_open_memory(nullptr, 5, &error), nullptr);
    EXPECT_EQ(Failure(error.status, error.error_number, error.message), invalid);
    EXPECT_EQ(kelvane_base_open(nullptr, nullptr), nullptr);
    const BasePtr empty(kelvane_base_open_memory(nullptr, 0, nullptr));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(kelvane_base_count(empty.get()), 0);
}

// A struct smaller than this version's is left as it is; the part of a larger
// one past this version's fields is cleared.
template <typename Struct>
struct Padded {
    Struct s;
    unsigned char extra[40];
};

TEST(Sizes, TooSmallIsRefusedUntouchedLargerIsClearedPastTheFields)
{
    const BasePtr base = MemoryBase();
    for (const std::size_t size : {std::size_t{0}, sizeof(std::size_t), sizeof(kelvane_result) - 1}) {
        kelvane_result r;
        std::memset(&r, 0xAA, sizeof r);
        r.struct_size = size;
        const kelvane_result before = r;
        EXPECT_EQ(kelvane_identify_buffer(base.get(), "MZ", 2, &r), KELVANE_ERROR_ARGUMENT) << size;
        EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << size;
    }
    Padded<kelvane_result> padded;
    std::memset(&padded, 0xAA, sizeof padded);
    padded.s.struct_size = sizeof padded;
    ASSERT_EQ(kelvane_identify_buffer(base.get(), "MZ", 2, &padded.s), KELVANE_OK);
    EXPECT_EQ(padded.s.slot, 2);
    const unsigned char zeros[sizeof padded.extra] = {};
    EXPECT_EQ(std::memcmp(padded.extra, zeros, sizeof zeros), 0);

    kelvane_entry entry;
    entry.struct_size = sizeof entry - 1;
    EXPECT_EQ(kelvane_base_entry(base.get(), 1, &entry), KELVANE_ERROR_ARGUMENT);
    Padded<kelvane_entry> paddedEntry;
    std::memset(&paddedEntry, 0xAA, sizeof paddedEntry);
    paddedEntry.s.struct_size = sizeof paddedEntry;
    ASSERT_EQ(kelvane_base_entry(base.get(), 1, &paddedEntry.s), KELVANE_OK);
    EXPECT_EQ(std::memcmp(paddedEntry.extra, zeros, sizeof zeros), 0);

    kelvane_error error;
    std::memset(&error, 0xAA, sizeof error);
    error.struct_size = sizeof error - 1;
    const kelvane_error before = error;
    EXPECT_EQ(kelvane_base_open_memory(kBase.data(), kBase.size(), &error), nullptr);
    EXPECT_EQ(std::memcmp(&error, &before, sizeof error), 0);
    Padded<kelvane_error> paddedError;
    std::memset(&paddedError, 0xAA, sizeof paddedError);
    paddedError.s.struct_size = sizeof paddedError;
    const BasePtr opened(kelvane_base_open_memory(kBase.data(), kBase.size(), &paddedError.s));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(paddedError.s.status, KELVANE_OK);
    EXPECT_STREQ(paddedError.s.message, "");
    EXPECT_EQ(std::memcmp(paddedError.extra, zeros, sizeof zeros), 0);
}

class Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        png = dir.Write("picture", "\x89PNG\r\n\x1a\n");
        base = MemoryBase();
    }
    TempDir dir;
    std::string png;
    BasePtr base;
};

TEST_F(Files, ByPathGiveTheirCodeOrTheProgramsText)
{
    const std::string empty = dir.Write("empty", "");
    const std::string shortFile = dir.Write("short", std::string("  M\0Z", 5));
    fs::create_directory(dir.Path() / "folder");
    kelvane::testing::MakeFifo(dir / "fifo");
    const std::string tooLong(PATH_MAX, 'x');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {png, "137080078071 slot 1"},
        {empty, "000000000000 slot 0"},
        {shortFile, "077090000000 slot 2"},
        {dir / "fifo", "000000000000 slot 0"},
        {"/dev/zero", "000000000000 slot 0"},
        {dir / "missing", Failure(KELVANE_ERROR_IO, ENOENT, "File not found")},
        {png + "/inside", Failure(KELVANE_ERROR_IO, ENOTDIR, "File not found")},
        {dir / "folder", Failure(KELVANE_ERROR_IO, EISDIR, "Is a folder")},
        {tooLong, Failure(KELVANE_ERROR_IO, ENAMETOOLONG, "Invalid filename")},
    };
    for (const auto& [path, outcome] : cases) {
        kelvane_result r = NewResult();
        EXPECT_EQ(Outcome(kelvane_identify_path(base.get(), path.c_str(), &r), r), outcome) << path;
    }
}

TEST_F(Files, ByDescriptorAreReadFromWhereTheyStandAndLeftThere)
{
    const int fd = ::open(png.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    for (const off_t at : {0, 1, 4}) {
        ASSERT_EQ(::lseek(fd, at, SEEK_SET), at);
        kelvane_result r = NewResult();
        const std::string outcome = Outcome(kelvane_identify_fd(base.get(), fd, &r), r);
        EXPECT_EQ(outcome, at == 0   ? "137080078071 slot 1"
                           : at == 1 ? "080078071013 slot 0"
                                     : "013010026010 slot 0")
            << at;
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), at) << "the offset moved";
    }
    EXPECT_NE(::fcntl(fd, F_GETFD), -1) << "the descriptor was closed";
    char first = 0;
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    EXPECT_EQ(::read(fd, &first, 1), 1);
    EXPECT_EQ(first, '\x89');
    ::close(fd);
}

TEST_F(Files, ByDescriptorOfASparseFilePassTheHoleAndKeepTheOffset)
{
    const std::string sparse = dir / "sparse";
    kelvane::testing::MakeSparse(sparse, 64 << 20, {{(32 << 20) + 5, "%PDF"}});
    const int fd = ::open(sparse.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    for (const off_t at : {off_t{0}, off_t{1} << 20}) {
        ASSERT_EQ(::lseek(fd, at, SEEK_SET), at);
        kelvane_result r = NewResult();
        EXPECT_EQ(Outcome(kelvane_identify_fd(base.get(), fd, &r), r), "037080068070 slot 3");
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), at);
    }
    ::close(fd);
}

TEST_F(Files, ByDescriptorOfAPipeAreReadAsAStream)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "\0 MZ!", 5), 5);
    ::close(ends[1]);
    kelvane_result r = NewResult();
    EXPECT_EQ(Outcome(kelvane_identify_fd(base.get(), ends[0], &r), r), "077090033000 slot 2");
    char rest;
    EXPECT_EQ(::read(ends[0], &rest, 1), 0) << "a stream is read to its end";
    ::close(ends[0]);
}

TEST_F(Files, ByDescriptorThatIsNoFileGiveTheProgramsText)
{
    const int folder = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
    const int writeOnly = ::open(png.c_str(), O_WRONLY);
    const int device = ::open("/dev/zero", O_RDONLY);
    ASSERT_GE(folder, 0);
    ASSERT_GE(writeOnly, 0);
    ASSERT_GE(device, 0);
    const std::vector<std::pair<int, std::string>> cases = {
        {-1, Failure(KELVANE_ERROR_IO, EBADF, "I/O error 9")},
        {1000000, Failure(KELVANE_ERROR_IO, EBADF, "I/O error 9")},
        {folder, Failure(KELVANE_ERROR_IO, EISDIR, "Is a folder")},
        {writeOnly, Failure(KELVANE_ERROR_IO, EBADF, "I/O error 9")},
        {device, "000000000000 slot 0"},
    };
    for (const auto& [fd, outcome] : cases) {
        kelvane_result r = NewResult();
        EXPECT_EQ(Outcome(kelvane_identify_fd(base.get(), fd, &r), r), outcome) << fd;
    }
    for (const int fd : {folder, writeOnly, device})
        EXPECT_EQ(::close(fd), 0);
}

TEST(BaseFiles, OpenAsTheCliOpensItsBase)
{
    TempDir dir;
    const std::string file = dir.Write("Types.dat", kBase);
    fs::create_directory(dir.Path() / "folder");
    struct Case {
        std::string path;
        std::string outcome;  // "N entries" or the failure
    };
    const std::vector<Case> cases = {
        {file, "6 entries"},
        {"/dev/zero", "0 entries"},
        {dir / "missing", Failure(KELVANE_ERROR_IO, ENOENT, "File not found")},
        {dir / "folder", Failure(KELVANE_ERROR_IO, EISDIR, "Is a folder")},
    };
    for (const Case& c : cases) {
        kelvane_error error;
        error.struct_size = sizeof error;
        const BasePtr base(kelvane_base_open(c.path.c_str(), &error));
        const std::string outcome = base != nullptr ? std::to_string(kelvane_base_count(base.get())) + " entries"
                                                    : Failure(error.status, error.error_number, error.message);
        EXPECT_EQ(outcome, c.outcome) << c.path;
        if (base != nullptr) {
            EXPECT_STREQ(kelvane_base_path(base.get()), c.path.c_str());
        }
    }
}

// Memory that runs out while a base is read is KELVANE_ERROR_NO_MEMORY, not an
// internal error: a child process, its address space limited to just above
// what it has mapped, opens a base of 5,000 lines from memory, and sends what
// it got through a pipe.
TEST(Memory, RunningOutIsNoMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space, so no address limit can be set";
#endif
    std::string lines;
    for (int i = 0; i < 5000; ++i)
        lines += "065066" + std::to_string(100000 + i) + " Entry number " + std::to_string(i) + " (.e; x/e)\n";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        // The pages mapped now, from /proc/self/statm; a limit a little above
        // them leaves no room for the base.
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        std::string report = "no /proc/self/statm";
        if (pages > 0) {
            const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (64 << 10);
            const rlimit value{limit, limit};
            kelvane_error error;
            error.struct_size = sizeof error;
            std::memset(error.message, 0, sizeof error.message);
            if (::setrlimit(RLIMIT_AS, &value) != 0) {
                report = "setrlimit failed";
            } else {
                kelvane_base* base = kelvane_base_open_memory(lines.data(), lines.size(), &error);
                char text[KELVANE_MESSAGE_SIZE + 64];
                const int n = std::snprintf(text, sizeof text, "%s error %d %d %s", base ? "base" : "NULL",
                                            error.status, error.error_number, error.message);
                const ssize_t written = ::write(fds[1], text, static_cast<std::size_t>(n));
                ::_exit(written == n ? 0 : 1);
            }
        }
        const ssize_t written = ::write(fds[1], report.data(), report.size());
        ::_exit(written > 0 ? 2 : 1);
    }
    ::close(fds[1]);
    std::string got;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "no address limit could be set: " << got;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(got, "NULL " + Failure(KELVANE_ERROR_NO_MEMORY, ENOMEM, "out of memory"));
}

using Variable = kelvane::testing::EnvironmentVariable;

// The user's and the machine's bases are kept out: XDG_CONFIG_HOME names an
// empty folder.
class DefaultLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(dir.Path() / "config");
        if (fs::exists("/etc/kelvane/Types.dat"))
            GTEST_SKIP() << "a base in /etc/kelvane would stand before the installed one";
    }
    TempDir dir;
    Variable config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
};

TEST_F(DefaultLookup, TakesKelvaneBaseFirst)
{
    const std::string named = dir.Write("named.dat", kBase);
    const Variable base("KELVANE_BASE", named.c_str());
    kelvane_error error;
    error.struct_size = sizeof error;
    const BasePtr opened(kelvane_base_open_default(&error));
    ASSERT_NE(opened, nullptr) << error.message;
    EXPECT_STREQ(kelvane_base_path(opened.get()), named.c_str());
    EXPECT_EQ(kelvane_base_count(opened.get()), 6);
}

TEST_F(DefaultLookup, AFoundBaseThatFailsIsReportedNotPassedOver)
{
    const std::string unreadable = dir.Write("named.dat", kBase);
    ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
    if (::access(unreadable.c_str(), R_OK) == 0)
        GTEST_SKIP() << "this user reads files without read permission";
    const Variable base("KELVANE_BASE", unreadable.c_str());
    kelvane_error error;
    error.struct_size = sizeof error;
    EXPECT_EQ(kelvane_base_open_default(&error), nullptr);
    EXPECT_EQ(Failure(error.status, error.error_number, error.message),
              Failure(KELVANE_ERROR_IO, EACCES, "File access denied"));
}

// A copy of the library in a folder of its own, loaded apart from the one the
// test links: it finds the base installed beside its lib/ folder, and with
// none there, none at all.
TEST_F(DefaultLookup, FindsTheBaseInstalledBesideTheLibrary)
{
    const Variable base("KELVANE_BASE", (dir / "missing").c_str());
    fs::create_directories(dir.Path() / "prefix/lib");
    const fs::path copy = dir.Path() / "prefix/lib/libkelvane.so.1";
    fs::copy_file(KELVANE_LIBRARY_FILE, copy);
    void* library = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    using OpenDefault = kelvane_base* (*)(kelvane_error*);
    using BasePath = const char* (*)(const kelvane_base*);
    using Free = void (*)(kelvane_base*);
    const auto openDefault = reinterpret_cast<OpenDefault>(::dlsym(library, "kelvane_base_open_default"));
    const auto basePath = reinterpret_cast<BasePath>(::dlsym(library, "kelvane_base_path"));
    const auto freeBase = reinterpret_cast<Free>(::dlsym(library, "kelvane_base_free"));
    ASSERT_TRUE(openDefault && basePath && freeBase);

    kelvane_error error;
    error.struct_size = sizeof error;
    EXPECT_EQ(openDefault(&error), nullptr);
    EXPECT_EQ(Failure(error.status, error.error_number, error.message),
              Failure(KELVANE_ERROR_NO_BASE, 0, "Базы не найдены"));

    fs::create_directories(dir.Path() / "prefix/share/kelvane");
    dir.Write("prefix/share/kelvane/Types.dat", kBase);
    kelvane_base* found = openDefault(&error);
    ASSERT_NE(found, nullptr) << error.message;
    EXPECT_EQ(fs::canonical(basePath(found)), fs::canonical(dir.Path() / "prefix/share/kelvane/Types.dat"));
    freeBase(found);
    ::dlclose(library);
}

// The same files named by kelvane-cli --json and by the library, on one base
// file: the same code, entry, texts and failures.
TEST(AgainstTheCli, SameAnswersAndTexts)
{
    TempDir dir;
    const std::string baseFile = dir.Write("Types.dat", kBase);
    const std::vector<std::string> names = {
        dir.Write("png", "\x89PNG\r\n"),
        dir.Write("exe", "MZ\x90"),
        dir.Write("text", "abc"),
        dir.Write("nul", "XYZW"),
        dir.Write("none", "none"),
        dir.Write("empty", ""),
        dir / "missing",
        dir.Write("pdf", "\n\n%PDF-1.4"),
    };
    std::vector<std::string> args = {"-B", baseFile, "--json", "-j", "1"};
    args.insert(args.end(), names.begin(), names.end());
    const auto run = kelvane::testing::RunCli(kelvane::testing::CliRun{.args = args});
    ASSERT_EQ(run.status, 1) << run.err;

    kelvane_error error;
    error.struct_size = sizeof error;
    const BasePtr base(kelvane_base_open(baseFile.c_str(), &error));
    ASSERT_NE(base, nullptr);
    std::istringstream lines(run.out);
    std::string line;
    std::size_t seen = 0;
    while (std::getline(lines, line)) {
        const auto cli = nlohmann::json::parse(line);
        const std::string name = cli["name"];
        SCOPED_TRACE(name);
        kelvane_result r = NewResult();
        const int status = kelvane_identify_path(base.get(), name.c_str(), &r);
        ++seen;
        if (cli.contains("error")) {
            EXPECT_EQ(status, KELVANE_ERROR_IO);
            EXPECT_EQ(cli["error"], r.message);
            continue;
        }
        ASSERT_EQ(status, KELVANE_OK) << r.message;
        EXPECT_EQ(cli["code"], r.code);
        if (cli["description"].is_null()) {
            EXPECT_EQ(r.description_utf8, nullptr);
        } else {
            EXPECT_EQ(cli["description"], Text(r.description_utf8, r.description_utf8_size));
        }
        EXPECT_EQ(cli["mime"], r.mime);
        EXPECT_EQ(cli["extensions"].get<std::vector<std::string>>(), Extensions(r.extensions, r.extension_count));
        if (cli["line"].is_null()) {
            EXPECT_EQ(r.line, 0);
        } else {
            EXPECT_EQ(cli["line"], r.line);
        }
    }
    EXPECT_EQ(seen, names.size());
}

}  // namespace
