#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base_location.h"
#include "temp_dir.h"
#include "type_base.h"

namespace kelvane {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Copies the used slots in order, from 1 to Count() inclusive, so that a whole table can be
// compared in one step and a gap, a wrong order or an extra entry shows up.
Entries EntriesOf(const TypeTable& table)
{
    Entries entries;
    for (int i = 1; i <= table.Count(); ++i)
        entries.emplace_back(std::string(table.Slot(i).SignatureText()), table.Slot(i).Description);
    return entries;
}

// Hands out one byte per read, so that every line, mark and byte order mark
// falls across a read boundary.
class TrickleSource final : public ByteSource {
public:
    explicit TrickleSource(std::string_view bytes) : inner_(bytes) {}
    std::uint64_t Size() const override { return inner_.Size(); }
    // A request for no bytes stays at 0, so nothing is written to a buffer without room.
    // MemorySource keeps the position between calls.
    std::size_t Read(char* buffer, std::size_t n) override { return inner_.Read(buffer, n == 0 ? 0 : 1); }

private:
    MemorySource inner_;
};

// Says it holds half its bytes, as a file that grew after it was opened does.
class GrownSource final : public ByteSource {
public:
    explicit GrownSource(std::string_view bytes) : inner_(bytes) {}
    std::uint64_t Size() const override { return inner_.Size() / 2; }
    std::size_t Read(char* buffer, std::size_t n) override { return inner_.Read(buffer, n); }

private:
    MemorySource inner_;
};

// The first 12 bytes of a line are the signature, the 13th is a separator that is dropped whatever
// it is, and the rest is the description. So "333333333333xC" gives "C", and a line of 13
// characters gives no entry. A byte order mark on a later line is plain data: its 3 bytes and
// "137080078" fill the signature, the next 0 is the separator, and "71 PNG" is left.
struct LoadCase {
    const char* name;
    std::string bytes;
    Entries expected;
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadRules : public ::testing::TestWithParam<LoadCase> {
protected:
    // gtest builds a new fixture for each test, so every case starts with an unused table.
    std::unique_ptr<TypeTable> table = std::make_unique<TypeTable>();
};

TEST_P(LoadRules, WholeSource)
{
    LoadTypeBaseFromBytes(*table, GetParam().bytes);
    EXPECT_EQ(EntriesOf(*table), GetParam().expected);
}

// Has to match WholeSource case by case; a difference means the loader loses state between two
// reads.
TEST_P(LoadRules, OneByteAtATime)
{
    TrickleSource source(GetParam().bytes);
    LoadTypeBase(*table, source);
    EXPECT_EQ(EntriesOf(*table), GetParam().expected);
}

TEST_P(LoadRules, FromASourceHoldingMoreThanItSays)
{
    GrownSource source(GetParam().bytes);
    LoadTypeBase(*table, source);
    EXPECT_EQ(EntriesOf(*table), GetParam().expected);
}

const std::string kLongDescription(300, 'x');
// The most of a line that is read, and what stands after its signature.
const std::string kLongestDescription(MaxLineBytes - 13, 'y');
// Cut at MaxLineBytes, a line with this text keeps 13 bytes of signature and separator plus
// kLongestDescription. The rest must be skipped up to the line break, or it would be taken for the
// next entry.
const std::string kHugeDescription(200'000, 'y');  // spans several read chunks

INSTANTIATE_TEST_SUITE_P(
    BaseFile, LoadRules,
    ::testing::Values(
        LoadCase{"LfLineEnds",
                 "077090?????? EXE\n137080078071 PNG\n",
                 {{"077090??????", "EXE"}, {"137080078071", "PNG"}}},
        LoadCase{"CrLfLineEnds",
                 "077090?????? EXE\r\n137080078071 PNG\r\n",
                 {{"077090??????", "EXE"}, {"137080078071", "PNG"}}},
        LoadCase{"LastLineWithoutBreak", "077090?????? EXE", {{"077090??????", "EXE"}}}, LoadCase{"EmptyFile", "", {}},
        LoadCase{"OnlyLineBreaks", "\n\r\n\n", {}},
        LoadCase{"LoneCrDisappears", "077090?????? E\rXE\n", {{"077090??????", "EXE"}}},
        LoadCase{"LoneCrTakesNoPosition", "07709\r0?????? EXE\n", {{"077090??????", "EXE"}}},
        LoadCase{"CrOnlyLineEndsMakeOneLine",
                 "111111111111 A\r222222222222 B\r",
                 {{"111111111111", "A222222222222 B"}}},
        LoadCase{"ThirteenCharactersCarryNoEntry", "111111111111 \n222222222222 B\n", {{"222222222222", "B"}}},
        LoadCase{"FourteenCharactersGiveOneCharacter", "111111111111 A\n", {{"111111111111", "A"}}},
        LoadCase{"SeparatorBlankTabLetterDigit",
                 "111111111111 A\n222222222222\tB\n333333333333xC\n4444444444449D\n",
                 {{"111111111111", "A"}, {"222222222222", "B"}, {"333333333333", "C"}, {"444444444444", "D"}}},
        LoadCase{"ShortLinesLeaveNoGaps",
                 "x\n111111111111 A\n\nshort line\n222222222222 B\n",
                 {{"111111111111", "A"}, {"222222222222", "B"}}},
        LoadCase{"DuplicatesBothLoaded",
                 "111111111111 first\n111111111111 second\n",
                 {{"111111111111", "first"}, {"111111111111", "second"}}},
        LoadCase{"SignatureStoredUntested", "MZ!?abc.,;:x Odd\n", {{"MZ!?abc.,;:x", "Odd"}}},
        LoadCase{"CtrlZInLineCutsItsText",
                 "111111111111 AB\x1A"
                 "CD\n222222222222 E\n",
                 {{"111111111111", "AB"}, {"222222222222", "E"}}},
        LoadCase{"CtrlZCutsBeforeTheSeparator",
                 "1111111\x1A"
                 "11111 AB\n222222222222 E\n",
                 {{"222222222222", "E"}}},
        LoadCase{"CtrlZStartingALaterLineEndsTheFile",
                 "111111111111 A\n\x1A"
                 "222222222222 B\n333333333333 C\n",
                 {{"111111111111", "A"}}},
        LoadCase{"CtrlZStartingTheFirstLineOnlyEmptiesIt",
                 "\x1A"
                 "111111111111 A\n222222222222 B\n",
                 {{"222222222222", "B"}}},
        LoadCase{"CtrlZAfterShortLineEndsTheFile", "\n\x1A\n111111111111 A\n", {}},
        LoadCase{"Utf8BomSkipped",
                 "\xEF\xBB\xBF"
                 "137080078071 PNG\n",
                 {{"137080078071", "PNG"}}},
        LoadCase{"Utf8BomOnlyAtTheVeryStart",
                 "111111111111 A\n\xEF\xBB\xBF"
                 "137080078071 PNG\n",
                 {{"111111111111", "A"},
                  {"\xEF\xBB\xBF"
                   "137080078",
                   "71 PNG"}}},
        LoadCase{"NulBytesKept", std::string("111111111111 A\0B\n", 17), {{"111111111111", std::string("A\0B", 3)}}},
        LoadCase{"BytesKeptAsRead",
                 "111111111111 \xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE0\n",
                 {{"111111111111", "\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE0"}}},
        LoadCase{"DescriptionOf300Characters",
                 "111111111111 " + kLongDescription + "\n",
                 {{"111111111111", kLongDescription}}},
        LoadCase{"LongestLineReadWhole",
                 "111111111111 " + kLongestDescription + "\n222222222222 B",
                 {{"111111111111", kLongestDescription}, {"222222222222", "B"}}},
        LoadCase{"LongerLineCutAtTheLimit",
                 "111111111111 " + kLongestDescription + "z\n222222222222 B",
                 {{"111111111111", kLongestDescription}, {"222222222222", "B"}}},
        LoadCase{"LineOfManyReadsCutAndTheNextRead",
                 "111111111111 " + kHugeDescription + "\r\n222222222222 B",
                 {{"111111111111", kLongestDescription}, {"222222222222", "B"}}},
        LoadCase{"CrsOfACutLineDroppedFromWhatIsKept",
                 "111111111111 " + std::string(MaxLineBytes, '\r') + "x\n222222222222 B",
                 {{"222222222222", "B"}}},
        LoadCase{"CtrlZAfterTheCutStillEndsTheFile",
                 "111111111111 " + kHugeDescription +
                     "\n\x1A"
                     "222222222222 B\n",
                 {{"111111111111", kLongestDescription}}}),
    [](const auto& info) { return std::string(info.param.name); });

std::string NumberedLines(int from, int count)
{
    std::string text;
    for (int i = from; i < from + count; ++i) {
        std::string signature = std::to_string(i);
        // Pads the number to the 12 characters of a signature: 42 becomes "000000000042", and its
        // line reads "000000000042 type 42". A number of more than 12 digits would make the
        // unsigned subtraction wrap, but an int has at most 10.
        signature.insert(0, 12 - signature.size(), '0');
        text += signature + " type " + std::to_string(i) + "\n";
    }
    return text;
}

TEST(LoadLimits, SixThousandLinesKeepTheFirstFiveThousand)
{
    auto table = std::make_unique<TypeTable>();
    LoadTypeBaseFromBytes(*table, "short\n" + NumberedLines(1, 6000));
    ASSERT_EQ(table->Count(), MaxTypes);
    EXPECT_EQ(table->Slot(1).Description, "type 1");
    EXPECT_EQ(table->Slot(MaxTypes).Description, "type 5000");
}

// After the 5000th entry nothing more is read: a source that never ends must not
// keep the loader going.
class EndlessAfter final : public ByteSource {
public:
    explicit EndlessAfter(std::string head) : head_(std::move(head)) {}
    std::uint64_t Size() const override { return 0; }
    std::size_t Read(char* buffer, std::size_t n) override
    {
        // Turns a loader that would run forever into a failed test.
        if (++reads_ > 10'000)
            throw IOError("read on and on");
        // Once the head is used up count is 0 and the whole buffer becomes filler. The filler
        // holds no line break, so waiting for the end of the next line would never finish.
        const std::size_t count = std::min(n, head_.size() - pos_);
        std::copy_n(head_.data() + pos_, count, buffer);
        pos_ += count;
        std::fill(buffer + count, buffer + n, 'z');
        return n;
    }

private:
    std::string head_;
    std::size_t pos_ = 0;
    int reads_ = 0;
};

TEST(LoadLimits, StopsReadingAtTheFiveThousandthEntry)
{
    auto table = std::make_unique<TypeTable>();
    // The head ends with a line break, so the last entry is complete before the first filler byte.
    EndlessAfter source(NumberedLines(1, MaxTypes));
    EXPECT_NO_THROW(LoadTypeBase(*table, source));
    EXPECT_EQ(table->Count(), MaxTypes);
}

// Fails like a disk that gives up part-way through the file.
class FailingAfter final : public ByteSource {
public:
    explicit FailingAfter(std::string good) : good_(std::move(good)) {}
    // Promises 100 bytes more than will arrive, so the source still looks unfinished when the
    // error comes.
    std::uint64_t Size() const override { return good_.size() + 100; }
    std::size_t Read(char* buffer, std::size_t n) override
    {
        if (done_)
            throw IOError("I/O error 5");
        // Only the first call delivers data. The text must fit into the loader's first read, since
        // whatever does not fit is never handed out.
        done_ = true;
        const std::size_t count = std::min(n, good_.size());
        std::copy_n(good_.data(), count, buffer);
        return count;
    }

private:
    std::string good_;
    bool done_ = false;
};

TEST(LoadFailures, EntriesReadBeforeAnErrorStay)
{
    auto table = std::make_unique<TypeTable>();
    // The third line is already long enough to be an entry, but neither a line break nor the end
    // of the input has closed it, so it must not be stored.
    FailingAfter source("111111111111 A\n222222222222 B\n333333333333 par");
    // Caught by hand because the message is compared too, and the table is examined after the
    // error.
    try {
        LoadTypeBase(*table, source);
        FAIL() << "no error raised";
    } catch (const IOError& e) {
        EXPECT_STREQ(e.what(), "I/O error 5");
    }
    EXPECT_EQ(EntriesOf(*table), (Entries{{"111111111111", "A"}, {"222222222222", "B"}}));
}

// A default view has no data pointer; reading it must not hand that to memcpy.
TEST(LoadFailures, ViewWithoutDataLoadsAnEmptyBase)
{
    auto table = std::make_unique<TypeTable>();
    LoadTypeBaseFromBytes(*table, std::string_view());
    EXPECT_EQ(table->Count(), 0);
}

TEST(LoadFailures, ReloadingReplacesTheEarlierBase)
{
    auto table = std::make_unique<TypeTable>();
    LoadTypeBaseFromBytes(*table, NumberedLines(1, 10));
    LoadTypeBaseFromBytes(*table, "137080078071 PNG\n");
    EXPECT_EQ(EntriesOf(*table), (Entries{{"137080078071", "PNG"}}));
    // Slot 2 held "type 2" after the first load. Lowering the count is not enough; the slots past
    // the new end must be cleared as well.
    EXPECT_FALSE(table->Slot(2).InUse());
}

// Which things named like the base count as the base file.
class BaseFileKinds : public ::testing::Test {
protected:
    testing::TempDir dir;
    std::unique_ptr<TypeTable> table = std::make_unique<TypeTable>();
    // Must stay below dir: members are initialised in the order they are declared, and this path
    // is built from dir.
    const std::string base = dir / "Types.dat";
};

TEST_F(BaseFileKinds, RegularFileLoads)
{
    dir.Write("Types.dat", "137080078071 PNG\n");
    EXPECT_TRUE(LoadTypeBase(*table, base));
    EXPECT_EQ(table->Count(), 1);
}

TEST_F(BaseFileKinds, LinkToRegularFileLoads)
{
    const std::string real = dir.Write("real.dat", "137080078071 PNG\n");
    std::filesystem::create_symlink(real, base);
    EXPECT_TRUE(LoadTypeBase(*table, base));
    EXPECT_EQ(table->Count(), 1);
}

TEST_F(BaseFileKinds, MissingFileIsNotFound) { EXPECT_FALSE(LoadTypeBase(*table, base)); }

TEST_F(BaseFileKinds, FolderIsNotFound)
{
    std::filesystem::create_directory(base);
    // A folder is reported by the return value, as a missing file is, and not by an exception.
    EXPECT_FALSE(LoadTypeBase(*table, base));
    EXPECT_EQ(table->Count(), 0);
}

TEST_F(BaseFileKinds, BrokenLinkIsNotFound)
{
    std::filesystem::create_symlink(dir / "nowhere", base);
    EXPECT_FALSE(LoadTypeBase(*table, base));
}

TEST_F(BaseFileKinds, FifoIsNotFoundAndDoesNotBlock)
{
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a loader
    // that simply opened it would hang the test run.
    ASSERT_EQ(::mkfifo(base.c_str(), 0600), 0);
    EXPECT_FALSE(LoadTypeBase(*table, base));
}

TEST_F(BaseFileKinds, EmptyFileLoadsAnEmptyBase)
{
    dir.Write("Types.dat", "");
    // True means that a base was found, not that it holds entries; a missing file gives false.
    EXPECT_TRUE(LoadTypeBase(*table, base));
    EXPECT_EQ(table->Count(), 0);
}

TEST_F(BaseFileKinds, FixedNameIsLookedUpInTheCurrentFolder)
{
    dir.Write("Types.dat", "137080078071 PNG\n222222222222 B\n");
    const auto previous = std::filesystem::current_path();
    // The current folder belongs to the whole process. The results are kept in locals and the old
    // folder is put back before anything is checked, so that later tests do not run inside the
    // temporary folder.
    std::filesystem::current_path(dir.Path());
    const std::optional<std::string> path = FindBase(CurrentFolder::First);
    // The order matters: path is tested before it is dereferenced, and nothing is loaded unless
    // the name found is the bare "Types.dat". The two entries stay in TypeBase after this test.
    const bool found = path && *path == "Types.dat" && LoadTypeBase(TypeBase, *path);
    const int count = TypeBase.Count();
    std::filesystem::current_path(previous);
    EXPECT_TRUE(found);
    EXPECT_EQ(count, 2);
}

// Returns views and not copies, so the entries must stay alive and unchanged while the result is
// in use.
std::vector<std::string_view> Descriptions(std::span<const cType> entries)
{
    std::vector<std::string_view> descriptions;
    for (const cType& entry : entries)
        descriptions.push_back(entry.Description);
    return descriptions;
}

TEST(Listing, ThreeEntries)
{
    auto table = std::make_unique<TypeTable>();
    LoadTypeBaseFromBytes(*table, "111111111111 A\n222222222222 B\n333333333333 C\n");
    const auto listing = ListTypeBase(*table);
    EXPECT_EQ(Descriptions(listing), (std::vector<std::string_view>{"A", "B", "C"}));
    EXPECT_EQ(listing.size(), 3u);
}

TEST(Listing, EmptyBaseListsNothing)
{
    auto table = std::make_unique<TypeTable>();
    EXPECT_TRUE(ListTypeBase(*table).empty());
}

TEST(Listing, FullBase)
{
    auto table = std::make_unique<TypeTable>();
    // One line more than the table holds: "type 5001" is left out and "type 5000" ends the
    // listing.
    LoadTypeBaseFromBytes(*table, NumberedLines(1, 5001));
    const auto listing = ListTypeBase(*table);
    EXPECT_EQ(listing.size(), 5000u);
    EXPECT_EQ(listing.back().Description, "type 5000");
}

}  // namespace
}  // namespace kelvane
