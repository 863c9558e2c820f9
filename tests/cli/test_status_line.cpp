// The status line's text for the counts and the folder in a terminal's cells:
// whole where it fits, the folder cut at a character with an ellipsis, left out
// where not one cell of it fits, the counts cut where they don't fit alone.
// Where the system has no UTF-8 locale, each ideograph counts two all the same.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "status_line.h"

namespace kelvane::cli {
namespace {

constexpr const char* kCounts = "7 files checked, 3 files/s";

struct LineCase {
    const char* name;
    std::string folder;
    std::size_t room;
    std::string line;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class StatusLineText : public ::testing::TestWithParam<LineCase> {
protected:
    // Measured as the ticker measures it, on a thread readied for it.
    void SetUp() override { MeasureOnThisThread(); }
};

TEST_P(StatusLineText, FitsItsCells)
{
    EXPECT_EQ(StatusLine(kCounts, GetParam().folder, GetParam().room), GetParam().line);
}

// The counts take 26 cells, ", in " 5 more.
INSTANTIATE_TEST_SUITE_P(
    Cells, StatusLineText,
    ::testing::Values(LineCase{"FitsExactly", "tree/", 36, "7 files checked, 3 files/s, in tree/"},
                      LineCase{"OneCellShort", "tree/ab", 37, "7 files checked, 3 files/s, in tree/\u2026"},
                      LineCase{"OneCellOfTheFolder", "tree/", 33, "7 files checked, 3 files/s, in t\u2026"},
                      LineCase{"NoCellForTheFolder", "tree/", 32, kCounts},
                      LineCase{"CountsCut", "tree/", 20, "7 files checked, 3 \u2026"},
                      LineCase{"NoRoomAtAll", "tree/", 0, ""}, LineCase{"NoFolderYet", "", 80, kCounts},
                      // Each ideograph takes two cells, and is never cut in two.
                      LineCase{"WideCharactersCutWhole", "tree/\u6f22\u6f22\u6f22", 40,
                               "7 files checked, 3 files/s, in tree/\u6f22\u2026"},
                      LineCase{"WideCharactersFit", "tree/\u6f22\u6f22\u6f22", 42,
                               "7 files checked, 3 files/s, in tree/\u6f22\u6f22\u6f22"},
                      // U+0378, unassigned, which wcwidth calls unprintable, takes a cell
                      // (two with no UTF-8 locale): the folder no longer fits whole.
                      LineCase{"UnprintableCharacterTakesACell", "tree/\u0378", 36,
                               "7 files checked, 3 files/s, in tree\u2026"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvane::cli
