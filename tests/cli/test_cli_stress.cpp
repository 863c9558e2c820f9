// kelvane-cli's parallel checking under stress: long lists of good and failing
// names, lists that can't be opened between good ones, a list on standard input
// that closes late, a walk through folders that can't be read and a walk of
// /proc, each at several job counts and again and again, since a race shows in
// some runs only. Every run must end and give the output of one thread, byte for
// byte, on each stream and with both streams in one pipe. And standard input
// that is closed altogether reads as an empty list.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "cli_runner.h"
#include "same_bytes.h"
#include "scene.h"

namespace kelvane::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

const std::string kBase = "137080078071 PNG\n080075003004 ZIP\n065066067068 Text\n";
const std::string kPngBytes = "\x89PNG\r\n\x1a\n";
const std::string kZipBytes("PK\x03\x04\x14\0", 6);
const std::string kContents[] = {"abcd", kPngBytes, kZipBytes, ""};
const std::string kResults[] = {"065066067068 Text\n", "137080078071 PNG\n", "080075003004 ZIP\n",
                                "000000000000 Неизвестный формат\n"};

// A hung run is killed well before the suite's own timeout, so that the rounds
// after it still report.
constexpr milliseconds kGuard{30000};
constexpr int kRounds = 5;

std::string Numbered(const char* format, int i)
{
    char name[64];
    std::snprintf(name, sizeof name, format, i);
    return name;
}

// many/: 2000 files; list: each of them, with missing names, the folder itself
// (no -r), names holding NUL or ending in CR and empty lines among them, about
// 3000 names in all; short: its first 150 lines.
void MixedNames(Scene& s)
{
    s.Write("base.dat", kBase);
    s.Folder("many");
    std::string list;
    for (int i = 0; i < 2000; ++i) {
        const std::string name = Numbered("many/f%04d", i);
        s.Write(name, kContents[i % 4]);
        list += name + "\n";
        if (i % 5 == 0)
            list += Numbered("many/missing%d\n", i);
        if (i % 7 == 0)
            list += "many\n";
        if (i % 11 == 0)
            list += std::string("nul\0name\n", 9);
        if (i % 13 == 0)
            list += name + "\r\n";
        if (i % 3 == 0)
            list += "\n";
    }
    s.Write("list", list);
    std::size_t cut = 0;
    for (int line = 0; line < 150; ++line)
        cut = list.find('\n', cut) + 1;
    s.Write("short", list.substr(0, cut));
}

// walk/: 24 folders of 40 files; a third of them closed to everyone but their
// owner (root, whom the run leaves behind), another third with a subfolder.
void UnreadableFolders(Scene& s)
{
    s.Write("base.dat", kBase);
    s.Folder("walk");
    for (int d = 0; d < 24; ++d) {
        const std::string folder = Numbered("walk/d%02d", d);
        s.Folder(folder);
        for (int f = 0; f < 40; ++f)
            s.Write(folder + Numbered("/f%02d", f), kContents[(d + f) % 4]);
        if (d % 3 == 0) {
            s.Folder(folder + "/sub");
            for (int f = 0; f < 10; ++f)
                s.Write(folder + Numbered("/sub/g%d", f), kContents[f % 4]);
        }
        if (d % 3 == 1)
            fs::permissions(s / folder, fs::perms::none);
    }
}

void BaseOnly(Scene& s) { s.Write("base.dat", kBase); }

std::vector<std::string> ThirtyFailingListsAmongGood()
{
    std::vector<std::string> args;
    for (int i = 0; i < 30; ++i)
        args.insert(args.end(), {"-f", "/nonexistent", "-f", "short"});
    return args;
}

struct StressCase {
    const char* name;
    std::function<void(Scene&)> setup;
    std::vector<std::string> args;
    int status;  // of the run on one thread; -1: 0 or 1, and nothing compared
    milliseconds holdInput{0};
    bool asNobody = false;
    int rounds = kRounds;
};
void PrintTo(const StressCase& c, std::ostream* os) { *os << c.name; }

const StressCase kCases[] = {
    {"MixedList", MixedNames, {"-f", "list"}, 1, milliseconds(0), false, 8},
    {"FailingListsAmongGood", MixedNames, ThirtyFailingListsAmongGood(), 1, milliseconds(0), false, 8},
    // (sleep 0.3) | kelvane-cli -f - -f /nonexistent -f short
    {"StandardInputClosingLate", MixedNames, {"-f", "-", "-f", "/nonexistent", "-f", "short"}, 1, milliseconds(300)},
    {"WalkWithUnreadableFolders", UnreadableFolders, {"-r", "walk"}, 1, milliseconds(0), true, 10},
    {"WalkOfProc", BaseOnly, {"-r", "/proc"}, -1, milliseconds(0), false, 5},
};

class Stress : public ::testing::TestWithParam<std::tuple<StressCase, unsigned>> {};

TEST_P(Stress, EveryRunEndsWithTheOutputOfOneThread)
{
    const auto& [c, jobs] = GetParam();
    if (c.asNobody && ::geteuid() == 0 && !CanDropRoot())
        GTEST_SKIP() << "root reads every folder, and the user nobody can't reach the program here";
    Scene scene;
    c.setup(scene);
    // Closed folders are opened again for the scene to be removed by a user
    // that root's rights don't cover.
    struct Reopen {
        const Scene& scene;
        ~Reopen()
        {
            std::error_code ignored;
            for (const auto& entry : fs::directory_iterator(scene / "walk", ignored))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    } reopen{scene};
    const auto run = [&, &c = c](unsigned threads, bool merge) {
        std::vector<std::string> args{"-B", "base.dat", "-j", std::to_string(threads)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CliRun cli{.args = args, .cwd = scene.dir.Path(), .mergeErrors = merge};
        cli.asNobody = c.asNobody && CanDropRoot();
        if (c.holdInput.count() > 0)
            cli.input = "";
        cli.holdInput = c.holdInput;
        cli.guard = kGuard;
        return RunCli(cli);
    };
    if (c.status < 0) {
        for (int round = 0; round < c.rounds; ++round) {
            const CliResult r = run(jobs, false);
            EXPECT_TRUE(r.status == 0 || r.status == 1) << "status " << r.status << "\n" << r.err.substr(0, 2000);
        }
        return;
    }
    const CliResult apart = run(1, false);
    const CliResult merged = run(1, true);
    ASSERT_EQ(apart.status, c.status) << apart.err.substr(0, 2000);
    ASSERT_FALSE(apart.out.empty());
    ASSERT_FALSE(apart.err.empty());
    for (int round = 0; round < c.rounds && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const CliResult r = run(jobs, false);
        EXPECT_EQ(r.status, apart.status);
        EXPECT_TRUE(SameBytes(r.out, apart.out)) << "standard output";
        EXPECT_TRUE(SameBytes(r.err, apart.err)) << "standard error";
        const CliResult m = run(jobs, true);
        EXPECT_EQ(m.status, merged.status);
        EXPECT_TRUE(SameBytes(m.out, merged.out)) << "both streams in one pipe";
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, Stress,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(2u, 3u, 4u, 8u, 16u)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_Jobs" +
                                    std::to_string(std::get<1>(info.param));
                         });

// Standard input closed (<&-): every reader of it fails as FILE "-" does, with
// "Bad file descriptor", rather than reading nothing, and the lists after it
// are read in full, every time.
class ClosedStandardInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene.Write("base.dat", kBase);
        scene.Folder("files");
        std::string list;
        for (int i = 0; i < 300; ++i) {
            const std::string name = Numbered("files/f%03d", i);
            scene.Write(name, kContents[i % 4]);
            list += name + "\n";
            expected += name + ": " + kResults[i % 4];
        }
        scene.Write("list", list);
    }

    CliResult Run(std::vector<std::string> args, bool withBase = true) const
    {
        if (withBase)
            args.insert(args.begin(), {"-B", "base.dat"});
        return RunCli({.args = args, .cwd = scene.dir.Path(), .inputClosed = true, .guard = kGuard});
    }

    Scene scene;
    std::string expected;
};

const std::string kClosed = "kelvane-cli: -: Bad file descriptor.\n";

TEST_F(ClosedStandardInput, ListAfterItIsReadInFull)
{
    for (int round = 0; round < 10 && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const CliResult r = Run({"-j", "4", "-f", "-", "-f", "list"});
        EXPECT_TRUE(SameBytes(r.out, expected));
        EXPECT_EQ(r.err, kClosed);
        EXPECT_EQ(r.status, 1);
    }
}

struct ClosedCase {
    const char* name;
    std::vector<std::string> args;
    bool withBase;
    std::string out, err;
    int status;
};
void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

class ClosedStandardInputRead : public ClosedStandardInput, public ::testing::WithParamInterface<ClosedCase> {};

TEST_P(ClosedStandardInputRead, FailsAsItsReaderFails)
{
    const ClosedCase& c = GetParam();
    const CliResult r = Run(c.args, c.withBase);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Readers, ClosedStandardInputRead,
                         ::testing::Values(
                             // A name that can't be checked fails in its place, and the rest is
                             // checked.
                             ClosedCase{"FileDash",
                                        {"files/f000", "-", "files/f001"},
                                        true,
                                        "files/f000: " + kResults[0] + "files/f001: " + kResults[1],
                                        kClosed,
                                        1},
                             ClosedCase{"ListDash", {"-f", "-"}, true, "", kClosed, 1},
                             // A base that can't be read ends the run.
                             ClosedCase{"BaseDash", {"-B", "-", "files/f000"}, false, "", kClosed, 2},
                             ClosedCase{"CheckBaseDash", {"--check-base", "-"}, false, "", kClosed, 2},
                             ClosedCase{"LearnDash",
                                        {"--learn", "-"},
                                        true,
                                        "",
                                        kClosed + "kelvane-cli: no sample could be read, so no line is proposed\n",
                                        1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvane::testing
