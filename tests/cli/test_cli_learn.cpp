// kelvane-cli --learn run as a user runs it: sample sets and the line and
// notes they give, byte for byte; the --against count; the JSON object; the
// usage errors; and the line put into a base, where it must name its samples
// and the base check must say what the notes said.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "scene.h"
#include "text.h"

namespace kelvane::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// An empty line, so that line numbers are not slot numbers; a wildcard line
// after the exact ones it would shadow, and a wider one last, which matches
// the same samples later; seven lines that the whole-byte proposal covers, two
// of them with one description, and a malformed one that it must not count.
const std::string kBase =
    "137080078071 PNG (.png; image/png)\n"
    "255216255224 JPEG JFIF\n"
    "255216255225 JPEG Exif\n"
    "255216255??? JPEG\n"
    "077090?????? EXE\n"
    "\n"
    "070077084011 FMT eleven\n"
    "070077084012 FMT twelve\n"
    "070077084013 FMT thirteen\n"
    "070077084014 FMT fourteen\n"
    "070077084015 FMT fifteen\n"
    "070077084016 FMT eleven\n"
    "07007708401A broken\n"
    "070077084017 FMT seventeen\n"
    "255216?????? JPEG of any kind\n";

// Starts with a space because it follows the twelve places of the code directly, as in
// 070077084050 <describe the format>. A case that gives --describe expects its own text here
// instead. The JSON cases spell the same words out, without this space in their description field.
const std::string kPlaceholder = " <describe the format> (.ext; type/subtype)\n";
// Ends the usage errors. A base that can't be read and a full output also end with status 2, but
// without this hint.
const std::string kTry = "Try 'kelvane-cli --help'.\n";
// Stands in the notes where the "line N matches every sample" note would otherwise be. It speaks
// of one line that covers the whole sample set, so it can follow notes that single samples are
// already named.
const std::string kNoLine = "no line of the base matches every sample\n";
// The eight bytes that open a PNG file. The first four give the code: 0x89 is 137, P is 080, N is
// 078 and G is 071, hence 137080078071.
const std::string kPngBytes = "\x89PNG\r\n\x1a\n";

const std::string kPngEntry = "137080078071 PNG (.png; image/png)";
const std::string kShadowsFmt =
    "put first, the new line would shadow line 7: 070077084011 FMT eleven\n"
    "put first, the new line would shadow line 8: 070077084012 FMT twelve\n"
    "put first, the new line would shadow line 9: 070077084013 FMT thirteen\n"
    "put first, the new line would shadow line 10: 070077084014 FMT fourteen\n"
    "put first, the new line would shadow line 11: 070077084015 FMT fifteen\n"
    "put first, the new line would shadow line 12: 070077084016 FMT eleven\n"
    "put first, the new line would shadow line 14: 070077084017 FMT seventeen\n";

// One folder of samples for every case.
class Samples : public Scene {
public:
    // File contents are chosen for the code they give: the first four significant bytes, each
    // written as three decimal digits. Several names used by the cases, such as missing, nowhere
    // and missing.dat, must never be created here, since their cases expect File not found.
    Samples()
    {
        Write("learn.dat", kBase);
        // A base without entries. Cases that use it get no notes on named or shadowed lines, which
        // leaves the notes about the samples themselves.
        Write("empty.dat", "");
        Write("png1", kPngBytes);
        // The length is given because the text begins with NULs; built from a plain C string, the
        // addition would be empty and png2 would equal png1. It differs from png1 and png3 after
        // the fourth byte only, so the three share one code.
        Write("png2", kPngBytes + std::string("\0\0\0\rIHDR", 8));
        Write("png3", kPngBytes + "data");
        Write("upper", "FMT2");
        Write("lower", "fmt2");
        Write("fmt3", "FMT3");
        // These two and tree/fmt-127 give the last groups 001, 200 and 127. Three are needed to
        // open the whole byte: 001 and 200 share the middle digit 0 and would give ?0?, and 127
        // breaks that agreement.
        Write("fmt-01", "FMT\x01");
        Write("fmt-200", "FMT\xC8");
        Write("s0", "");
        Write("s1", "A");
        Write("z1", "Z");
        Write("s2", "AB");
        Write("ap", "AP");
        Write("s3", "ABC");
        Write("s4", "ABCD");
        // NULs and spaces are passed over and small letters folded, so these six bytes leave A and
        // B: the code 065066000000 of s2, with two significant bytes.
        Write("spaced", std::string(" \0a\0 b", 6));
        // The control character is in the file's name, to show how the notes write such a name: as
        // ctl\001.
        Write("ctl\x01", "AB");
        Write("png-cut", "\x89PN");
        Write("jfif", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10));
        Write("exif", "\xFF\xD8\xFF\xE1");
        Write("mz1", std::string("MZ\x90\0\x03\0", 6));
        Write("mz2", std::string("MZ\x50\0\x02\0", 6));
        // The empty line in the middle is not a sample: the List case expects two samples and no
        // failure.
        Write("fmt.list", "upper\n\nfmt3\n");
        // Eleven bytes: two names and a NUL after each. The explicit length keeps what follows the
        // first NUL.
        Write("fmt.nul", std::string("upper\0fmt3\0", 11));
        // A list that exists but names nothing, so that its case fails for want of samples and not
        // for want of the list.
        Write("nothing.list", "");
        // Neither 0xFF nor 0xFE can occur in UTF-8, so both names come out as the same replacement
        // character in JSON. The contents are alike too, which leaves the raw bytes of the name as
        // the one difference between the two entries.
        Write("bad\xFF", "AB");
        Write("bad\xFE", "AB");
#ifndef _WIN32  // mingw's std::filesystem makes no symbolic link
        // Each link points to the other, so opening either fails with too many levels of links,
        // while broken points to a name that does not exist. The two failures give different
        // messages.
        Link("loop-a", "loop-b");
        Link("loop-b", "loop-a");
        Link("broken", "nowhere");
#endif
        // Given without -r the folder is a failure; with -r it gives three samples, the one in
        // pngs/sub included.
        Folder("pngs");
        Folder("pngs/sub");
        Write("pngs/a", kPngBytes);
        Write("pngs/b", kPngBytes + "b");
        Write("pngs/sub/c", kPngBytes + "c");

        // Against the whole-byte proposal 070077084???: a sample inside the
        // tree and a hard link to another are the samples themselves, a link is
        // passed over; twelve files match, six descriptions (one of two lines)
        // name ten of them and two are of no format the base knows, and two
        // match nothing.
        Folder("tree");
        // With fmt-01, fmt-200 and tree/fmt-127 as samples, fourteen files are left outside them.
        // With upper and fmt3 as samples, fmt-127 and the hard link are ordinary files and the
        // count is sixteen. A file added to the tree changes both numbers.
        Folder("tree/sub");
        Write("tree/fmt-127", "FMT\x7F");
        fs::create_hard_link(*this / "fmt-01", *this / "tree/sub/hard");
#ifndef _WIN32  // mingw's std::filesystem makes no symbolic link; one passed over is none
        // Its target is a sample in some cases but not in the one that learns from upper and fmt3;
        // there a followed link would make the count seventeen instead of sixteen.
        Link("tree/link", "../fmt-200");
#endif
        for (const char* name : {"tree/e11a", "tree/e11b", "tree/sub/e11c"})
            Write(name, "FMT\x0B");
        for (const char* name : {"tree/e12a", "tree/sub/e12b"})
            Write(name, "FMT\x0C");
        Write("tree/e13", "FMT\x0D");
        Write("tree/e14", "FMT\x0E");
        Write("tree/e15", "FMT\x0F");
        Write("tree/sub/e16", "FMT\x10");
        Write("tree/e17", "FMT\x11");
        Write("tree/bang", "FMT!");
        Write("tree/sub/zz", "fmtz");
        Write("tree/png", kPngBytes);
        Write("tree/empty", "");

        // What the user nobody can't read: a file and a folder.
        Folder("locked");
        // The one file here that can be read by a user permissions apply to. The expected notes
        // count it as the 1 file, and secret and closed as the 2 that could not be read; what lies
        // inside closed is never reached.
        Write("locked/e11", "FMT\x0B");
        Write("locked/secret", "FMT\x0C");
        Folder("locked/closed");
        Write("locked/closed/e12", "FMT\x0C");
        // The contents must be written before the permissions go, since nothing can be created in
        // closed afterwards by a user they apply to. Only closed gets its permissions back at the
        // end: removing secret depends on the folder that holds it, not on its own bits.
        fs::permissions(*this / "locked/secret", fs::perms::none);
        fs::permissions(*this / "locked/closed", fs::perms::none);
    }
    // So that the folder can be removed by a user that permissions apply to.
    ~Samples() { fs::permissions(*this / "locked/closed", fs::perms::owner_all); }
};

// The folder is built on the first call and kept until the program ends, so the tests share it and
// see it as const. A test that wrote into it would change the counts and notes that others expect.
const Samples& SampleFolder()
{
    static const auto samples = std::make_unique<Samples>();
    return *samples;
}

// The cases fill this by position, so the order of the fields matters and a new one belongs at the
// end. Fields left out stand for a run that succeeds, with no input given, errors kept apart, the
// current user and captured output.
struct LearnCase {
    const char* name;
    std::vector<std::string> args;
    std::string out, err;
    int status = 0;
    std::optional<std::string> input = std::nullopt;
    // Sends errors into the same stream as the output, so that one string shows the order of the
    // two. A case that sets it expects everything in out and nothing in err.
    bool mergeErrors = false;
    // Runs the program as a user that permissions apply to; root would read the locked files and
    // the counts would differ.
    bool asNobody = false;
    // A path that takes the place of the captured standard output. Such a case expects out to be
    // empty.
    std::optional<std::string> outputTo = std::nullopt;
};
// GoogleTest finds this through the namespace of LearnCase and prints the case's name in messages;
// without it, it would fall back to a dump of the object's bytes.
void PrintTo(const LearnCase& c, std::ostream* os) { *os << c.name; }

// The suites below share this fixture and its one test body. Their prefixes keep the test names
// apart, so NoSampleRead may occur under both Samples and Json.
class Learn : public ::testing::TestWithParam<LearnCase> {};

TEST_P(Learn, MatchesByteForByte)
{
    const LearnCase& c = GetParam();
#ifdef _WIN32
    if (c.asNobody)
        GTEST_SKIP() << "Windows has no permission bits to close a file with, and wine enforces no DACL";
    if (c.outputTo)
        GTEST_SKIP() << "Windows has no /dev/full";
    // A case is skipped if any one argument can't exist on Windows, since leaving out just that
    // argument would make the expected text wrong.
    for (std::size_t i = 0; i < c.args.size(); ++i) {
        const std::string& arg = c.args[i];
        if (!IsStrictUtf8(arg))
            GTEST_SKIP() << "Windows hands arguments over as UTF-16, in which a byte outside UTF-8 has no form";
        if (arg == "loop-a" || arg == "loop-b" || arg == "broken")
            GTEST_SKIP() << "mingw's std::filesystem makes no symbolic link";
        // The text of a description is no file name, so the check for control characters must let
        // it pass, whether it is joined with = or follows as the next argument. Otherwise the
        // cases with CR, LF or Ctrl-Z in a description would be skipped.
        const bool text = arg.starts_with("--describe=") || (i > 0 && c.args[i - 1] == "--describe");
        // Where char is signed, bytes from 0x80 up are negative; the test b > 0 keeps them from
        // counting as control characters.
        if (!text && std::any_of(arg.begin(), arg.end(), [](char b) { return b > 0 && b < 0x20; }))
            GTEST_SKIP() << "a Windows file name holds no control character";
    }
#else
    // Three situations: root that can drop its rights runs the case as nobody, an ordinary user
    // runs it unchanged, and root that can't drop them skips it, since it could open the locked
    // files anyway.
    if (c.asNobody && !CanDropRoot() && ::geteuid() == 0)
        GTEST_SKIP() << "needs a user that permissions apply to";
#endif
    const Samples& samples = SampleFolder();
    // Running inside the sample folder lets the cases use relative names, so the expected text is
    // free of the temporary path. The request for nobody is passed on only if rights can be
    // dropped; an ordinary user is already bound by the permissions.
    const CliResult r = RunCli({.args = c.args,
                                .cwd = samples.dir.Path().string(),
                                .input = c.input,
                                .mergeErrors = c.mergeErrors,
                                .asNobody = c.asNobody && CanDropRoot(),
                                .outputTo = c.outputTo});
    // None of the three checks stops the test, so a wrong status still shows the output and errors
    // that go with it.
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
}

// Takes the arguments by value and puts --learn and the base in front, so a case lists just what
// is particular to it. The base is a name relative to the sample folder.
std::vector<std::string> Learning(std::string_view base, std::vector<std::string> args)
{
    args.insert(args.begin(), {"--learn", "-B", std::string(base)});
    return args;
}

INSTANTIATE_TEST_SUITE_P(
    SampleSets, Learn,
    ::testing::Values(
        LearnCase{"IdenticalCodes", Learning("empty.dat", {"png1", "png2", "png3"}), "137080078071" + kPlaceholder,
                  "3 samples, 1 distinct code\n" + kNoLine},
        LearnCase{"IdenticalCodesAlreadyNamed", Learning("learn.dat", {"png1", "png2", "png3"}),
                  "137080078071" + kPlaceholder,
                  "3 samples, 1 distinct code\n"
                  "png1: already named by line 1: " +
                      kPngEntry +
                      "\n"
                      "png2: already named by line 1: " +
                      kPngEntry +
                      "\n"
                      "png3: already named by line 1: " +
                      kPngEntry +
                      "\n"
                      "line 1 matches every sample: the new line must come before it to take effect: " +
                      kPngEntry +
                      "\n"
                      "put first, the new line would shadow line 1: " +
                      kPngEntry + "\n"},
        LearnCase{"FoldedLettersGiveOneCode", Learning("empty.dat", {"upper", "lower"}), "070077084050" + kPlaceholder,
                  "2 samples, 1 distinct code\n" + kNoLine},
        LearnCase{"DifferingInOneDigit", Learning("learn.dat", {"upper", "fmt3"}), "07007708405?" + kPlaceholder,
                  "2 samples, 2 distinct codes\n" + kNoLine},
        LearnCase{"DifferingInOneWholeByte", Learning("learn.dat", {"fmt-01", "fmt-200", "tree/fmt-127"}),
                  "070077084???" + kPlaceholder, "3 samples, 3 distinct codes\n" + kNoLine + kShadowsFmt},
        LearnCase{
            "ShortSamples", Learning("empty.dat", {"s2", "s3", "s4"}), "065066??????" + kPlaceholder,
            "3 samples, 3 distinct codes\n"
            "s2: 2 significant bytes: groups 3-4 of its code 065066000000 are filler, so their places are "
            "wildcarded\n"
            "s3: 3 significant bytes: group 4 of its code 065066067000 is filler, so its places are wildcarded\n" +
                kNoLine},
        LearnCase{"ShortSamplesThatAgreeStillWildcardTheFiller", Learning("empty.dat", {"s2", "spaced"}),
                  "065066??????" + kPlaceholder,
                  "2 samples, 1 distinct code\n"
                  "s2: 2 significant bytes: groups 3-4 of its code 065066000000 are filler, so their places are "
                  "wildcarded\n"
                  "spaced: 2 significant bytes: groups 3-4 of its code 065066000000 are filler, so their places are "
                  "wildcarded\n" +
                      kNoLine},
        LearnCase{"ShortSampleAmongFullOnes", Learning("learn.dat", {"png1", "png-cut"}), "137080078???" + kPlaceholder,
                  "2 samples, 2 distinct codes\n"
                  "png-cut: 3 significant bytes: group 4 of its code 137080078000 is filler, so its places are "
                  "wildcarded\n"
                  "png1: already named by line 1: " +
                      kPngEntry + "\n" + kNoLine + "put first, the new line would shadow line 1: " + kPngEntry + "\n"},
        LearnCase{"OneByteIsTooOpen", Learning("empty.dat", {"s1"}), "065?????????" + kPlaceholder,
                  "1 sample, 1 distinct code\n"
                  "s1: 1 significant byte: groups 2-4 of its code 065000000000 are filler, so their places are "
                  "wildcarded\n" +
                      kNoLine +
                      "warning: only 3 of the 12 digits are fixed: a line this open matches files of many formats\n"},
        LearnCase{"OneFixedDigit", Learning("empty.dat", {"s1", "z1"}), "0???????????" + kPlaceholder,
                  "2 samples, 2 distinct codes\n"
                  "s1: 1 significant byte: groups 2-4 of its code 065000000000 are filler, so their places are "
                  "wildcarded\n"
                  "z1: 1 significant byte: groups 2-4 of its code 090000000000 are filler, so their places are "
                  "wildcarded\n" +
                      kNoLine +
                      "warning: only 1 of the 12 digits is fixed: a line this open matches files of many formats\n"},
        LearnCase{"FourFixedDigitsAreNoWarning", Learning("empty.dat", {"s2", "ap"}), "0650????????" + kPlaceholder,
                  "2 samples, 2 distinct codes\n"
                  "s2: 2 significant bytes: groups 3-4 of its code 065066000000 are filler, so their places are "
                  "wildcarded\n"
                  "ap: 2 significant bytes: groups 3-4 of its code 065080000000 are filler, so their places are "
                  "wildcarded\n" +
                      kNoLine},
        LearnCase{"EmptySampleOpensEveryPlace", Learning("empty.dat", {"s0", "png1"}), "????????????" + kPlaceholder,
                  "2 samples, 2 distinct codes\n"
                  "s0: 0 significant bytes: groups 1-4 of its code 000000000000 are filler, so their places are "
                  "wildcarded\n" +
                      kNoLine +
                      "warning: only 0 of the 12 digits are fixed: a line this open matches files of many formats\n"},
        LearnCase{"AlreadyNamedByTwoLines", Learning("learn.dat", {"jfif", "exif"}), "25521625522?" + kPlaceholder,
                  "2 samples, 2 distinct codes\n"
                  "jfif: already named by line 2: 255216255224 JPEG JFIF\n"
                  "exif: already named by line 3: 255216255225 JPEG Exif\n"
                  "line 4 matches every sample: the new line must come before it to take effect: 255216255??? JPEG\n"
                  "put first, the new line would shadow line 2: 255216255224 JPEG JFIF\n"
                  "put first, the new line would shadow line 3: 255216255225 JPEG Exif\n"},
        LearnCase{"ShadowedByAnEarlierLine", Learning("learn.dat", {"mz1", "mz2"}), "077090???00?" + kPlaceholder,
                  "2 samples, 2 distinct codes\n"
                  "mz1: already named by line 5: 077090?????? EXE\n"
                  "mz2: already named by line 5: 077090?????? EXE\n"
                  "line 5 matches every sample: the new line must come before it to take effect: 077090?????? EXE\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The counts add up to the matched files: 4 + 2 + 1 + 1 + 1 + 1 + 2 = 12. Five descriptions are
// written out and the sixth, FMT seventeen, is folded into the "more" line; the JSON object lists
// it like the others. Files of unknown format have a line of their own.
const std::string kAgainstNotes =
    "against tree: 14 files outside the samples, 12 of them matched by the new line\n"
    "against tree: 4 named today by lines 7, 12: FMT eleven\n"
    "against tree: 2 named today by line 8: FMT twelve\n"
    "against tree: 1 named today by line 9: FMT thirteen\n"
    "against tree: 1 named today by line 10: FMT fourteen\n"
    "against tree: 1 named today by line 11: FMT fifteen\n"
    "against tree: 1 more named today by 1 other description\n"
    "against tree: 2 of unknown format today\n";

// A folder that can't be used costs only its count: the message comes first, the line is still
// proposed and the status stays 0. The notes repeat the folder as it was typed, so tree/ keeps its
// slash. A folder from which nothing matches gets the one counting line, and unreadable entries
// are counted apart from the files.
INSTANTIATE_TEST_SUITE_P(
    Against, Learn,
    ::testing::Values(
        LearnCase{"FalseMatchesCountedAndNamed",
                  Learning("learn.dat", {"--against", "tree", "fmt-01", "fmt-200", "tree/fmt-127"}),
                  "070077084???" + kPlaceholder,
                  "3 samples, 3 distinct codes\n" + kNoLine + kShadowsFmt + kAgainstNotes},
        LearnCase{"AgainstJoinedAndTrailingSlash", Learning("empty.dat", {"--against=tree/", "upper", "fmt3"}),
                  "07007708405?" + kPlaceholder,
                  "2 samples, 2 distinct codes\n" + kNoLine +
                      "against tree/: 16 files outside the samples, 0 of them matched by the new line\n"},
        LearnCase{"UnreadableFilesAndFoldersCounted",
                  Learning("learn.dat", {"--against", "locked", "fmt-01", "fmt-200", "tree/fmt-127"}),
                  "070077084???" + kPlaceholder,
                  "3 samples, 3 distinct codes\n" + kNoLine + kShadowsFmt +
                      "against locked: 1 file outside the samples, 1 of them matched by the new line\n"
                      "against locked: 1 named today by line 7: FMT eleven\n"
                      "against locked: 2 files or folders could not be read\n",
                  0, std::nullopt, false, true},
        LearnCase{"AgainstAFile", Learning("empty.dat", {"--against", "png2", "png1"}), "137080078071" + kPlaceholder,
                  "kelvane-cli: png2: Not a folder.\n1 sample, 1 distinct code\n" + kNoLine},
        LearnCase{"AgainstNothing", Learning("empty.dat", {"--against", "nowhere", "png1"}),
                  "137080078071" + kPlaceholder,
                  "kelvane-cli: nowhere: File not found.\n1 sample, 1 distinct code\n" + kNoLine},
        // What opening the folder says, as a check says it.
        LearnCase{"AgainstALoopOfLinks", Learning("empty.dat", {"--against", "loop-a", "png1"}),
                  "137080078071" + kPlaceholder,
                  "kelvane-cli: loop-a: Too many levels of symbolic links.\n1 sample, 1 distinct code\n" + kNoLine},
        LearnCase{"AgainstABrokenLink", Learning("empty.dat", {"--against", "broken", "png1"}),
                  "137080078071" + kPlaceholder,
                  "kelvane-cli: broken: File not found.\n1 sample, 1 distinct code\n" + kNoLine}),
    [](const auto& info) { return std::string(info.param.name); });

// A sample that can't be read is reported and left out, and the status stays 0 as long as one
// other is read; with none, no line is proposed and the status is 1. The case with merged errors
// fixes the order: failures, the line, the notes. Standard input counts as a sample like any
// other: FMT3 on it with upper gives what the file fmt3 does. A description is written byte for
// byte, including a tab and a byte that is not UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Samples, Learn,
    ::testing::Values(
        LearnCase{"FailuresAsACheckWritesThem", Learning("empty.dat", {"png1", "missing", "pngs", "png1/x"}),
                  "137080078071" + kPlaceholder,
                  "kelvane-cli: missing: File not found.\n"
                  "kelvane-cli: pngs: Is a folder (use -r).\n"
                  "kelvane-cli: png1/x: Not a directory.\n"
                  "1 sample, 1 distinct code\n" +
                      kNoLine},
        LearnCase{"FailuresInTheirPlaceThenTheLineThenTheNotes", Learning("learn.dat", {"missing", "png1"}),
                  "kelvane-cli: missing: File not found.\n137080078071" + kPlaceholder +
                      "1 sample, 1 distinct code\n"
                      "png1: already named by line 1: " +
                      kPngEntry +
                      "\n"
                      "line 1 matches every sample: the new line must come before it to take effect: " +
                      kPngEntry + "\nput first, the new line would shadow line 1: " + kPngEntry + "\n",
                  "", 0, std::nullopt, true},
        LearnCase{"NoSampleRead", Learning("empty.dat", {"missing", "pngs"}), "",
                  "kelvane-cli: missing: File not found.\n"
                  "kelvane-cli: pngs: Is a folder (use -r).\n"
                  "kelvane-cli: no sample could be read, so no line is proposed\n",
                  1},
        LearnCase{"EmptyList", Learning("empty.dat", {"-f", "nothing.list"}), "",
                  "kelvane-cli: no sample could be read, so no line is proposed\n", 1},
        LearnCase{"Recursive", Learning("empty.dat", {"-r", "pngs"}), "137080078071" + kPlaceholder,
                  "3 samples, 1 distinct code\n" + kNoLine},
        LearnCase{"List", Learning("empty.dat", {"-f", "fmt.list"}), "07007708405?" + kPlaceholder,
                  "2 samples, 2 distinct codes\n" + kNoLine},
        LearnCase{"NulList", Learning("empty.dat", {"-0", "-f", "fmt.nul"}), "07007708405?" + kPlaceholder,
                  "2 samples, 2 distinct codes\n" + kNoLine},
        LearnCase{"StandardInput", Learning("empty.dat", {"-", "upper"}), "07007708405?" + kPlaceholder,
                  "2 samples, 2 distinct codes\n" + kNoLine, 0, "FMT3"},
        LearnCase{"NamesEscapedInNotes", Learning("empty.dat", {"ctl\x01"}), "065066??????" + kPlaceholder,
                  "1 sample, 1 distinct code\n"
                  "ctl\\001: 2 significant bytes: groups 3-4 of its code 065066000000 are filler, so their places are "
                  "wildcarded\n" +
                      kNoLine},
        LearnCase{"DescriptionGivenAsItIs",
                  Learning("empty.dat", {"--describe", "Формат FMT\t\xC0 (.fmt; application/x-fmt)", "upper"}),
                  "070077084050 Формат FMT\t\xC0 (.fmt; application/x-fmt)\n", "1 sample, 1 distinct code\n" + kNoLine},
        LearnCase{"DescriptionJoined", Learning("empty.dat", {"--describe=FMT", "upper"}), "070077084050 FMT\n",
                  "1 sample, 1 distinct code\n" + kNoLine}),
    [](const auto& info) { return std::string(info.param.name); });

// Expected when output goes to /dev/full, a device on which writes fail for lack of space.
const std::string kFull = "kelvane-cli: standard output: Disk full.\n";

// Each case here ends with status 2. The messages on excluded options name --learn second
// whichever order the options are given in, and the cases try both orders. A failed write outranks
// a missing sample: FullOutputWithoutASample expects 2, where the same failure with a working
// output gives 1. With --json the missing sample is not written to the errors, so only the message
// about the output is left there.
INSTANTIATE_TEST_SUITE_P(
    Errors, Learn,
    ::testing::Values(
        LearnCase{"DescribeWithoutLearn",
                  {"--describe", "x", "png1"},
                  "",
                  "kelvane-cli: --describe needs --learn\n" + kTry,
                  2},
        LearnCase{"AgainstWithoutLearn",
                  {"--against", "tree", "png1"},
                  "",
                  "kelvane-cli: --against needs --learn\n" + kTry,
                  2},
        LearnCase{
            "WithList", {"--learn", "--list"}, "", "kelvane-cli: --list and --learn exclude each other\n" + kTry, 2},
        LearnCase{"WithCheckBase",
                  {"--check-base", "--learn", "png1"},
                  "",
                  "kelvane-cli: --check-base and --learn exclude each other\n" + kTry,
                  2},
        LearnCase{"WithMimeType",
                  {"--learn", "--mime-type", "png1"},
                  "",
                  "kelvane-cli: --mime-type and --learn exclude each other\n" + kTry,
                  2},
        LearnCase{"WithExtension",
                  {"--extension", "--learn", "png1"},
                  "",
                  "kelvane-cli: --extension and --learn exclude each other\n" + kTry,
                  2},
        LearnCase{"WithExplain",
                  {"--learn", "--explain", "png1"},
                  "",
                  "kelvane-cli: --explain and --learn exclude each other\n" + kTry,
                  2},
        LearnCase{"NoSample",
                  {"--learn", "--describe", "x"},
                  "",
                  "kelvane-cli: --learn needs a SAMPLE or -f LIST\n" + kTry,
                  2},
        LearnCase{"EmptyDescription",
                  {"--learn", "--describe=", "png1"},
                  "",
                  "kelvane-cli: --describe needs a text\n" + kTry,
                  2},
        LearnCase{"DescriptionOfTwoLines",
                  {"--learn", "--describe", "a\nb", "png1"},
                  "",
                  "kelvane-cli: --describe takes one line of text, without CR, LF or Ctrl-Z\n" + kTry,
                  2},
        LearnCase{"DescriptionWithACr",
                  {"--learn", "--describe", "a\rb", "png1"},
                  "",
                  "kelvane-cli: --describe takes one line of text, without CR, LF or Ctrl-Z\n" + kTry,
                  2},
        LearnCase{"DescriptionWithACtrlZ",
                  {"--learn", "--describe", "a\x1a", "png1"},
                  "",
                  "kelvane-cli: --describe takes one line of text, without CR, LF or Ctrl-Z\n" + kTry,
                  2},
        LearnCase{"EmptyAgainst",
                  {"--learn", "--against=", "png1"},
                  "",
                  "kelvane-cli: --against needs a folder name\n" + kTry,
                  2},
        LearnCase{"StandardInputTwice",
                  {"--learn", "-", "-f", "-"},
                  "",
                  "kelvane-cli: standard input can't be both FILE - and LIST -\n" + kTry,
                  2},
        LearnCase{"UnreadableBase", Learning("missing.dat", {"png1"}), "",
                  "kelvane-cli: missing.dat: File not found.\n", 2},
        LearnCase{"FullOutput", Learning("empty.dat", {"png1"}), "", "1 sample, 1 distinct code\n" + kNoLine + kFull, 2,
                  std::nullopt, false, false, "/dev/full"},
        LearnCase{"FullOutputWithoutASample", Learning("empty.dat", {"--json", "missing"}), "", kFull, 2, std::nullopt,
                  false, false, "/dev/full"}),
    [](const auto& info) { return std::string(info.param.name); });

// One object on one line, with the keys in a fixed order since the text is compared as it is.
// Failures go into its errors array and standard error stays empty, even if the status is 1.
// Values that have no meaning without a sample are null, while lists stay as empty arrays. A byte
// that is not UTF-8 becomes the replacement character; for a name, name_bytes then adds the raw
// bytes in Base64. The newline stands in an ordinary literal because a raw one would hold a
// backslash and an n.
INSTANTIATE_TEST_SUITE_P(
    Json, Learn,
    ::testing::Values(
        LearnCase{
            "NamedFirstMatchAndShadows", Learning("learn.dat", {"--json", "jfif", "exif"}),
            R"J({"line": "25521625522? <describe the format> (.ext; type/subtype)", "signature": "25521625522?", )J"
            R"J("description": "<describe the format> (.ext; type/subtype)", "samples": 2, "codes": 2, )J"
            R"J("short": [], "named": [{"name": "jfif", "line": 2, "signature": "255216255224", )J"
            R"J("description": "JPEG JFIF"}, {"name": "exif", "line": 3, "signature": "255216255225", )J"
            R"J("description": "JPEG Exif"}], "first_match": {"line": 4, "signature": "255216255???", )J"
            R"J("description": "JPEG"}, "shadows": [{"line": 2, "signature": "255216255224", "description": )J"
            R"J("JPEG JFIF"}, {"line": 3, "signature": "255216255225", "description": "JPEG Exif"}], )J"
            R"J("fixed_digits": 11, "open": false, "against": null, "errors": []})J"
            "\n",
            ""},
        LearnCase{"ShortAndOpen", Learning("empty.dat", {"--json", "--describe", "A \"quoted\" \xC0", "s1"}),
                  R"J({"line": "065????????? A \"quoted\" �", "signature": "065?????????", )J"
                  R"J("description": "A \"quoted\" �", "samples": 1, "codes": 1, )J"
                  R"J("short": [{"name": "s1", "code": "065000000000", "bytes": 1}], "named": [], )J"
                  R"J("first_match": null, "shadows": [], "fixed_digits": 3, "open": true, "against": null, )J"
                  R"J("errors": []})J"
                  "\n",
                  ""},
        LearnCase{
            "AgainstAndFailures",
            Learning("learn.dat", {"--json", "--against", "tree", "fmt-01", "missing", "fmt-200", "tree/fmt-127"}),
            R"J({"line": "070077084??? <describe the format> (.ext; type/subtype)", "signature": "070077084???", )J"
            R"J("description": "<describe the format> (.ext; type/subtype)", "samples": 3, "codes": 3, )J"
            R"J("short": [], "named": [], "first_match": null, "shadows": [)J"
            R"J({"line": 7, "signature": "070077084011", "description": "FMT eleven"}, )J"
            R"J({"line": 8, "signature": "070077084012", "description": "FMT twelve"}, )J"
            R"J({"line": 9, "signature": "070077084013", "description": "FMT thirteen"}, )J"
            R"J({"line": 10, "signature": "070077084014", "description": "FMT fourteen"}, )J"
            R"J({"line": 11, "signature": "070077084015", "description": "FMT fifteen"}, )J"
            R"J({"line": 12, "signature": "070077084016", "description": "FMT eleven"}, )J"
            R"J({"line": 14, "signature": "070077084017", "description": "FMT seventeen"}], )J"
            R"J("fixed_digits": 9, "open": false, "against": {"folder": "tree", "files": 14, "matched": 12, )J"
            R"J("unreadable": 0, "names": [)J"
            R"J({"description": "FMT eleven", "lines": [7, 12], "count": 4}, )J"
            R"J({"description": "FMT twelve", "lines": [8], "count": 2}, )J"
            R"J({"description": "FMT thirteen", "lines": [9], "count": 1}, )J"
            R"J({"description": "FMT fourteen", "lines": [10], "count": 1}, )J"
            R"J({"description": "FMT fifteen", "lines": [11], "count": 1}, )J"
            R"J({"description": "FMT seventeen", "lines": [14], "count": 1}, )J"
            R"J({"description": null, "lines": [], "count": 2}]}, )J"
            R"J("errors": [{"name": "missing", "error": "File not found"}]})J"
            "\n",
            ""},
        LearnCase{
            "AgainstAFileIsAFailure", Learning("empty.dat", {"--json", "--against", "png2", "png1"}),
            R"J({"line": "137080078071 <describe the format> (.ext; type/subtype)", "signature": "137080078071", )J"
            R"J("description": "<describe the format> (.ext; type/subtype)", "samples": 1, "codes": 1, )J"
            R"J("short": [], "named": [], "first_match": null, "shadows": [], "fixed_digits": 12, )J"
            R"J("open": false, "against": null, "errors": [{"name": "png2", "error": "Not a folder"}]})J"
            "\n",
            ""},
        // Four fixed digits are the fewest that are not open.
        LearnCase{
            "FourFixedDigitsAreNotOpen", Learning("empty.dat", {"--json", "s2", "ap"}),
            R"J({"line": "0650???????? <describe the format> (.ext; type/subtype)", "signature": "0650????????", )J"
            R"J("description": "<describe the format> (.ext; type/subtype)", "samples": 2, "codes": 2, )J"
            R"J("short": [{"name": "s2", "code": "065066000000", "bytes": 2}, )J"
            R"J({"name": "ap", "code": "065080000000", "bytes": 2}], "named": [], )J"
            R"J("first_match": null, "shadows": [], "fixed_digits": 4, "open": false, "against": null, )J"
            R"J("errors": []})J"
            "\n",
            ""},
        // Two names that read the same as text are told apart by their bytes.
        LearnCase{
            "NamesNotUtf8", Learning("empty.dat", {"--json", "bad\xFF", "bad\xFE"}),
            R"J({"line": "065066?????? <describe the format> (.ext; type/subtype)", "signature": "065066??????", )J"
            R"J("description": "<describe the format> (.ext; type/subtype)", "samples": 2, "codes": 1, )J"
            R"J("short": [{"name": "bad�", "name_bytes": "YmFk/w==", "code": "065066000000", "bytes": 2}, )J"
            R"J({"name": "bad�", "name_bytes": "YmFk/g==", "code": "065066000000", "bytes": 2}], "named": [], )J"
            R"J("first_match": null, "shadows": [], "fixed_digits": 6, "open": false, "against": null, )J"
            R"J("errors": []})J"
            "\n",
            ""},
        LearnCase{"NoSampleRead", Learning("empty.dat", {"--json", "missing", "pngs"}),
                  R"J({"line": null, "signature": null, "description": null, "samples": 0, "codes": 0, "short": [], )J"
                  R"J("named": [], "first_match": null, "shadows": [], "fixed_digits": null, "open": null, )J"
                  R"J("against": null, "errors": [{"name": "missing", "error": "File not found"}, )J"
                  R"J({"name": "pngs", "error": "Is a folder (use -r)"}]})J"
                  "\n",
                  "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Looks for pieces of the help, not the whole text, so that other options can change without
// touching this test. The spaces around the option names are part of what is looked for: they tie
// the match to the option's own entry and not to a mention in running text.
TEST(LearnHelp, ListsTheMode)
{
    const CliResult r = RunCli({.args = {"--help"}});
    EXPECT_EQ(r.status, 0);
    for (const char* text :
         {"  or:  kelvane-cli --learn [--describe=TEXT] [--against=DIR] [-B PATH] SAMPLE...\n", "      --learn  ",
          "      --describe=TEXT  ", "      --against=DIR  ", "\"<describe the format> (.ext; type/subtype)\""})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

// The proposed line put into the base where the notes say it takes effect,
// before the first line that names any sample: each sample is then named by
// it, and the base check reports the placeholder there and, as shadowed by
// it, the lines after it that the notes said it would shadow; with a
// description, no placeholder.
struct RoundTrip {
    const char* name;
    // Names relative to the shared sample folder. Each must be readable, because the test then
    // checks every one of them against the new base.
    std::vector<std::string> samples;
};
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

// A fixture of its own because its parameter type differs from that of Learn.
class LineInTheBase : public ::testing::TestWithParam<RoundTrip> {};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_P(LineInTheBase, NamesItsSamplesWhereTheNotesSay)
{
    const Samples& samples = SampleFolder();
    // Both passes propose the same signature and differ in the description, which decides whether
    // the base check must complain of the placeholder.
    for (const bool described : {false, true}) {
        std::vector<std::string> args = {"--learn", "--json", "-B", "learn.dat"};
        if (described)
            args.insert(args.end(), {"--describe", "New format (.new; application/x-new)"});
        args.insert(args.end(), GetParam().samples.begin(), GetParam().samples.end());
        const CliResult learnt = RunCli({.args = args, .cwd = samples.dir.Path().string()});
        // Stops here on failure, because parsing an output that is not JSON would throw and hide
        // the program's own message.
        ASSERT_EQ(learnt.status, 0) << learnt.err;
        const json proposal = json::parse(learnt.out);

        // Lines counted from 1; the new line goes in before line `at`.
        std::vector<std::string> base = Lines(kBase);
        int at = static_cast<int>(base.size()) + 1;
        for (const json& named : proposal["named"])
            at = std::min(at, named["line"].get<int>());
        // The new line must also come before a line that matches all the samples, or that line
        // would go on naming them.
        if (!proposal["first_match"].is_null())
            at = std::min(at, proposal["first_match"]["line"].get<int>());
        // Line numbers start at 1 and iterators at 0, hence at - 1. For the appended case this is
        // the end of the vector, where inserting is allowed.
        base.insert(base.begin() + (at - 1), proposal["line"].get<std::string>());
        std::string text;
        for (const std::string& line : base)
            text += line + "\n";
        // The changed base goes into a folder of its own, so learn.dat and the shared samples stay
        // as the other tests expect them.
        TempDir dir;
        const std::string path = dir.Write("new.dat", text);

        // The first matching line names a file, so getting the number `at` shows both that the
        // proposal matches this sample and that no earlier line takes it.
        for (const std::string& sample : GetParam().samples) {
            const CliResult checked =
                RunCli({.args = {"--json", "-B", path, sample}, .cwd = samples.dir.Path().string()});
            EXPECT_EQ(json::parse(checked.out)["line"], at) << sample << " described " << described;
        }

        // The base check writes one problem a line, each beginning with the path and the line
        // number. The path is the one passed in, so the same string serves as the prefix.
        const std::vector<std::string> problems = Lines(RunCli({.args = {"--check-base", path}}).out);
        const std::string prefix = path + ":";
        // Compares whole lines, so a change in the wording of a problem fails the test as well.
        const auto reported = [&](const std::string& line) {
            return std::find(problems.begin(), problems.end(), prefix + line) != problems.end();
        };
        // Must be reported in the pass without a description and must be absent in the other, so
        // one comparison covers both.
        EXPECT_EQ(reported(std::to_string(at) +
                           ": the description still holds the placeholder \"<describe the format>\": the format is "
                           "not described yet"),
                  !described);
        for (const std::string& problem : problems)
            EXPECT_FALSE(problem.starts_with(prefix + std::to_string(at) + ": shadowed")) << problem;
        for (const json& shadowed : proposal["shadows"]) {
            const int line = shadowed["line"].get<int>();
            if (line >= at) {
                EXPECT_TRUE(reported(std::to_string(line + 1) + ": shadowed by line " + std::to_string(at) +
                                     ", which matches every code this entry matches"))
                    << line;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SampleSets, LineInTheBase,
                         ::testing::Values(RoundTrip{"Identical", {"png1", "png2", "png3"}},
                                           RoundTrip{"OneDigit", {"upper", "fmt3"}},
                                           RoundTrip{"WholeByte", {"fmt-01", "fmt-200", "tree/fmt-127"}},
                                           RoundTrip{"Short", {"s2", "s3", "s4", "spaced"}},
                                           RoundTrip{"NamedByTwoLines", {"jfif", "exif"}},
                                           RoundTrip{"ShadowedByAnEarlierLine", {"mz1", "mz2"}},
                                           RoundTrip{"ShortAmongFull", {"png1", "png-cut"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvane::testing
