// The -f list splitter on its own: a list's bytes, read in pieces cut
// anywhere, give the same names, empty ones skipped, a name longer than
// MaxName cut and marked, and nothing after the sink says stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "list_splitter.h"

namespace kelvane::cli {
namespace {

constexpr std::size_t kMax = ListSplitter::MaxName;

// A name as the splitter gave it: its bytes, with "..." after a cut one.
std::vector<std::string> Split(const std::vector<std::string>& reads, char separator, std::size_t stopAfter = ~0u)
{
    std::vector<std::string> names;
    // The bytes are copied into a string of the test's own, so names stays valid whatever becomes
    // of the read they came from. The name that reaches stopAfter is added before false is
    // returned, so it is part of the result.
    const ListNameVisitor visit = [&](const ListName& name) {
        names.push_back(std::string(name.bytes) + (name.cut ? "..." : ""));
        return names.size() < stopAfter;
    };
    ListSplitter splitter(separator);
    for (const std::string& read : reads)
        if (!splitter.Feed(read, visit))
            return names;
    // End hands over a last name that no separator closed. It is not called once a Feed has
    // returned false, as the sink has then asked for no more.
    splitter.End(visit);
    return names;
}

struct SplitCase {
    const char* name;
    // Each string is one Feed call, so the borders between them are the cuts under test.
    std::vector<std::string> reads;
    char separator;
    std::vector<std::string> names;
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class ListSplits : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ListSplits, GiveTheNamesOfTheList)
{
    EXPECT_EQ(Split(GetParam().reads, GetParam().separator), GetParam().names);
}

// Exactly the longest name that is kept whole; one more byte makes it a cut one.
const std::string kLong(kMax, 'n');

// With the reads "ab", "c\nd" and "e", the first name is joined over two reads and "de" comes out
// at the end. After a cut, the surplus "xyz" is dropped up to the separator and "b" starts afresh,
// also when the surplus is itself spread over reads.
INSTANTIATE_TEST_SUITE_P(
    Lists, ListSplits,
    ::testing::Values(
        SplitCase{"OneReadOfLines", {"a\nb\n"}, '\n', {"a", "b"}},
        SplitCase{"LastNameWithoutALineEnd", {"a\nb"}, '\n', {"a", "b"}},
        SplitCase{"EmptyNamesAreSkipped", {"\n\na\n\n\nb\n\n"}, '\n', {"a", "b"}}, SplitCase{"EmptyList", {}, '\n', {}},
        SplitCase{"NameAcrossReads", {"ab", "c\nd", "e"}, '\n', {"abc", "de"}},
        SplitCase{"LineEndAloneInARead", {"ab", "\n", "c"}, '\n', {"ab", "c"}},
        SplitCase{"ReadsOfOneByte", {"a", "b", "\n", "\n", "c"}, '\n', {"ab", "c"}},
        SplitCase{"CarriageReturnIsPartOfTheName", {"a\r\n"}, '\n', {"a\r"}},
        SplitCase{"NulSeparatedKeepsLineEnds", {std::string("a\nb\0c", 5)}, '\0', {"a\nb", "c"}},
        SplitCase{"NulAcrossReads", {"ab", std::string("\0", 1), "c"}, '\0', {"ab", "c"}},
        SplitCase{"LongestNameIsWhole", {kLong + "\nb"}, '\n', {kLong, "b"}},
        SplitCase{"LongestNameAcrossReadsIsWhole", {kLong.substr(0, 7), kLong.substr(7) + "\n"}, '\n', {kLong}},
        SplitCase{"LongerNameIsCut", {kLong + "xyz\nb"}, '\n', {kLong + "...", "b"}},
        SplitCase{"LongerNameAcrossReadsIsCut",
                  {kLong.substr(0, 7), kLong.substr(7), "x", "yz\nb"},
                  '\n',
                  {kLong + "...", "b"}},
        SplitCase{"LongerLastNameIsCut", {kLong, "x"}, '\n', {kLong + "..."}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ListSplitter, StopsWhenTheSinkDoes)
{
    // "c" lies in the same read as "b", yet must not come out.
    EXPECT_EQ(Split({"a\nb\nc\n", "d\n"}, '\n', 2), (std::vector<std::string>{"a", "b"}));
    // Here the stop comes in the second read, on a name begun in the first; the third is never
    // fed.
    EXPECT_EQ(Split({"a", "b\nc", "\nd"}, '\n', 1), (std::vector<std::string>{"ab"}));
}

}  // namespace
}  // namespace kelvane::cli
