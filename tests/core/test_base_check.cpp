/*
 * Runs CheckTypeBase over bases held in memory or made while they are read, and compares the
 * problems it reports, as line numbers and messages in order, with an exact list. The table of
 * cases goes through twice, once straight from memory and once in reads of limited size, so that
 * the result can't depend on where a read ends. Further tests cover the limits on entries, line
 * length and total bytes, and a source that fails midway. The message texts are spelled out here
 * on purpose: a change of wording in the checker must be made here too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base_check.h"
#include "file_access.h"
#include "type_base.h"

namespace kelvane {
namespace {

using Problems = std::vector<std::pair<int, std::string>>;

Problems Check(ByteSource& source)
{
    Problems found;
    const int count = CheckTypeBase(source, [&found](const BaseProblem& p) { found.emplace_back(p.Line, p.Message); });
    // The returned count must agree with the number of callbacks. A mismatch fails the test but
    // still returns the list, so the caller's comparison is shown as well.
    EXPECT_EQ(count, static_cast<int>(found.size()));
    return found;
}

// For bases written out as text. The source lives only for this call, which is enough because the
// problems found hold their own strings.
Problems Check(std::string_view bytes)
{
    MemorySource source(bytes);
    return Check(source);
}

// Fourteen characters are the twelve of the signature, a separator and at least one of
// description, as in "137080078071 P".
const std::string kNoEntry3 = "no entry: a line of 3 characters (an entry needs 14 or more)";
const std::string kNoEntry13 = "no entry: a line of 13 characters (an entry needs 14 or more)";

std::string NotDigits(std::string_view signature)
{
    return "signature \"" + std::string(signature) + "\" is not twelve characters of digits and '?'";
}
std::string Above(int group, std::string_view text)
{
    return "group " + std::to_string(group) + " \"" + std::string(text) + "\" never occurs: a value above 255";
}
// The codes meant are 97 to 122. A group with a wildcard is reported only when all its values lie
// there: "11?" is 110 to 119 and is, "12?" also covers 123 to 129 and is not.
std::string Lower(int group, std::string_view text)
{
    return "group " + std::to_string(group) + " \"" + std::string(text) +
           "\" never occurs: the code of a lower-case letter, which is folded to upper case";
}
// Takes no text, unlike its neighbours, because only the literal "032" is reported; "0?2" can
// stand for other values too.
std::string Blank(int group)
{
    return "group " + std::to_string(group) + " \"032\" never occurs: the code of a blank, which is skipped";
}
// other is the next group that is not "000". In "065066000067" the zero group is 3 and the other
// is 4.
std::string ZeroBefore(int zero, int other, std::string_view otherText)
{
    return "group " + std::to_string(zero) + " \"000\" stands before group " + std::to_string(other) + " \"" +
           std::string(otherText) +
           "\", which is not \"000\": zero groups only fill the end of a file with fewer than four significant bytes";
}
const std::string kPlaceholder =
    "the description still holds the placeholder \"<describe the format>\": the format is not described yet";
// What a Ctrl-Z end mark leaves unread.
std::string Unread(int lines)
{
    // The count starts with the marked line and ends with the last line that holds anything: a
    // mark before "abc", then "xyz", then an empty line gives 2. Empty lines in between do count.
    return "a Ctrl-Z at the start of this line ends the base: " + std::to_string(lines) +
           (lines == 1 ? " line from here on is never read" : " lines from here on are never read");
}
const std::string kMarkInALine = "a Ctrl-Z ends the text of this line: the rest of the line is never read";
// The number is written out, so this text must follow MaxLineBytes if that changes.
const std::string kCut =
    "a line of more than 65536 bytes: the description is cut there, and the rest of the line is not read";
// 327680000 is 5000 times 65536, as many bytes as a full base of longest lines holds without their
// line breaks.
const std::string kPast = "the base goes on past 327680000 bytes: the rest is never read";
// line is the earliest entry that covers the later one. For that, each of its twelve places must
// be '?' or the same character as in the later entry.
std::string ShadowedBy(int line)
{
    return "shadowed by line " + std::to_string(line) + ", which matches every code this entry matches";
}

struct CheckCase {
    const char* name;
    std::string bytes;
    // In the order reported: by line, and within a line as the checker finds them, groups from
    // left to right and shadowing last.
    Problems expected;
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// Hands out at most 64 KiB a read, as a pipe does: a line of the longest
// length read then ends just where a read does.
class PipeSource final : public ByteSource {
public:
    explicit PipeSource(std::string_view bytes) : inner_(bytes) {}
    // Zero, though there are bytes to come: the checker has to read on until a read gives nothing.
    std::uint64_t Size() const override { return 0; }
    std::size_t Read(char* buffer, std::size_t n) override
    {
        // A short read here doesn't mean the end, so a reader that takes it for one loses the rest
        // of the base.
        return inner_.Read(buffer, std::min<std::size_t>(n, 64 * 1024));
    }

private:
    MemorySource inner_;
};

class BaseCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(BaseCheck, Reports) { EXPECT_EQ(Check(GetParam().bytes), GetParam().expected); }

// Uses the same expected lists as Reports, so a new case in the table is tested both ways.
TEST_P(BaseCheck, ReportsTheSameFromAPipe)
{
    PipeSource source(GetParam().bytes);
    EXPECT_EQ(Check(source), GetParam().expected);
}

// A line of exactly the length read, after its signature and separator.
const std::string kLongestLine = "137080078071 " + std::string(MaxLineBytes - 13, 'x');

// Some literals are split after \x1a because a hex escape takes in every hex digit that follows:
// "\x1a" and "abc" in one literal would be a single escape. A group is reported only if none of
// its values can occur, so "26?" is and "25?", which includes 250 to 255, is not. Carriage returns
// don't count towards a line's length: "1370800780\r712\r" has 13 characters. A malformed
// signature is reported but shadows no later entry.
INSTANTIATE_TEST_SUITE_P(
    Lines, BaseCheck,
    ::testing::Values(
        CheckCase{"CleanBaseWithEmptyLines", "137080078071 PNG\n\n080075003004 ZIP\r\n\r\n077090?????? EXE", {}},
        CheckCase{"ShortLinesCountedByLf",
                  "abc\n\n137080078071 PNG\n1370800780712\n",
                  {{1, kNoEntry3}, {4, kNoEntry13}}},
        CheckCase{"FourteenCharactersIsAnEntry", "137080078071 P\n", {}},
        CheckCase{"CrTakesNoPlace", "1370800780\r712\r\n", {{1, kNoEntry13}}},
        CheckCase{"CtrlZCutsALine",
                  "137080078071 PNG\n0800750\x1a"
                  "03004 ZIP\n",
                  {{2, kMarkInALine}, {2, "no entry: a line of 7 characters (an entry needs 14 or more)"}}},
        CheckCase{"CtrlZInTheMiddleOfAnEntry", "065066067068 cut\x1a rest\n", {{1, kMarkInALine}}},
        CheckCase{"CtrlZAtTheStartOfTheFirstLine",
                  "\x1a"
                  "065066067068 lost\n065066067068 cut\x1a rest\n",
                  {{1, kMarkInALine}, {2, kMarkInALine}}},
        CheckCase{"CtrlZBeforeTheLineBreakLosesNothing", "065066067068 end\x1a\r\n\x1a\x1a\n", {}},
        CheckCase{"CtrlZBeforeCarriageReturnsLosesNothing", "065066067068 end\x1a\r\r\n065066067069 last\x1a\r", {}},
        CheckCase{"CtrlZStartingALineEndsTheFile",
                  "137080078071 PNG\n\x1a"
                  "abc\nxyz\n\n",
                  {{2, Unread(2)}}},
        CheckCase{"CtrlZEndMarkWithLinesAfterIt", "137080078071 PNG\n\x1a\n\n080075003004 ZIP\r\n", {{2, Unread(3)}}},
        CheckCase{"CtrlZEndMarkThatEndsTheFileLosesNothing", "137080078071 PNG\r\n\x1a\r\n\x1a", {}},
        CheckCase{"CtrlZOnTheFirstLineEndsNothing", "\x1a\n137080078071 PNG\n", {}},
        CheckCase{"ByteOrderMarkSkipped",
                  "\xEF\xBB\xBF"
                  "137080078071 PNG\n",
                  {}},
        CheckCase{"SignatureCharacters",
                  "13708007807A X\n137 80078071 X\n0800750030o4 X\n13708007807\t X\n",
                  {{1, NotDigits("13708007807A")},
                   {2, NotDigits("137 80078071")},
                   {3, NotDigits("0800750030o4")},
                   {4, NotDigits("13708007807\t")}}},
        CheckCase{"ValuesAbove255",
                  "256000000000 X\n0653??000000 X\n06526?000000 X\n06525?000000 X\n0652??000000 X\n",
                  {{1, Above(1, "256")}, {2, Above(2, "3??")}, {3, Above(2, "26?")}}},
        CheckCase{"LowerCaseLetters",
                  "097000000000 X\n065122000000 X\n06510?000000 X\n06511?000000 X\n065096000000 X\n065123000000 X\n"
                  "06512?000000 X\n06509?000000 X\n",
                  {{1, Lower(1, "097")}, {2, Lower(2, "122")}, {3, Lower(2, "10?")}, {4, Lower(2, "11?")}}},
        CheckCase{"Blank", "065032000000 X\n06503?000000 X\n0650?2000000 X\n", {{1, Blank(2)}}},
        CheckCase{"EveryImpossibleGroupOfALine",
                  "256097032300 X\n",
                  {{1, Above(1, "256")}, {1, Lower(2, "097")}, {1, Blank(3)}, {1, Above(4, "300")}}},
        CheckCase{"ZeroGroupsOnlyAtTheEnd",
                  "000065000000 X\n065000066000 X\n000000000000 X\n065000000000 X\n00?065000000 X\n"
                  "000?0?000000 X\n065000?00000 X\n065066000067 X\n",
                  {{1, ZeroBefore(1, 2, "065")}, {2, ZeroBefore(2, 3, "066")}, {8, ZeroBefore(3, 4, "067")}}},
        CheckCase{"DuplicateIsShadowed", "137080078071 PNG\n137080078071 PNG again\n", {{2, ShadowedBy(1)}}},
        CheckCase{"WildcardShadowsTheExact",
                  "137080?????? P\n080075003004 Z\n137080078071 PNG\n",
                  {{3, ShadowedBy(1)}}},
        CheckCase{"ExactBeforeWildcardIsFine", "137080078071 PNG\n137080?????? P\n", {}},
        CheckCase{"ShadowNeedsEveryPlace",
                  "1?7080078071 A\n?37080078071 B\n13?080078071 C\n137080078071 D\n",
                  {{4, ShadowedBy(1)}}},
        CheckCase{"LaterWildcardIsNotShadowedByADigit", "137080078071 A\n13708007807? B\n", {}},
        CheckCase{"MalformedEntryShadowsNothing", "13708007807A A\n13708007807? B\n", {{1, NotDigits("13708007807A")}}},
        CheckCase{"PlaceholderOfAProposedLine",
                  "137080078071 <describe the format> (.ext; type/subtype)\n"
                  "065066067068 Text <describe the format>\n"
                  "070079079033 describe the format (.ext; type/subtype)\n"
                  "080075003004<describe the format>\n",
                  {{1, kPlaceholder}, {2, kPlaceholder}}},
        CheckCase{"LineOfTheLengthReadIsNotCut", kLongestLine + "\n080075003004 ZIP\n", {}},
        CheckCase{"LineOfTheLengthReadBeforeCrLfIsNotCut", kLongestLine + "\r\n080075003004 ZIP\r\n", {}},
        CheckCase{"CtrlZEarlyInAnOverlongLineIsNoCut",
                  "137080078071 AB\x1a" + std::string(70'000, 'x') + "\n080075003004 ZIP\n",
                  {{1, kMarkInALine}}},
        CheckCase{"ProblemsOfOneLineInOrder",
                  "256?????????  first\n256000000000 second\n",
                  {{1, Above(1, "256")}, {2, Above(1, "256")}, {2, ShadowedBy(1)}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Signatures that are valid, distinct and shadow nothing: pairs of byte values
// other than 0, blank and a-z.
std::string DistinctEntries(int count)
{
    std::vector<int> values;
    // Leaves 255 - 1 - 26 = 228 values. Zero is left out because a "000" group before the fixed
    // "065" would be reported.
    for (int v = 1; v <= 255; ++v)
        if (v != ' ' && (v < 'a' || v > 'z'))
            values.push_back(v);
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        char line[32];
        // The quotient picks the first group and the remainder the second, so no pair comes twice
        // up to 228 * 228 = 51984 entries, far more than the 5000 of a full base. Each line has 14
        // characters, the shortest that is an entry.
        std::snprintf(line, sizeof line, "%03d%03d065065 E\n", values[static_cast<std::size_t>(i) / values.size()],
                      values[static_cast<std::size_t>(i) % values.size()]);
        bytes += line;
    }
    return bytes;
}

// Reaching the limit is no problem in itself; only a line left over after it is.
TEST(BaseCheckLimit, FullBaseIsClean) { EXPECT_EQ(Check(DistinctEntries(MaxTypes)), Problems{}); }

TEST(BaseCheckLimit, FirstLineAfterTheLastEntryIsReportedOnce)
{
    // The two empty lines take numbers MaxTypes + 1 and + 2 and are passed over, so the report
    // falls on the third. "abc" would be a problem of its own if reading went on.
    const std::string bytes = DistinctEntries(MaxTypes) + "\n\n137080078071 never read\nabc\n";
    const Problems expected = {
        {MaxTypes + 3, "the base is full with 5000 entries: this line and the rest of the file are never read"}};
    EXPECT_EQ(Check(bytes), expected);
}

TEST(BaseCheckLimit, ShortLinesDoNotCountAsEntries)
{
    const std::string bytes = "abc\n" + DistinctEntries(MaxTypes);
    EXPECT_EQ(Check(bytes), (Problems{{1, kNoEntry3}}));
}

// A line longer than the loader reads is an entry with its description cut;
// one that is no entry loses its rest all the same, the last line too.
TEST(BaseCheckLimit, OverlongLineIsReportedAsCut)
{
    const std::string bytes = "137080078071 " + std::string(MaxLineBytes, 'x') + "\n080075003004 ZIP\n";
    EXPECT_EQ(Check(bytes), (Problems{{1, kCut}}));
    const std::string breaks = "137080078071 PNG\n" + std::string(MaxLineBytes + 10, '\r') + "abc";
    EXPECT_EQ(Check(breaks), (Problems{{2, "a line of more than 65536 bytes: the rest of the line is not read"}}));
}

// A base made as it is read: head, then pattern again and again, for ever or
// up to size bytes, with a hole (zeros passed over by SkipHole) from holeFrom
// to holeTo.
class MadeBase final : public ByteSource {
public:
    // By default holeFrom equals holeTo, so no position lies in a hole. A hole should start no
    // earlier than the end of head and end no later than size.
    MadeBase(std::string head, std::string pattern, std::uint64_t size = UnknownSize, std::uint64_t holeFrom = 0,
             std::uint64_t holeTo = 0)
        : head_(std::move(head)), pattern_(std::move(pattern)), size_(size), holeFrom_(holeFrom), holeTo_(holeTo)
    {
    }
    // Gives no hint of the real length, so the checker's own limit has to end the reading.
    std::uint64_t Size() const override { return 0; }
    std::size_t Read(char* buffer, std::size_t n) override
    {
        std::size_t given = 0;
        // Each pass copies one run from head, hole or pattern, and passes go on until the buffer
        // is full or the base ends. A short read therefore means the end here.
        while (given < n && pos_ < size_) {
            std::size_t count = 1;
            if (pos_ < head_.size()) {
                buffer[given] = head_[pos_];
            } else if (pos_ >= holeFrom_ && pos_ < holeTo_) {
                // Read can give the hole as plain zeros too, so the bytes are the same for a
                // reader that doesn't call SkipHole.
                count = static_cast<std::size_t>(std::min<std::uint64_t>(n - given, holeTo_ - pos_));
                std::fill_n(buffer + given, count, '\0');
            } else {
                // The place in the pattern is worked out from pos_ alone, so it is right after any
                // read size or skipped hole. pattern must not be empty, as its size is the
                // divisor.
                const std::size_t at = (pos_ - head_.size()) % pattern_.size();
                count = std::min(n - given, pattern_.size() - at);
                // A run must stop where the hole begins, or pattern bytes would be written over
                // its zeros.
                if (pos_ < holeFrom_)
                    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, holeFrom_ - pos_));
                count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - pos_));
                std::copy_n(pattern_.data() + at, count, buffer + given);
            }
            given += count;
            pos_ += count;
        }
        return given;
    }
    std::uint64_t SkipHole() override
    {
        // Zero tells the caller that nothing was skipped and the position has not moved.
        if (pos_ < holeFrom_ || pos_ >= holeTo_)
            return 0;
        // Taken before pos_ moves. From the middle of a hole, only the zeros still ahead are
        // counted.
        const std::uint64_t skipped = holeTo_ - pos_;
        pos_ = holeTo_;
        return skipped;
    }

private:
    std::string head_, pattern_;
    std::uint64_t size_, holeFrom_, holeTo_;
    // Shared by Read and SkipHole, so a read after a skip goes on right behind the hole.
    std::uint64_t pos_ = 0;
};

// Lines of 1000 bytes that hold nothing but line breaks, which the check
// passes over: line 1 an entry, then as many such lines as wanted.
const std::string kEntryOf1000 = "137080078071 PNG" + std::string(983, '\r') + "\n";
// 999 carriage returns and the line feed make 1000 bytes, as 16 + 983 + 1 do for the entry above.
// The round length lets a test put the limit exactly between two lines.
const std::string kEmptyOf1000 = std::string(999, '\r') + "\n";

// Where reading stops at the limit: in the line the limit cuts, not after it.
TEST(BaseCheckLimit, BaseLongerThanIsReadIsReportedWhereReadingStops)
{
    const std::string xs(4096, 'x');
    MadeBase endless("137080078071 ", xs);
    EXPECT_EQ(Check(endless), (Problems{{1, kCut}, {1, kPast}}));
    MadeBase secondLineEndless("137080078071 PNG\n080075003004 ", xs);
    EXPECT_EQ(Check(secondLineEndless), (Problems{{2, kCut}, {2, kPast}}));
    // The limit between two lines: the rest begins with the next one.
    MadeBase lines(kEntryOf1000, kEmptyOf1000, MaxBaseBytes + 20);
    EXPECT_EQ(Check(lines), (Problems{{static_cast<int>(MaxBaseBytes / 1000 + 1), kPast}}));
}

// A base of exactly the bytes that are read has nothing left over.
TEST(BaseCheckLimit, BaseOfExactlyTheLimitIsWhole)
{
    // The last line feed is also the last byte allowed. The checker must find out that nothing
    // follows before it reports a base as too long.
    MadeBase exact(kEntryOf1000, kEmptyOf1000, MaxBaseBytes);
    EXPECT_EQ(Check(exact), Problems{});
}

// A sparse base: an entry whose line runs into a hole that reaches past the
// limit, and another entry after it, which is never read.
TEST(BaseCheckLimit, SparseBaseThatGoesOnPastTheLimit)
{
    const std::string head = "137080078071 PNG\n080075003004 ZIP";
    MadeBase sparse(head, "\n080075003004 ZIP\n", 400'000'000, head.size(), 400'000'000 - 20);
    EXPECT_EQ(Check(sparse), (Problems{{2, kCut}, {2, kPast}}));
}

// Fails with EIO after handing out its first bytes.
class FailingSource final : public ByteSource {
public:
    explicit FailingSource(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return 0; }
    std::size_t Read(char* buffer, std::size_t n) override
    {
        // The source never returns 0, so the checker sees no regular end, only the error.
        if (bytes_.empty())
            ThrowErrno(5);
        const std::size_t count = std::min(n, bytes_.size());
        std::copy_n(bytes_.data(), count, buffer);
        // Moves the view past what was given; once it is empty, the next read throws.
        bytes_.remove_prefix(count);
        return count;
    }

private:
    std::string_view bytes_;
};

TEST(BaseCheckFailure, ReportsTheLinesReadThenRaises)
{
    FailingSource source("abc\n137080078071 PNG\n");
    Problems found;
    // Calls CheckTypeBase directly because the exception leaves no count for Check to compare.
    // found is declared outside the call, so it keeps what was reported before the throw.
    EXPECT_THROW(CheckTypeBase(source, [&found](const BaseProblem& p) { found.emplace_back(p.Line, p.Message); }),
                 IOError);
    // The short first line must already have been reported when the read fails, not held back
    // until the end of the base.
    EXPECT_EQ(found, (Problems{{1, kNoEntry3}}));
}

}  // namespace
}  // namespace kelvane
