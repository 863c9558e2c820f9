/*
 * Follows a file from its first bytes to the line a user reads. ReadHead gathers up to four
 * significant bytes, MakeFileCode writes them as twelve digits, FindType looks those up in a
 * loaded table, and DetermineType does all of it for a path. The head tests use memory, real files
 * and a source that counts its reads; the matching tests load small bases written in place. The
 * last part covers failures: paths that cannot be read, then error numbers put straight into the
 * functions that word them.
 */
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <memory>
#include <string>

#include "determination.h"
#include "temp_dir.h"

namespace kelvane {
namespace {

using namespace std::string_literals;

// Each significant byte becomes three decimal digits, and zero bytes are passed over: 4D 5A 90 00
// 03 gives 077, 090, 144 and 003, joined to 077090144003.
std::string CodeOf(std::string_view bytes)
{
    MemorySource source(bytes);
    return MakeFileCode(ReadHead(source));
}

struct CodeCase {
    const char* name;
    // A std::string, since many samples hold NUL bytes. Their literals need the s suffix; without
    // it the content would end at the first NUL.
    std::string content;
    std::string code;
};
// GoogleTest finds this by argument lookup and prints the case's name in a failure, instead of the
// raw bytes of the struct.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class HeadCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(HeadCodes, InMemory) { EXPECT_EQ(CodeOf(GetParam().content), GetParam().code); }

// The same samples go through the overload that takes a path, so reading from a file and from
// memory cannot drift apart.
TEST_P(HeadCodes, FromAFile)
{
    testing::TempDir dir;
    EXPECT_EQ(MakeFileCode(ReadHead(dir.Write("sample", GetParam().content))), GetParam().code);
}

// Bytes 00 and 20 are skipped wherever they stand, while tab, CR and LF count. Only a to z fold to
// upper case, so "abcd" gives the code of "ABCD" but E0 stays 224. Missing bytes fill up with 000.
// In HeadAcrossReadChunks the "a" is at offset 4095 and the "b" at 4096, with two megabytes of
// blanks before "cd". The literal after \x01 is split because C and D are hex digits and would be
// taken into the escape.
INSTANTIATE_TEST_SUITE_P(
    Content, HeadCodes,
    ::testing::Values(
        CodeCase{"ExecutableHeader", "\x4D\x5A\x90\x00\x03\x00"s, "077090144003"},
        CodeCase{"LowerCaseFolds", "mz\x90\x00\x03\x00"s, "077090144003"},
        CodeCase{"LeadingZerosAndBlanks", "\x00\x00\x20\x50\x4B\x03\x04"s, "080075003004"},
        CodeCase{"ZerosAndBlanksBetween", "P\x00K\x20\x03\x04"s, "080075003004"},
        CodeCase{"TabCrLfAreSignificant", "\x09\x0D\x0A\x41"s, "009013010065"},
        CodeCase{"LowerLetters", "abcd", "065066067068"}, CodeCase{"UpperLetters", "ABCD", "065066067068"},
        CodeCase{"OnlyAsciiFolds", "\xE0\xFF{`", "224255123096"}, CodeCase{"EmptyFile", "", "000000000000"},
        CodeCase{"OneSignificantByte", "A", "065000000000"},
        CodeCase{"ThreeSignificantBytes", "  %!\x00\x00 S"s, "037033083000"},
        CodeCase{"NothingButZerosAndBlanks", std::string(10000, '\0') + std::string(5000, ' '), "000000000000"},
        CodeCase{"HeadAcrossReadChunks", std::string(4095, '\0') + "ab" + std::string(2 * 1024 * 1024, ' ') + "cd",
                 "065066067068"},
        CodeCase{"HeadAfterAMegabyteOfZeros",
                 std::string(3 * 1024 * 1024 + 5, '\0') + "\x01"
                                                          "CD001"s,
                 "001067068048"}),
    [](const auto& info) { return std::string(info.param.name); });

// The short content comes second on purpose: if bytes of "WXYZ" were kept, they would show in the
// last three places of the code for "Q".
TEST(HeadReading, NothingCarriesOverFromAnEarlierCheck)
{
    EXPECT_EQ(CodeOf("WXYZ"), "087088089090");
    EXPECT_EQ(CodeOf("Q"), "081000000000");
}

// Records how many bytes were asked for and how many were handed out.
class CountingSource final : public ByteSource {
public:
    // The reported size is given apart from the bytes, so that a test can make the two disagree in
    // either direction.
    CountingSource(std::string bytes, std::uint64_t reportedSize) : bytes_(std::move(bytes)), size_(reportedSize) {}
    std::uint64_t Size() const override { return size_; }
    std::size_t Read(char* buffer, std::size_t n) override
    {
        ++reads;
        // Counts what was asked for, not what was delivered, so that a request reaching past the
        // wanted bytes shows even when the source has fewer.
        requested += n;
        // Once all bytes are handed out this is 0, which tells the reader that the source has
        // ended.
        const std::size_t count = std::min(n, bytes_.size() - pos_);
        std::copy_n(bytes_.data() + pos_, count, buffer);
        pos_ += count;
        return count;
    }
    int reads = 0;
    std::size_t requested = 0;

private:
    std::string bytes_;
    std::size_t pos_ = 0;
    std::uint64_t size_;
};

// All of the first four bytes are significant, so one request for four must do, although a
// megabyte follows. A larger first read would fail here.
TEST(HeadReading, ASignificantStartIsReadForFourBytesOnly)
{
    CountingSource source(std::string("PK\x03\x04") + std::string(1 << 20, 'x'), (1 << 20) + 4);
    EXPECT_EQ(MakeFileCode(ReadHead(source)), "080075003004");
    EXPECT_EQ(source.reads, 1);
    EXPECT_EQ(source.requested, 4u);
}

// The source holds 102 bytes but reports 2. Reading on would put 090, the code of "Z", in the last
// two places.
TEST(HeadReading, ReadsNoFurtherThanTheReportedSize)
{
    CountingSource source("AB" + std::string(100, 'Z'), 2);
    EXPECT_EQ(MakeFileCode(ReadHead(source)), "065066000000");
    EXPECT_EQ(source.requested, 2u);
}

TEST(HeadReading, ZeroFilledStartIsScannedInChunks)
{
    CountingSource source(std::string(64 * 1024 * 1024, '\0') + "MZ", 64 * 1024 * 1024 + 2);
    EXPECT_EQ(MakeFileCode(ReadHead(source)), "077090000000");
    // Fewer than 80 reads for 64 MiB means more than 0.8 MiB a read on average, so the request has
    // to grow well beyond the first four bytes.
    EXPECT_LT(source.reads, 80);
}

// As /sys attributes do: a size of 4096 for a value of a few bytes.
TEST(HeadReading, SourceEndingBeforeItsSizeEndsThere)
{
    CountingSource source("1\n"s, 4096);
    const Head head = ReadHead(source);
    EXPECT_EQ(MakeFileCode(head), "049010000000");
    // End is the offset at which a read found nothing more, here 2 and not the reported 4096. It
    // stays 0 when the head fills up first, as the cut cases in test_hostile_files.cpp expect.
    EXPECT_EQ(head.End, 2u);
}

class Matching : public ::testing::Test {
protected:
    // Loading replaces what the table held. Tests that load more than once depend on that, as an
    // older slot would otherwise match first.
    void Load(std::string_view base) { LoadTypeBaseFromBytes(*table, base); }
    // No match is returned as "none", so a base used in these tests must not have that as a
    // description.
    std::string Find(std::string_view code)
    {
        const cType* match = FindType(code, *table);
        return match == nullptr ? "none" : std::string(match->Description);
    }
    std::unique_ptr<TypeTable> table = std::make_unique<TypeTable>();
};

// The '?' is at the third place, so 077 and 079 both agree. 077190144003 fails at the fourth
// place, 1 against 0, and 087090144003 at the second, 8 against 7.
TEST_F(Matching, WildcardAgreesWithAnyDigitAtItsPlaceOnly)
{
    Load("07?0???????? MZ or OZ\n");
    EXPECT_EQ(Find("077090144003"), "MZ or OZ");
    EXPECT_EQ(Find("079090000000"), "MZ or OZ");
    EXPECT_EQ(Find("077190144003"), "none");
    EXPECT_EQ(Find("087090144003"), "none");
}

TEST_F(Matching, EarliestSlotWinsEvenOverAMoreSpecificOne)
{
    Load("080075?????? any PK\n080075003004 ZIP\n");
    EXPECT_EQ(Find("080075003004"), "any PK");
}

TEST_F(Matching, LaterSlotsAreReached)
{
    // The last code differs from the signature at place 11, 1 against 0, just before the wildcard.
    Load("111111111111 A\n222222222222 B\n08007500300? ZIP\n");
    EXPECT_EQ(Find("080075003004"), "ZIP");
    EXPECT_EQ(Find("080075003014"), "none");
}

TEST_F(Matching, EveryPlaceCounts)
{
    Load("123456789012 exact\n");
    EXPECT_EQ(Find("123456789012"), "exact");
    for (std::size_t place = 0; place < 12; ++place) {
        std::string code = "123456789012";
        // The digit moves up by one, with 9 going to 0 because the next character after '9' is no
        // digit. Place 1 gives 223456789012, for example.
        code[place] = code[place] == '9' ? '0' : static_cast<char>(code[place] + 1);
        EXPECT_EQ(Find(code), "none") << "place " << place + 1;
    }
}

// Nothing is loaded, so this shows that unused slots do not match, not even for the code of an
// empty file.
TEST_F(Matching, EmptyBaseMatchesNothing)
{
    EXPECT_EQ(Find("000000000000"), "none");
    EXPECT_EQ(Find("077090144003"), "none");
}

TEST_F(Matching, SignaturesOutsideTheCodeAlphabetMatchNothing)
{
    // The first signature has the letters M and Z where a code has 077090. The second has twelve
    // NUL bytes, which are not the digit '0'; both literals need the s suffix to keep them.
    Load("MZ?????????? letters\n"s + "\0\0\0\0\0\0\0\0\0\0\0\0 zeros\n"s);
    EXPECT_EQ(Find("077090144003"), "none");
    EXPECT_EQ(Find("000000000000"), "none");
}

// Codes from files are digits only; any other code is still compared byte for
// byte, a '?' on either side agreeing with whatever stands on the other.
TEST_F(Matching, CodesOutsideTheDigitsCompareByteForByte)
{
    Load("MZ?????????? letters\n077090?????? digits\n");
    EXPECT_EQ(Find("MZ0000000000"), "letters");
    EXPECT_EQ(Find("MZ??????????"), "letters");
    EXPECT_EQ(Find("077090ABCDEF"), "digits");
    EXPECT_EQ(Find("MY0000000000"), "none");
    // Here the '?' is in the code: at place 6 it agrees with the signature's 0.
    EXPECT_EQ(Find("07709?144003"), "digits");
    EXPECT_EQ(Find("0770??ABCDEF"), "digits");
    EXPECT_EQ(Find("?Z0000000000"), "letters");
}

// Every byte value at every place of a signature, against each digit of a
// code: a place agrees when the two are equal or the signature has '?'.
TEST_F(Matching, EveryByteAtEveryPlaceFollowsTheRule)
{
    const std::string base = "123456789012";
    for (std::size_t place = 0; place < base.size(); ++place)
        for (int byte = 0; byte < 256; ++byte) {
            // None of these can stand in a loaded signature: LF ends the line, and CR and 26 are
            // not kept, so the twelve places would not come out as written.
            if (byte == '\n' || byte == '\r' || byte == 26)
                continue;
            std::string signature = base;
            signature[place] = static_cast<char>(byte);
            Load(signature + " hit\n");
            for (char digit = '0'; digit <= '9'; ++digit) {
                std::string code = base;
                code[place] = digit;
                // The byte is compared as a number from 0 to 255, so one above 127, negative as a
                // signed char, cannot pass for a digit.
                const bool agrees = byte == '?' || byte == digit;
                EXPECT_EQ(Find(code), agrees ? "hit" : "none")
                    << "place " << place + 1 << ", byte " << byte << ", digit " << digit;
            }
        }
}

TEST_F(Matching, AllWildcardsMatchEverything)
{
    Load("???????????? anything\n");
    EXPECT_EQ(Find("000000000000"), "anything");
    EXPECT_EQ(Find("255255255255"), "anything");
}

TEST(Result, LineIsCodeBlankDescription)
{
    testing::TempDir dir;
    auto table = std::make_unique<TypeTable>();
    LoadTypeBaseFromBytes(*table, "077090?????? Программа\n");
    // The line shows the file's own code, not the signature with its wildcards. The second file
    // matches no slot and gets the text for an unknown format in place of a description.
    EXPECT_EQ(DetermineType(dir.Write("a.exe", "MZ\x90\x00\x03\x00"s), *table), "077090144003 Программа");
    EXPECT_EQ(DetermineType(dir.Write("b.bin", "PK\x03\x04"), *table), "080075003004 Неизвестный формат");
}

struct ErrorCase {
    const char* name;
    // A function and not a finished path, because the temporary folder exists only once the test
    // runs. A plain function pointer is enough as long as the lambdas capture nothing.
    std::string (*make)(const testing::TempDir&);
    const char* message;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class OpenErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(OpenErrors, RaiseTheirText)
{
    testing::TempDir dir;
    const std::string path = GetParam().make(dir);
    // The table stays empty, since the error has to come from reading the file, before any slot
    // matters.
    const auto table = std::make_unique<TypeTable>();
    try {
        DetermineType(path, *table);
        FAIL() << "no error raised for " << path;
    } catch (const IOError& e) {
        EXPECT_STREQ(e.what(), GetParam().message);
    }
}

// In NulInName the file "a" does exist: a name cut at its NUL would open it and raise no error.
// FileAsFolder uses a regular file as a folder on the way, which reads as not found. The 300
// letters of NameTooLong exceed the usual limit of 255 bytes for one name.
INSTANTIATE_TEST_SUITE_P(
    Paths, OpenErrors,
    ::testing::Values(
        ErrorCase{"Missing", [](const testing::TempDir& d) { return d / "missing"; }, "File not found"},
        ErrorCase{"EmptyName", [](const testing::TempDir&) { return std::string(); }, "File not found"},
        ErrorCase{"FileAsFolder", [](const testing::TempDir& d) { return d.Write("plain", "x") + "/inner"; },
                  "File not found"},
        ErrorCase{"Folder", [](const testing::TempDir& d) { return d.Path().string(); }, "File access denied"},
        ErrorCase{"NameTooLong", [](const testing::TempDir& d) { return d / std::string(300, 'n'); },
                  "Invalid filename"},
        ErrorCase{"NulInName", [](const testing::TempDir& d) { return d.Write("a", "MZ") + "\0b"s; },
                  "Invalid filename"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ErrnoCase {
    int err;
    const char* message;
};

class ErrnoTexts : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoTexts, Map) { EXPECT_EQ(ErrnoMessage(GetParam().err), GetParam().message); }

// Several numbers share one text, and a number without a text of its own is shown as it is: EIO
// becomes "I/O error 5".
INSTANTIATE_TEST_SUITE_P(
    Errors, ErrnoTexts,
    ::testing::Values(ErrnoCase{ENOENT, "File not found"}, ErrnoCase{ENOTDIR, "File not found"},
                      ErrnoCase{ELOOP, "File not found"}, ErrnoCase{EACCES, "File access denied"},
                      ErrnoCase{EPERM, "File access denied"}, ErrnoCase{EISDIR, "File access denied"},
                      ErrnoCase{EMFILE, "Too many open files"}, ErrnoCase{ENFILE, "Too many open files"},
                      ErrnoCase{ENAMETOOLONG, "Invalid filename"}, ErrnoCase{EINVAL, "Invalid filename"},
                      ErrnoCase{EILSEQ, "Invalid filename"}, ErrnoCase{ENOSPC, "Disk full"},
                      ErrnoCase{ENXIO, "I/O error 6"}, ErrnoCase{EIO, "I/O error 5"}));

// kelvane-cli's wording of the same failures: the desktop program's text where
// it says what went wrong, the system's own words where it gives a number or,
// for a link loop, a near case. EINVAL names a fault of the name only when
// naming a file gave it.
struct PreciseCase {
    const char* name;
    int err;
    // Chooses the thrower: true for a failed read, false for a failure met while naming or opening
    // a file.
    bool reading;
    const char* desktop;
    const char* precise;
};
void PrintTo(const PreciseCase& c, std::ostream* os) { *os << c.name; }

class PreciseTexts : public ::testing::TestWithParam<PreciseCase> {};

TEST_P(PreciseTexts, KeepTheDesktopTextWhereItSaysWhatHappened)
{
    const PreciseCase& c = GetParam();
    try {
        c.reading ? ThrowReadErrno(c.err) : ThrowErrno(c.err);
    } catch (const IOError& e) {
        EXPECT_STREQ(e.what(), c.desktop);
        EXPECT_EQ(e.Precise(), c.precise);
        EXPECT_EQ(e.Errno(), c.err);
        // PreciseErrnoMessage gets the number alone and cannot know that a read failed. For EINVAL
        // that matters: "Invalid filename" from a name, but "Invalid argument" from a read.
        if (!c.reading) {
            EXPECT_EQ(PreciseErrnoMessage(c.err), c.precise);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Errors, PreciseTexts,
    ::testing::Values(PreciseCase{"Missing", ENOENT, false, "File not found", "File not found"},
                      PreciseCase{"Refused", EACCES, false, "File access denied", "File access denied"},
                      PreciseCase{"TooMany", EMFILE, false, "Too many open files", "Too many open files"},
                      PreciseCase{"Full", ENOSPC, false, "Disk full", "Disk full"},
                      PreciseCase{"NameWithANul", EINVAL, false, "Invalid filename", "Invalid filename"},
                      PreciseCase{"LinkLoop", ELOOP, false, "File not found", "Too many levels of symbolic links"},
                      PreciseCase{"ThroughAFile", ENOTDIR, false, "File not found", "Not a directory"},
                      PreciseCase{"NoDevice", ENXIO, false, "I/O error 6", "No such device or address"},
                      PreciseCase{"NoDriver", ENODEV, false, "I/O error 19", "No such device"},
                      PreciseCase{"FailingDisk", EIO, true, "I/O error 5", "Input/output error"},
                      PreciseCase{"ReadRefused", EINVAL, true, "I/O error 22", "Invalid argument"}),
    [](const auto& info) { return std::string(info.param.name); });

#ifdef _WIN32
// Windows' error codes, worded as the errno numbers of the same failures: the
// texts a user reads are those of the POSIX build.
struct WindowsCase {
    const char* name;
    unsigned long code;  // GetLastError
    const char* desktop;
    const char* precise;
};
void PrintTo(const WindowsCase& c, std::ostream* os) { *os << c.name; }

class WindowsTexts : public ::testing::TestWithParam<WindowsCase> {};

TEST_P(WindowsTexts, AreThoseOfTheSameErrno)
{
    try {
        ThrowWindowsError(GetParam().code);
    } catch (const IOError& e) {
        EXPECT_STREQ(e.what(), GetParam().desktop);
        EXPECT_EQ(e.Precise(), GetParam().precise);
    }
}

// Codes with an errno counterpart take over its number and texts: ERROR_CRC reads as EIO, so "I/O
// error 5". ERROR_NOT_DOS_DISK has none and keeps its own number, 26, in both texts.
INSTANTIATE_TEST_SUITE_P(
    Codes, WindowsTexts,
    ::testing::Values(WindowsCase{"FileNotFound", ERROR_FILE_NOT_FOUND, "File not found", "File not found"},
                      WindowsCase{"PathNotFound", ERROR_PATH_NOT_FOUND, "File not found", "File not found"},
                      WindowsCase{"NoSuchDrive", ERROR_INVALID_DRIVE, "File not found", "File not found"},
                      WindowsCase{"AccessDenied", ERROR_ACCESS_DENIED, "File access denied", "File access denied"},
                      WindowsCase{"Sharing", ERROR_SHARING_VIOLATION, "File access denied", "File access denied"},
                      WindowsCase{"TooMany", ERROR_TOO_MANY_OPEN_FILES, "Too many open files", "Too many open files"},
                      WindowsCase{"BadName", ERROR_INVALID_NAME, "Invalid filename", "Invalid filename"},
                      WindowsCase{"TooLong", ERROR_FILENAME_EXCED_RANGE, "Invalid filename", "Invalid filename"},
                      WindowsCase{"DiskFull", ERROR_DISK_FULL, "Disk full", "Disk full"},
                      WindowsCase{"Crc", ERROR_CRC, "I/O error 5", "Input/output error"},
                      WindowsCase{"LinkLoop", ERROR_CANT_RESOLVE_FILENAME, "File not found",
                                  "Too many levels of symbolic links"},
                      WindowsCase{"Unlisted", ERROR_NOT_DOS_DISK, "I/O error 26", "I/O error 26"}),
    [](const auto& info) { return std::string(info.param.name); });
#else
// Numbers that Windows' C library does not have.
INSTANTIATE_TEST_SUITE_P(LinuxErrors, PreciseTexts,
                         ::testing::Values(PreciseCase{"NoMedium", ENOMEDIUM, false, "I/O error 123",
                                                       "No medium found"},
                                           PreciseCase{"Unlisted", EXFULL, true, "I/O error 54", "I/O error 54"}),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

}  // namespace
}  // namespace kelvane
