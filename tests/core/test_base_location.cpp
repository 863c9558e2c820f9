/*
 * Checks where the base is looked for: BaseSearchPath turns three environment variables into an
 * ordered list of places, and FindBase picks one by the files that really exist. The parameterized
 * suite compares whole lists, while the single test lays out a temporary folder. Both work through
 * state of the whole process, so they must not run on several threads at once.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base_location.h"
#include "environment_variable.h"
#include "file_access.h"
#include "temp_dir.h"

namespace kelvane {
namespace {

using testing::TempDir;

using Variable = kelvane::testing::EnvironmentVariable;

std::string Installed() { return *InstalledBaseLocation(); }

// A null variable is one that is not set, "" one that is set to nothing; both must lead to the
// same list.
struct PathCase {
    const char* name;
    const char* base;    // KELVANE_BASE
    const char* config;  // XDG_CONFIG_HOME
    const char* home;    // HOME
    CurrentFolder currentFolder;
    std::vector<std::string> places;  // before the installed base
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class SearchPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(SearchPath, ListsThePlacesInOrder)
{
    const PathCase& c = GetParam();
    // All three are set for every case, null ones too, so that the environment of whoever runs the
    // tests cannot reach the list.
    const Variable base("KELVANE_BASE", c.base), config("XDG_CONFIG_HOME", c.config), home("HOME", c.home);
    std::vector<std::string> expected = c.places;
    expected.push_back(Installed());
    EXPECT_EQ(BaseSearchPath(c.currentFolder), expected);
}

// The config place is built from XDG_CONFIG_HOME if that is an absolute path, else from HOME plus
// /.config if HOME is absolute, else it drops out. So "conf" with "/h" gives
// /h/.config/kelvane/Types.dat. KELVANE_BASE may be relative: "my.dat" stays in the list.
INSTANTIATE_TEST_SUITE_P(
    Variables, SearchPath,
    ::testing::Values(
        PathCase{"All",
                 "/b/T.dat",
                 "/c",
                 "/h",
                 CurrentFolder::Skipped,
                 {"/b/T.dat", "/c/kelvane/Types.dat", "/etc/kelvane/Types.dat"}},
        PathCase{"CurrentFolderFirst",
                 "/b/T.dat",
                 "/c",
                 "/h",
                 CurrentFolder::First,
                 {"Types.dat", "/b/T.dat", "/c/kelvane/Types.dat", "/etc/kelvane/Types.dat"}},
        PathCase{"NoVariableSet", nullptr, nullptr, nullptr, CurrentFolder::Skipped, {"/etc/kelvane/Types.dat"}},
        PathCase{"EmptyBaseIsUnset",
                 "",
                 "/c",
                 "/h",
                 CurrentFolder::Skipped,
                 {"/c/kelvane/Types.dat", "/etc/kelvane/Types.dat"}},
        PathCase{"ConfigUnderHome",
                 nullptr,
                 nullptr,
                 "/h",
                 CurrentFolder::Skipped,
                 {"/h/.config/kelvane/Types.dat", "/etc/kelvane/Types.dat"}},
        PathCase{"EmptyConfigIsUnset",
                 nullptr,
                 "",
                 "/h",
                 CurrentFolder::Skipped,
                 {"/h/.config/kelvane/Types.dat", "/etc/kelvane/Types.dat"}},
        PathCase{"RelativeConfigIsUnset",
                 nullptr,
                 "conf",
                 "/h",
                 CurrentFolder::Skipped,
                 {"/h/.config/kelvane/Types.dat", "/etc/kelvane/Types.dat"}},
        // Never /.config/kelvane/Types.dat, a place of the root folder.
        PathCase{"EmptyHomeIsUnset", nullptr, nullptr, "", CurrentFolder::Skipped, {"/etc/kelvane/Types.dat"}},
        PathCase{"RelativeHomeIsUnset", nullptr, nullptr, ".", CurrentFolder::Skipped, {"/etc/kelvane/Types.dat"}},
        PathCase{"RelativeBaseIsTakenAsItIs",
                 "my.dat",
                 nullptr,
                 nullptr,
                 CurrentFolder::Skipped,
                 {"my.dat", "/etc/kelvane/Types.dat"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Only a regular file is a base; the first one wins even over a later one, and
// the current folder counts only when asked for.
TEST(FindBase, TakesTheFirstRegularFile)
{
    if (IsRegularFile("/etc/kelvane/Types.dat"))
        GTEST_SKIP() << "a base in /etc/kelvane would stand between the places of this test";
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "config/kelvane");
    const std::string configBase = dir.Write("config/kelvane/Types.dat", "");
    std::filesystem::create_directory(dir.Path() / "folder");
    const Variable config("XDG_CONFIG_HOME", (dir / "config").c_str());
    {
        // The variable names something that exists but is a folder, so the search has to go on to
        // the config place.
        const Variable base("KELVANE_BASE", (dir / "folder").c_str());
        EXPECT_EQ(FindBase(CurrentFolder::Skipped), configBase);
    }
    {
        const std::string named = dir.Write("named.dat", "");
        // Both places now hold a regular file and the earlier one wins. The checks below rely on
        // this setting being gone after the block, or named.dat would be found instead of
        // configBase.
        const Variable base("KELVANE_BASE", named.c_str());
        EXPECT_EQ(FindBase(CurrentFolder::Skipped), named);
    }
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    dir.Write("Types.dat", "");
    // Both answers are stored first, so that the current folder is restored before they are
    // compared and before dir goes out of scope.
    const std::optional<std::string> withCurrent = FindBase(CurrentFolder::First);
    const std::optional<std::string> without = FindBase(CurrentFolder::Skipped);
    std::filesystem::current_path(previous);
    EXPECT_EQ(withCurrent, "Types.dat");
    EXPECT_EQ(without, configBase);
}

}  // namespace
}  // namespace kelvane
