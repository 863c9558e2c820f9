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
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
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

// The base is allocated inside the library, so it must go back through kelvane_base_free and not
// through delete.
struct BaseDeleter {
    void operator()(kelvane_base* base) const { kelvane_base_free(base); }
};
using BasePtr = std::unique_ptr<kelvane_base, BaseDeleter>;

// Opens a base from bytes in memory, kBase unless a test passes its own. The check is an EXPECT
// because an ASSERT cannot be used in a function that returns a value; after a failure the caller
// goes on with a null base.
BasePtr MemoryBase(std::string_view bytes = kBase)
{
    // struct_size has to be set before the call: a struct whose size is too small is refused, and
    // the open fails with it.
    kelvane_error error;
    error.struct_size = sizeof error;
    BasePtr base(kelvane_base_open_memory(bytes.data(), bytes.size(), &error));
    EXPECT_NE(base, nullptr) << error.message;
    return base;
}

kelvane_result NewResult()
{
    // The struct is filled with 0xAA so that a field the library forgets to write shows up as
    // garbage and not as a lucky zero. struct_size is set after the fill, which would otherwise
    // overwrite it.
    kelvane_result result;
    std::memset(&result, 0xAA, sizeof result);
    result.struct_size = sizeof result;
    return result;
}

// Copies a list of extensions and checks that a null pointer follows the last one. list[count] is
// read even when count is 0, so the list itself must not be null.
std::vector<std::string> Extensions(const char* const* list, std::size_t count)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i)
        out.emplace_back(list[i]);
    EXPECT_EQ(list[count], nullptr);
    return out;
}

// The size is passed along because a text may hold a NUL: "a\0b" with size 3 stays three bytes,
// where a plain C string would stop after "a". A null text becomes "(null)", so a comparison fails
// readably instead of crashing.
std::string Text(const char* text, std::size_t size) { return text == nullptr ? "(null)" : std::string(text, size); }

// What a result says, in one comparable piece: the code and the entry's slot,
// or the failure.
std::string Outcome(int status, const kelvane_result& r)
{
    // The returned status must also stand in the struct. This holds only when the library has
    // accepted the struct, so calls with a null or too small one are checked without this helper.
    EXPECT_EQ(status, r.status);
    if (status != KELVANE_OK)
        return "error " + std::to_string(status) + " " + std::to_string(r.error_number) + " " + r.message;
    // A match reads like "137080078071 slot 1"; a file that was read but matched nothing has slot
    // 0, as in "081081081081 slot 0".
    return std::string(r.code) + " slot " + std::to_string(r.slot);
}

// Spells an expected failure just as Outcome spells a real one, so the two are compared as
// strings. A change to the format in one must be made in the other.
std::string Failure(int status, int err, std::string_view message)
{
    return "error " + std::to_string(status) + " " + std::to_string(err) + " " + std::string(message);
}

TEST(Library, VersionIsTheProgramsOne) { EXPECT_STREQ(kelvane_version(), KELVANE_PROJECT_VERSION); }

// stored holds the description's bytes as they stand in the base, utf8 the same text decoded. In
// the table below they differ only for slot 4, which is Windows-1251.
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

// Beside 0 and a negative slot, 7 is the first past the six entries and 5001 lies far beyond them.
// The 0xAA fill makes the zeros found afterwards proof that the refused call cleared the struct.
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
// GoogleTest finds this function by the argument's type and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.name; }

class Buffers : public ::testing::TestWithParam<BufferCase> {};

// A code is made of the first four bytes that are neither zero nor blank, three decimal digits
// each, small Latin letters counted as capitals and missing bytes as 000. So "abc" gives 065 066
// 067 000 and finds slot 4, and "MZ" gives 077090000000, which fits the question marks of slot 2.
TEST_P(Buffers, AreNamedAsAFileHoldingThem)
{
    const BasePtr base = MemoryBase();
    const BufferCase& c = GetParam();
    kelvane_result r = NewResult();
    EXPECT_EQ(Outcome(kelvane_identify_buffer(base.get(), c.bytes.data(), c.bytes.size(), &r), r), c.outcome);
    // The comparison is between an int and a bool, so matched must be exactly 1 or 0, not just
    // nonzero.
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

// Result and entry must hand out the very same addresses for the same slot, not merely equal
// texts.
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
    // This compares pointers; EXPECT_STREQ here would also pass for a copy.
    EXPECT_EQ(r.signature, entry.signature);
    EXPECT_EQ(r.description, entry.description);
    EXPECT_EQ(r.description_size, entry.description_size);
    EXPECT_EQ(Text(r.description_utf8, r.description_utf8_size), "Текст (.txt)");
    EXPECT_STREQ(r.mime, KELVANE_OCTET_STREAM);
    EXPECT_EQ(Extensions(r.extensions, r.extension_count), std::vector<std::string>{"txt"});
}

// A miss is a success with KELVANE_OK. The entry's fields are null or zero, yet mime still names a
// type and extensions is an empty list with its terminator, so a caller can walk it without a null
// check.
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
    // The text for an unknown format is a constant of the header; the result itself leaves the
    // description null, and showing the text is up to the caller.
    EXPECT_STREQ(KELVANE_UNKNOWN_FORMAT, "Неизвестный формат");
}

// The same struct first takes a match and then a failure, so the code, slot and texts of the first
// call must be gone after the second. Unlike a miss, a failure has no mime either.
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
    // A null buffer is refused only when its size says there is something to read; with size 0, on
    // the next line, it counts as an empty buffer and gets the code of zeros.
    EXPECT_EQ(Outcome(kelvane_identify_buffer(base.get(), nullptr, 1, &r), r), invalid);
    EXPECT_EQ(Outcome(kelvane_identify_buffer(base.get(), nullptr, 0, &r), r), "000000000000 slot 0");
    // With no struct to report in, the returned status is all there is, so Outcome cannot be used
    // here.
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
    // An open returns a pointer and not a status, so the reason for a null stands in the error
    // struct. That struct is optional, as the calls with a null one below show.
    EXPECT_EQ(kelvane_base_open(nullptr, &error), nullptr);
    EXPECT_EQ(Failure(error.status, error.error_number, error.message), invalid);
    EXPECT_EQ(kelvane_base_open_memory(nullptr, 5, &error), nullptr);
    EXPECT_EQ(Failure(error.status, error.error_number, error.message), invalid);
    EXPECT_EQ(kelvane_base_open(nullptr, nullptr), nullptr);
    // No bytes at all make a valid base with no entries, not a failure.
    const BasePtr empty(kelvane_base_open_memory(nullptr, 0, nullptr));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(kelvane_base_count(empty.get()), 0);
}

// The end of the last field of 1.0's kelvane_result and kelvane_entry: the
// smallest sizes taken.
constexpr std::size_t kResult10 = offsetof(kelvane_result, extension_count) + sizeof(std::size_t);
constexpr std::size_t kEntry10 = offsetof(kelvane_entry, extension_count) + sizeof(std::size_t);
constexpr std::size_t kReportEnd = offsetof(kelvane_result, message) + KELVANE_MESSAGE_SIZE;

// A result of struct_size bytes in a buffer of 0xAA bytes that goes on past
// whatever the library could write: which bytes a call wrote is then plain.
struct SizeCase {
    const char* name;
    std::size_t size;
    int status;
    // Where the bytes the call may write end (past struct_size): none are
    // written beyond it, and the fields up to it are.
    std::size_t written;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class ResultSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ResultSizes, WriteTheFieldsWithinBothStructsAndNoByteBeyond)
{
    const BasePtr base = MemoryBase();
    const SizeCase& c = GetParam();
    constexpr std::size_t kRoom = 2 * sizeof(kelvane_result);
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "a failure" : "a naming");
        alignas(kelvane_result) unsigned char buffer[kRoom];
        std::memset(buffer, 0xAA, sizeof buffer);
        std::memcpy(buffer, &c.size, sizeof c.size);
        auto* r = reinterpret_cast<kelvane_result*>(buffer);
        const int status = fails ? kelvane_identify_path(base.get(), "/nonexistent/file", r)
                                 : kelvane_identify_buffer(base.get(), "MZ", 2, r);
        EXPECT_EQ(status, fails && c.status == KELVANE_OK ? KELVANE_ERROR_IO : c.status);
        EXPECT_EQ(r->struct_size, c.size);
        for (std::size_t i = c.written; i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], 0xAA) << "byte " << i << " was written";
        if (c.written >= kReportEnd) {
            EXPECT_EQ(r->status, status);
            EXPECT_STREQ(r->message, status == KELVANE_OK         ? ""
                                     : status == KELVANE_ERROR_IO ? "File not found"
                                                                  : "Invalid argument");
        }
        if (c.written >= kResult10 && status == KELVANE_OK) {
            EXPECT_STREQ(r->code, "077090000000");
            EXPECT_EQ(r->slot, 2);
            EXPECT_EQ(r->extension_count, 2u);
        }
        if (c.written >= kResult10 && status != KELVANE_OK) {
            EXPECT_STREQ(r->code, "");
            EXPECT_EQ(r->mime, nullptr);
        }
        if (c.written == sizeof(kelvane_result)) {
            EXPECT_EQ(r->kind, KELVANE_KIND_NONE);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Callers, ResultSizes,
    ::testing::Values(
        SizeCase{"This", sizeof(kelvane_result), KELVANE_OK, offsetof(kelvane_result, kind) + sizeof(int)},
        SizeCase{"OfVersion10", kResult10, KELVANE_OK, kResult10},
        SizeCase{"BetweenVersions", kResult10 + 2, KELVANE_OK, kResult10},
        SizeCase{"OfANewerHeader", sizeof(kelvane_result) + 40, KELVANE_OK,
                 offsetof(kelvane_result, kind) + sizeof(int)},
        SizeCase{"TheLargestTaken", KELVANE_STRUCT_SIZE_MAX, KELVANE_OK, offsetof(kelvane_result, kind) + sizeof(int)},
        SizeCase{"PastTheLargest", KELVANE_STRUCT_SIZE_MAX + 1, KELVANE_ERROR_ARGUMENT, kReportEnd},
        SizeCase{"Huge", std::size_t{1} << 40, KELVANE_ERROR_ARGUMENT, kReportEnd},
        SizeCase{"BelowVersion10", kResult10 - 1, KELVANE_ERROR_ARGUMENT, kReportEnd},
        SizeCase{"HoldingTheMessage", kReportEnd, KELVANE_ERROR_ARGUMENT, kReportEnd},
        SizeCase{"NotHoldingTheMessage", kReportEnd - 1, KELVANE_ERROR_ARGUMENT, sizeof(std::size_t)},
        SizeCase{"Zero", 0, KELVANE_ERROR_ARGUMENT, sizeof(std::size_t)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Sizes, OfEntriesAndErrorsAreTakenAsResultsAre)
{
    const BasePtr base = MemoryBase();
    struct {
        kelvane_entry e;
        unsigned char after[64];
    } entry;
    for (const std::size_t size : {kEntry10, sizeof(kelvane_entry) + 64, std::size_t{KELVANE_STRUCT_SIZE_MAX}}) {
        std::memset(&entry, 0xAA, sizeof entry);
        entry.e.struct_size = size;
        ASSERT_EQ(kelvane_base_entry(base.get(), 2, &entry.e), KELVANE_OK) << size;
        EXPECT_EQ(entry.e.line, 3);
        for (const unsigned char byte : entry.after)
            ASSERT_EQ(byte, 0xAA) << size;
    }
    for (const std::size_t size : {kEntry10 - 1, std::size_t{KELVANE_STRUCT_SIZE_MAX} + 1}) {
        std::memset(&entry, 0xAA, sizeof entry);
        entry.e.struct_size = size;
        EXPECT_EQ(kelvane_base_entry(base.get(), 2, &entry.e), KELVANE_ERROR_ARGUMENT) << size;
        EXPECT_EQ(entry.e.slot, static_cast<int>(0xAAAAAAAA)) << size;
    }

    struct {
        kelvane_error e;
        unsigned char after[64];
    } error;
    std::memset(&error, 0xAA, sizeof error);
    error.e.struct_size = sizeof error;
    const BasePtr opened(kelvane_base_open_memory(kBase.data(), kBase.size(), &error.e));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(error.e.status, KELVANE_OK);
    EXPECT_STREQ(error.e.message, "");
    for (const unsigned char byte : error.after)
        ASSERT_EQ(byte, 0xAA);
    for (const std::size_t size : {sizeof(kelvane_error) - 1, std::size_t{1} << 40}) {
        std::memset(&error, 0xAA, sizeof error);
        error.e.struct_size = size;
        EXPECT_EQ(kelvane_base_open_memory(kBase.data(), kBase.size(), &error.e), nullptr) << size;
        EXPECT_EQ(error.e.status, size < sizeof(kelvane_error) ? static_cast<int>(0xAAAAAAAA) : KELVANE_ERROR_ARGUMENT);
        for (const unsigned char byte : error.after)
            ASSERT_EQ(byte, 0xAA);
    }
}

TEST(Initialisers, SetTheSizeAndClearTheRest)
{
    const kelvane_result result = KELVANE_RESULT_INIT;
    const kelvane_entry entry = KELVANE_ENTRY_INIT;
    const kelvane_error error = KELVANE_ERROR_INIT;
    EXPECT_EQ(result.struct_size, sizeof result);
    EXPECT_EQ(entry.struct_size, sizeof entry);
    EXPECT_EQ(error.struct_size, sizeof error);
    EXPECT_EQ(result.kind, 0);
    EXPECT_EQ(result.extensions, nullptr);
    EXPECT_EQ(entry.extension_count, 0u);
    EXPECT_STREQ(error.message, "");
    EXPECT_EQ(std::to_string(KELVANE_VERSION_MAJOR) + "." + std::to_string(KELVANE_VERSION_MINOR) + "." +
                  std::to_string(KELVANE_VERSION_PATCH) + ".0",
              kelvane_version());
}

class Files : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture for each test, so each has its own folder, picture and base,
    // and one test's files cannot disturb another's.
    void SetUp() override
    {
        png = dir.Write("picture", "\x89PNG\r\n\x1a\n");
        base = MemoryBase();
    }
    TempDir dir;
    std::string png;
    BasePtr base;
};

TEST_F(Files, ByPathGiveTheirCodeOrTheCliText)
{
    const std::string empty = dir.Write("empty", "");
    const std::string shortFile = dir.Write("short", std::string("  M\0Z", 5));
    fs::create_directory(dir.Path() / "folder");
    const kelvane::testing::OwnedFd socket = kelvane::testing::MakeListeningSocket(dir / "socket");
    fs::create_symlink("loop", dir.Path() / "loop");
    const std::string tooLong(PATH_MAX, 'x');
    struct Case {
        std::string path;
        std::string outcome;
        int kind;
    };
    const std::vector<Case> cases = {
        {png, "137080078071 slot 1", KELVANE_KIND_REGULAR},
        {empty, "000000000000 slot 0", KELVANE_KIND_REGULAR},
        {shortFile, "077090000000 slot 2", KELVANE_KIND_REGULAR},
        {"/dev/zero", Failure(KELVANE_ERROR_IO, 0, "Is a character device"), KELVANE_KIND_CHARACTER_DEVICE},
        {"/dev/null", Failure(KELVANE_ERROR_IO, 0, "Is a character device"), KELVANE_KIND_CHARACTER_DEVICE},
        {dir / "socket", Failure(KELVANE_ERROR_IO, ENXIO, "Is a socket"), KELVANE_KIND_SOCKET},
        {dir / "loop", Failure(KELVANE_ERROR_IO, ELOOP, "Too many levels of symbolic links"), KELVANE_KIND_NONE},
        {dir / "missing", Failure(KELVANE_ERROR_IO, ENOENT, "File not found"), KELVANE_KIND_NONE},
        {png + "/inside", Failure(KELVANE_ERROR_IO, ENOTDIR, "Not a directory"), KELVANE_KIND_NONE},
        {dir / "folder", Failure(KELVANE_ERROR_IO, EISDIR, "Is a folder"), KELVANE_KIND_FOLDER},
        {tooLong, Failure(KELVANE_ERROR_IO, ENAMETOOLONG, "Invalid filename"), KELVANE_KIND_NONE},
    };
    for (const Case& c : cases) {
        kelvane_result r = NewResult();
        EXPECT_EQ(Outcome(kelvane_identify_path(base.get(), c.path.c_str(), &r), r), c.outcome) << c.path;
        EXPECT_EQ(r.kind, c.kind) << c.path;
    }
}

// A FIFO named as a file is read as kelvane-cli reads it: waited for, named
// by what its writer wrote, and read to its end so the writer is not cut off.
TEST_F(Files, ByPathOfAFifoAreReadAsAStreamToTheEnd)
{
    const std::string fifo = dir / "fifo";
    kelvane::testing::MakeFifo(fifo);
    const std::string written = std::string(3, '\0') + "\x89PNG" + std::string(200000, 'x');
    std::size_t delivered = 0;
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        for (std::size_t at = 0; at < written.size();) {
            const ssize_t n = ::write(fd, written.data() + at, written.size() - at);
            if (n <= 0)
                break;
            at += static_cast<std::size_t>(n);
        }
        delivered = written.size();
        ::close(fd);
    });
    kelvane_result r = NewResult();
    EXPECT_EQ(Outcome(kelvane_identify_path(base.get(), fifo.c_str(), &r), r), "137080078071 slot 1");
    EXPECT_EQ(r.kind, KELVANE_KIND_FIFO);
    writer.join();
    EXPECT_EQ(delivered, written.size()) << "the writer was cut off";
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

// The only data is "%PDF" at 32 MiB + 5 bytes in a file of 64 MiB, so both starting offsets, 0 and
// 1 MiB, lie in the hole before it. The search must reach the data and still put the offset back.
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

// A pipe cannot be rewound, so what is read from it is gone for the caller, unlike the offset of a
// file.
TEST_F(Files, ByDescriptorOfAPipeAreReadAsAStream)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // The five bytes fit into the pipe's buffer, so the write returns with nobody reading yet. The
    // writing end is closed before the call, as a reader that goes on to the end would otherwise
    // wait for more.
    ASSERT_EQ(::write(ends[1], "\0 MZ!", 5), 5);
    ::close(ends[1]);
    kelvane_result r = NewResult();
    EXPECT_EQ(Outcome(kelvane_identify_fd(base.get(), ends[0], &r), r), "077090033000 slot 2");
    char rest;
    // Zero from read means end of stream: nothing is left over for the caller.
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
        {-1, Failure(KELVANE_ERROR_IO, EBADF, "Bad file descriptor")},
        {1000000, Failure(KELVANE_ERROR_IO, EBADF, "Bad file descriptor")},
        {folder, Failure(KELVANE_ERROR_IO, EISDIR, "Is a folder")},
        {writeOnly, Failure(KELVANE_ERROR_IO, EBADF, "Bad file descriptor")},
        {device, "000000000000 slot 0"},
    };
    for (const auto& [fd, outcome] : cases) {
        kelvane_result r = NewResult();
        EXPECT_EQ(Outcome(kelvane_identify_fd(base.get(), fd, &r), r), outcome) << fd;
    }
    for (const int fd : {folder, writeOnly, device})
        EXPECT_EQ(::close(fd), 0);
}

// An endless device opens as a base with no entries, while a missing file and a folder give the
// same status, number and text as they do when they are to be identified.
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
            // The path comes back as the caller spelled it.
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
    // A skip in SetUp keeps the test's body from running. It is needed because the folder in /etc
    // is fixed and, unlike the user's, cannot be pointed elsewhere by a variable.
    void SetUp() override
    {
        fs::create_directory(dir.Path() / "config");
        if (fs::exists("/etc/kelvane/Types.dat"))
            GTEST_SKIP() << "a base in /etc/kelvane would stand before the installed one";
    }
    // dir has to be declared before config, whose initializer uses it, as members are initialized
    // in the order of declaration.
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

// A base that exists but cannot be read ends the lookup with its own error. Going on to the next
// place would quietly name files by another base than the one the user chose.
TEST_F(DefaultLookup, AFoundBaseThatFailsIsReportedNotPassedOver)
{
    const std::string unreadable = dir.Write("named.dat", kBase);
    ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
    // Root reads files whatever their mode, so there the open would succeed and the test could not
    // show anything.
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
    EXPECT_EQ(fs::path(basePath(found)).lexically_normal(), fs::path(basePath(found))) << "shown with its \"..\"";
    freeBase(found);
    ::dlclose(library);
}

// The same files named by kelvane-cli --json and by the library, on one base
// file: the same code, entry, texts and failures.
TEST(AgainstTheCli, SameAnswersAndTexts)
{
    TempDir dir;
    const std::string baseFile = dir.Write("Types.dat", kBase);
    const kelvane::testing::OwnedFd socket = kelvane::testing::MakeListeningSocket(dir / "socket");
    fs::create_symlink("loop", dir.Path() / "loop");
    const std::vector<std::string> names = {
        dir.Write("png", "\x89PNG\r\n"),
        dir.Write("exe", "MZ\x90"),
        dir.Write("text", "abc"),
        dir.Write("nul", "XYZW"),
        dir.Write("none", "none"),
        dir.Write("empty", ""),
        dir / "missing",
        dir.Write("pdf", "\n\n%PDF-1.4"),
        "/dev/null",
        dir / "socket",
        dir / "loop",
        dir / "png/inside",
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

// A stream read through the caller's function: named by its head however
// long the zeros before it, read no further than the head, and a failure of
// the function is the system's error it gives.
TEST(Streams, ThroughTheCallersFunctionAreReadUpToTheHead)
{
    const BasePtr base = MemoryBase();
    struct Stream {
        std::uint64_t zeros, at = 0;
        std::string after;
        int calls = 0, failWith = 0;
        bool overstates = false;  // says it gave one byte more than asked for
    };
    const kelvane_read_fn read = [](void* user, void* buffer, std::size_t size, int* err) -> std::ptrdiff_t {
        auto& s = *static_cast<Stream*>(user);
        ++s.calls;
        if (s.failWith != 0) {
            *err = s.failWith;
            return -1;
        }
        if (s.overstates)
            return static_cast<std::ptrdiff_t>(size) + 1;
        const std::uint64_t total = s.zeros + s.after.size();
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, total - s.at));
        for (std::size_t i = 0; i < n; ++i, ++s.at)
            static_cast<char*>(buffer)[i] = s.at < s.zeros ? '\0' : s.after[s.at - s.zeros];
        return static_cast<std::ptrdiff_t>(n);
    };
    Stream png{std::uint64_t{64} << 20, 0, "\x89PNG" + std::string(std::size_t{4} << 20, 'x')};
    kelvane_result r = NewResult();
    EXPECT_EQ(Outcome(kelvane_identify_read(base.get(), read, &png, &r), r), "137080078071 slot 1");
    EXPECT_EQ(r.kind, KELVANE_KIND_NONE);
    EXPECT_LT(png.at, png.zeros + (std::size_t{2} << 20)) << "read on past the head";
    Stream shortStream{3, 0, "MZ"};
    EXPECT_EQ(Outcome(kelvane_identify_read(base.get(), read, &shortStream, &r), r), "077090000000 slot 2");
    Stream failing{0, 0, "", 0, EIO};
    EXPECT_EQ(Outcome(kelvane_identify_read(base.get(), read, &failing, &r), r),
              Failure(KELVANE_ERROR_IO, EIO, "Input/output error"));
    EXPECT_EQ(failing.calls, 1);
    Stream overstating{0, 0, "", 0, 0, true};
    EXPECT_EQ(Outcome(kelvane_identify_read(base.get(), read, &overstating, &r), r),
              Failure(KELVANE_ERROR_IO, EIO, "Input/output error"));
    EXPECT_EQ(kelvane_identify_read(base.get(), nullptr, nullptr, &r), KELVANE_ERROR_ARGUMENT);
}

// Many paths in one call: each result is what naming its path alone gives, in
// the order of the paths, on one thread or many, failures in their own places.
class ManyPaths : public ::testing::TestWithParam<unsigned> {};

TEST_P(ManyPaths, GiveWhatEachGivesAloneInOrder)
{
    TempDir dir;
    const BasePtr base = MemoryBase();
    const std::vector<std::string> heads = {"\x89PNG", "MZ", "abc", "", "QQQQ", "%PDF"};
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i) {
        if (i % 97 == 5)
            names.push_back(dir / ("missing" + std::to_string(i)));
        else
            names.push_back(dir.Write("f" + std::to_string(i), heads[static_cast<std::size_t>(i) % heads.size()]));
    }
    names.push_back("/dev/null");
    std::vector<const char*> paths;
    for (const std::string& name : names)
        paths.push_back(name.c_str());
    std::vector<kelvane_result> results(paths.size(), NewResult());
    EXPECT_EQ(kelvane_identify_paths(base.get(), paths.data(), paths.size(), GetParam(), results.data()),
              KELVANE_ERROR_IO);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        kelvane_result alone = NewResult();
        const std::string expected = Outcome(kelvane_identify_path(base.get(), paths[i], &alone), alone);
        ASSERT_EQ(Outcome(results[i].status, results[i]), expected) << paths[i];
        EXPECT_EQ(results[i].kind, alone.kind);
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, ManyPaths, ::testing::Values(0u, 1u, 3u, 64u));

TEST(ManyPathsArguments, AreCheckedAsOneCallChecksThem)
{
    const BasePtr base = MemoryBase();
    TempDir dir;
    const std::string png = dir.Write("png", "\x89PNG");
    const std::string invalid = Failure(KELVANE_ERROR_ARGUMENT, EINVAL, "Invalid argument");
    const char* paths[] = {png.c_str(), nullptr};
    std::vector<kelvane_result> results(2, NewResult());
    EXPECT_EQ(kelvane_identify_paths(base.get(), paths, 2, 1, results.data()), KELVANE_ERROR_ARGUMENT);
    EXPECT_EQ(Outcome(results[0].status, results[0]), "137080078071 slot 1");
    EXPECT_EQ(Outcome(results[1].status, results[1]), invalid);
    EXPECT_EQ(kelvane_identify_paths(nullptr, paths, 1, 1, results.data()), KELVANE_ERROR_ARGUMENT);
    EXPECT_EQ(Outcome(results[0].status, results[0]), invalid);
    EXPECT_EQ(kelvane_identify_paths(base.get(), nullptr, 2, 1, results.data()), KELVANE_ERROR_ARGUMENT);
    EXPECT_EQ(kelvane_identify_paths(base.get(), paths, 1, 1, nullptr), KELVANE_ERROR_ARGUMENT);
    EXPECT_EQ(kelvane_identify_paths(base.get(), paths, 0, 1, nullptr), KELVANE_OK);
    // Unequal sizes: no result is written.
    results.assign(2, NewResult());
    results[1].struct_size = sizeof(kelvane_result) + 8;
    const std::vector<kelvane_result> before = results;
    EXPECT_EQ(kelvane_identify_paths(base.get(), paths, 2, 1, results.data()), KELVANE_ERROR_ARGUMENT);
    EXPECT_EQ(std::memcmp(results.data(), before.data(), sizeof(kelvane_result) * 2), 0);
}

// Results of the 1.0 size, laid one after the other: each written within its
// own size.
TEST(ManyPathsArguments, TakeAnArrayOfSmallerResults)
{
    const BasePtr base = MemoryBase();
    TempDir dir;
    const std::string exe = dir.Write("exe", "MZ");
    const char* paths[] = {exe.c_str(), exe.c_str(), exe.c_str()};
    std::vector<unsigned char> bytes(3 * kResult10 + 16, 0xAA);
    for (std::size_t i = 0; i < 3; ++i)
        std::memcpy(bytes.data() + i * kResult10, &kResult10, sizeof kResult10);
    ASSERT_EQ(kelvane_identify_paths(base.get(), paths, 3, 2, reinterpret_cast<kelvane_result*>(bytes.data())),
              KELVANE_OK);
    for (std::size_t i = 0; i < 3; ++i) {
        char code[16];
        std::memcpy(code, bytes.data() + i * kResult10 + offsetof(kelvane_result, code), sizeof code);
        EXPECT_STREQ(code, "077090000000") << i;
    }
    for (std::size_t i = 3 * kResult10; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], 0xAA) << i;
}

// A base check finds what kelvane-cli --check-base finds, line for line, from
// a file and from memory; a base that can't be read fails as opening it does.
TEST(BaseCheck, FindsWhatTheCliFinds)
{
    TempDir dir;
    std::string text = "137080078071 PNG\nshort\n137080078071 PNG again\n999000000000 never\n";
    for (int i = 0; i < 5005; ++i)
        text += "065066067068 filler " + std::to_string(i) + "\n";
    const std::string file = dir.Write("bad.dat", text);
    const auto run = kelvane::testing::RunCli(kelvane::testing::CliRun{.args = {"--check-base", file}});
    ASSERT_EQ(run.status, 1) << run.err;
    using Findings = std::vector<std::pair<int, std::string>>;
    const auto collect = [](void* user, int line, const char* message, std::size_t size) {
        EXPECT_EQ(message[size], '\0');
        static_cast<Findings*>(user)->emplace_back(line, std::string(message, size));
    };
    Findings fromFile, fromMemory;
    kelvane_error error = KELVANE_ERROR_INIT;
    const int found = kelvane_check_base(file.c_str(), collect, &fromFile, &error);
    EXPECT_EQ(kelvane_check_base_memory(text.data(), text.size(), collect, &fromMemory, &error), found);
    EXPECT_EQ(fromMemory, fromFile);
    std::string printed;
    for (const auto& [line, message] : fromFile)
        printed += file + ":" + std::to_string(line) + ": " + message + "\n";
    EXPECT_EQ(printed, run.out);
    EXPECT_EQ(found, static_cast<int>(fromFile.size()));
    EXPECT_GE(found, 4);
    EXPECT_EQ(kelvane_check_base(file.c_str(), nullptr, nullptr, nullptr), found);

    const std::string clean = dir.Write("clean.dat", kBase.substr(0, kBase.find("\n\n")) + "\n");
    EXPECT_EQ(kelvane_check_base(clean.c_str(), nullptr, nullptr, &error), 0);
    EXPECT_EQ(kelvane_check_base((dir / "missing").c_str(), nullptr, nullptr, &error), -1);
    EXPECT_EQ(Failure(error.status, error.error_number, error.message),
              Failure(KELVANE_ERROR_IO, ENOENT, "File not found"));
    EXPECT_EQ(kelvane_check_base(nullptr, nullptr, nullptr, &error), -1);
    EXPECT_EQ(error.status, KELVANE_ERROR_ARGUMENT);
    EXPECT_EQ(kelvane_check_base_memory(nullptr, 3, nullptr, nullptr, &error), -1);
    EXPECT_EQ(kelvane_check_base_memory(nullptr, 0, nullptr, nullptr, &error), 0);
}

// A program that runs with more rights than its user (here setuid to another
// user) reads none of the user's variables: KELVANE_BASE and XDG_CONFIG_HOME
// can't hand it a base.
TEST(DefaultLookupWithRights, IgnoresTheCallersVariables)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a program setuid to another user needs root";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const std::string evil = dir.Write("evil.dat", "137080078071 evil\n");
    ASSERT_EQ(::chmod(evil.c_str(), 0644), 0);
    fs::create_directories(dir.Path() / "config/kelvane");
    dir.Write("config/kelvane/Types.dat", "137080078071 evil too\n");
    const std::string program = dir / "lookup";
    fs::copy_file(KELVANE_LOOKUP_PROGRAM, program);
    // Owned by root and setuid, run by nobody: AT_SECURE is set.
    ASSERT_EQ(::chmod(program.c_str(), 04755), 0);
    const std::string command = "cd / && KELVANE_BASE='" + evil + "' XDG_CONFIG_HOME='" + (dir / "config") +
                                "' setpriv --reuid=nobody --regid=nogroup --clear-groups '" + program + "'";
    const std::string plain = "KELVANE_BASE='" + evil + "' '" + program + "'";
    const auto output = [](const std::string& shell) {
        std::string out;
        if (FILE* pipe = ::popen(shell.c_str(), "r")) {
            char chunk[512];
            for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
                out.append(chunk, n);
            ::pclose(pipe);
        }
        return out;
    };
    EXPECT_EQ(output(plain), evil + "\n") << "without rights the variable counts";
    const std::string found = output(command);
    EXPECT_EQ(found.find("evil"), std::string::npos) << found;
    EXPECT_FALSE(found.empty());
}

}  // namespace
