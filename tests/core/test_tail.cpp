/*
 * Checks how ReadTail takes a MIME type and a list of extensions from the parenthesised group that
 * ends a description. A table of descriptions drives one parameterised test, which compares both
 * fields with the expected ones. Extensions come back without their leading dot, and a malformed
 * group leaves both fields empty. The last test loads the base at KELVANE_SHIPPED_BASE and puts
 * its entries through the same reader.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tail.h"
#include "text.h"
#include "type_base.h"

namespace kelvane {
namespace {

struct TailCase {
    const char* name;
    std::string description;
    std::string mime;
    std::vector<std::string> extensions;
};
// GoogleTest finds this by argument-dependent lookup, so a failure shows the case name instead of
// a dump of the struct.
void PrintTo(const TailCase& c, std::ostream* os) { *os << c.name; }

class Tails : public ::testing::TestWithParam<TailCase> {};

TEST_P(Tails, AreReadWholeOrNotAtAll)
{
    const Tail tail = ReadTail(GetParam().description);
    EXPECT_EQ(tail.mime, GetParam().mime);
    EXPECT_EQ(tail.extensions, GetParam().extensions);
}

// One bad part discards the good one too: "G (.g; )" has a usable extension but an empty type, so
// neither field is filled. The no-extension words satisfy the extension part without adding an
// item.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, Tails,
    ::testing::Values(
        TailCase{"ExtensionsAndType", "PNG (.png, .apng; image/png)", "image/png", {"png", "apng"}},
        TailCase{"TypeAlone", "GIF (image/gif)", "image/gif", {}},
        TailCase{"ExtensionAlone", "Text (.txt)", "", {"txt"}},
        TailCase{"BlanksAfterTheTail", "Text (.txt)  \t ", "", {"txt"}},
        TailCase{"BlanksInsideTheParts", "X ( .a ,  .b ;  x/y  )", "x/y", {"a", "b"}},
        TailCase{"LastGroupIsTheTail", "Foo (v2) data (.foo; application/x-foo)", "application/x-foo", {"foo"}},
        TailCase{"NoExtensionWords", "Terminfo (без расширения; application/x-terminfo)", "application/x-terminfo", {}},
        TailCase{"NoExtensionWordsAmongExtensions", "N (.n, без расширения; t/n)", "t/n", {"n"}},
        TailCase{"DotWithinAnExtension",
                 "Mac (.DS_Store; application/x-apple-ds-store)",
                 "application/x-apple-ds-store",
                 {"DS_Store"}},
        TailCase{"NoTailAtAll", "Архив ZIP", "", {}},
        TailCase{"GroupNotAtTheEnd", "PNG (.png; image/png) picture", "", {}},
        TailCase{"EmptyType", "G (.g; )", "", {}}, TailCase{"EmptyExtensions", "G (; g/g)", "", {}},
        TailCase{"EmptyGroup", "G ()", "", {}}, TailCase{"NestedGroup", "X (x (.f; t/f))", "", {}},
        TailCase{"UnopenedGroup", "X .f; t/f)", "", {}},
        TailCase{"GroupClosedBeforeTheLastParenthesis", "X (x) .f; t/f)", "", {}},
        TailCase{"ThreeParts", "X (.a; b/c; d/e)", "", {}}, TailCase{"DotAlone", "Odd (.; application/x-odd)", "", {}},
        TailCase{"TypeWithABadFirstCharacter", "X (.x; +bad/type)", "", {}},
        TailCase{"TypeWithoutASubtype", "X (.x; image/)", "", {}},
        TailCase{"BackslashInAnExtension", "A (.a\\b; a/b)", "", {}},
        TailCase{"BlankInAnExtension", "A (.a b; a/b)", "", {}},
        TailCase{"QuoteInAnExtension", "A (.a\"; a/b)", "", {}}, TailCase{"WordThatIsNeither", "Текст (ASCII)", "", {}},
        TailCase{"NoDotBeforeAnExtension", "A (png, .apng; image/png)", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every entry of the shipped base that ends in a group gives its type or its
// extensions, so no entry's tail is lost to a slip of the reading.
TEST(ShippedBase, EveryTailIsRead)
{
    TypeTable table;
    ASSERT_TRUE(LoadTypeBase(table, KELVANE_SHIPPED_BASE));
    // An empty table would skip the loop and pass without checking anything.
    ASSERT_GT(table.Count(), 0);
    // Entry numbers run from 1 to Count() inclusive.
    for (int number = 1; number <= table.Count(); ++number) {
        // Converted first, because the cases above give ReadTail its Russian words in UTF-8.
        const std::string description = DescriptionToUtf8(table.Slot(number).Description);
        const Tail tail = ReadTail(description);
        EXPECT_FALSE(tail.mime.empty()) << "line " << table.LineOf(number) << ": " << description;
    }
}

}  // namespace
}  // namespace kelvane
