// The shipped base, data/Types.dat, against real samples: the heads of files
// that Debian tools wrote, kept in fixtures/ with the tool, its version and the
// command in fixtures/manifest.tsv (scripts/samples remakes and compares them;
// no test runs a tool), and headers that the test writes itself. Each sample
// must get the description of its own entry, so a wrong magic number, a
// signature derived without skipping zeros and blanks or folding case, and an
// entry standing behind a more general one all show up here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base_check.h"
#include "determination.h"
#include "file_access.h"
#include "sample_cases.h"
#include "temp_dir.h"
#include "text.h"
#include "type_base.h"

namespace kelvane::samples {
// Rows are named by their sample in test output, not dumped as bytes.
void PrintTo(const GeneratedCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }
}  // namespace kelvane::samples

namespace kelvane {
namespace {

using samples::GeneratedCase;
using samples::HeaderCase;

const std::string kBase = KELVANE_SHIPPED_BASE;
const std::string kSamples = KELVANE_SAMPLES_DIR;

const TypeTable& ShippedBase()
{
    static const TypeTable* table = [] {
        auto* loaded = new TypeTable;
        if (!LoadTypeBase(*loaded, kBase))
            throw IOError("no base file " + kBase);
        return loaded;
    }();
    return *table;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// manifest.tsv: per sample, its tools with their packages' versions and the
// command that made it, after a tab each; # starts a comment line.
std::map<std::string, std::vector<std::string>> Manifest()
{
    std::map<std::string, std::vector<std::string>> rows;
    std::istringstream lines(ReadAll(kSamples + "/manifest.tsv"));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        rows[fields[0]] = std::vector<std::string>(fields.begin() + 1, fields.end());
    }
    return rows;
}

std::string HeaderBytes(const HeaderCase& c)
{
    return std::string(c.zeros, '\0') + std::string(c.bytes.begin(), c.bytes.end());
}

// The description part of a result line, after the code and its blank.
std::string DescriptionOf(const std::string& resultLine) { return resultLine.substr(SignatureLength + 1); }

class GeneratedSample : public ::testing::TestWithParam<GeneratedCase> {};

TEST_P(GeneratedSample, GetsItsEntry)
{
    const std::string path = kSamples + "/" + GetParam().name;
    ASSERT_TRUE(IsRegularFile(path)) << "no fixture " << path << " (scripts/samples update writes it)";
    EXPECT_EQ(DescriptionOf(DetermineType(path, ShippedBase())), GetParam().description);
}

INSTANTIATE_TEST_SUITE_P(Tools, GeneratedSample, ::testing::ValuesIn(samples::kGenerated),
                         [](const auto& info) { return std::string(info.param.name); });

class HeaderSample : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderSample, GetsItsEntry)
{
    testing::TempDir dir;
    const std::string path = dir.Write("sample", HeaderBytes(GetParam()));
    EXPECT_EQ(DescriptionOf(DetermineType(path, ShippedBase())), GetParam().description);
}

INSTANTIATE_TEST_SUITE_P(Documented, HeaderSample, ::testing::ValuesIn(samples::kHeaders),
                         [](const auto& info) { return std::string(info.param.name); });

// Each fixture says what made it: a row of the table, and a manifest line with
// the tools and the command; the folder holds nothing else.
TEST(Fixtures, EachHasItsRowAndManifestLine)
{
    const auto manifest = Manifest();
    std::set<std::string> rows;
    for (const GeneratedCase& c : samples::kGenerated) {
        rows.insert(c.name);
        const auto line = manifest.find(c.name);
        if (line == manifest.end()) {
            ADD_FAILURE() << c.name << " is not in manifest.tsv";
            continue;
        }
        ASSERT_EQ(line->second.size(), 2u) << c.name << ": tools and command";
        EXPECT_TRUE(std::regex_search(line->second[0], std::regex(R"(^\S+ \([a-z0-9.+-]+ \S+\))")))
            << c.name << ": " << line->second[0];
        EXPECT_NE(line->second[1].find("$S"), std::string::npos) << c.name << ": " << line->second[1];
    }
    for (const auto& [name, fields] : manifest)
        EXPECT_TRUE(rows.count(name)) << name << " is in manifest.tsv but has no row";
    for (const auto& file : std::filesystem::directory_iterator(kSamples)) {
        const std::string name = file.path().filename().string();
        EXPECT_TRUE(name == "manifest.tsv" || rows.count(name)) << name << " has no row";
    }
}

// An entry that no sample reaches is an entry nobody has shown to work: either
// its signature is wrong or an earlier entry takes all its files.
TEST(ShippedBase, EveryEntryIsReachedByASample)
{
    const TypeTable& base = ShippedBase();
    std::set<const cType*> reached;
    for (const HeaderCase& c : samples::kHeaders) {
        const std::string bytes = HeaderBytes(c);
        MemorySource source(bytes);
        reached.insert(FindType(MakeFileCode(ReadHead(source)), base));
    }
    for (const GeneratedCase& c : samples::kGenerated) {
        const std::string path = kSamples + "/" + c.name;
        if (IsRegularFile(path))
            reached.insert(FindType(MakeFileCode(ReadHead(path)), base));
    }
    for (int number = 1; number <= base.Count(); ++number)
        EXPECT_TRUE(reached.count(&base.Slot(number)))
            << "line " << number << ": " << base.Slot(number).SignatureText() << " " << base.Slot(number).Description;
}

TEST(ShippedBase, PassesTheBaseCheck)
{
    InputFile file(kBase);
    std::vector<std::string> problems;
    CheckTypeBase(file, [&problems](const BaseProblem& p) {
        problems.push_back("line " + std::to_string(p.Line) + ": " + p.Message);
    });
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

// Every line an entry, in UTF-8 with LF line ends, each description ending in
// the tail that says what to rename the file to and its media type.
TEST(ShippedBase, EveryLineIsAnEntryWithItsTail)
{
    const std::string text = ReadAll(kBase);
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(IsStrictUtf8(text));
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.back(), '\n');

    const std::regex entry(R"(^[0-9?]{12} \S.* \(((\.[A-Za-z0-9_+-]+)(, \.[A-Za-z0-9_+-]+)*|без расширения); )"
                           R"([a-z]+/[A-Za-z0-9.+-]+\)$)");
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        ++count;
        EXPECT_TRUE(std::regex_match(line, entry)) << "line " << count << ": " << line;
    }
    EXPECT_EQ(ShippedBase().Count(), count);
    EXPECT_GE(count, 300);
}

}  // namespace
}  // namespace kelvane
