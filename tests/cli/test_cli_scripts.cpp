// kelvane-cli as scripts use it: JSON Lines parsed back field by field, NUL
// lists as find -print0 writes them, and the progress line, which belongs on a
// terminal only and must leave nothing behind there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli_runner.h"
#include "scene.h"
#include "text.h"

namespace kelvane::testing {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// Line numbers are not slot numbers (an empty line), one description is
// Windows-1251, one holds a quote and a backslash.
const std::string kBase =
    "137080078071 Изображение PNG (.png, .apng; image/png)\n"
    "\n"
    "070079079033 Foo data (без расширения; application/x-foo)\n"
    "080075003004 \xC0\xF0\xF5\xE8\xE2 ZIP\n"
    "065066067068 Text \"quoted\" \\ back (.txt; text/plain)\n";

const std::string kPngBytes = "\x89PNG\r\n\x1a\n";
const std::string kZipBytes("PK\x03\x04\x14\0", 6);

void Samples(Scene& s)
{
    s.Write("base.dat", kBase);
    s.Write("png", kPngBytes);
    s.Write("foo", "FOO!");
    s.Write("zip", kZipBytes);
    s.Write("abcd", "abcd");
    s.Write("none", "xyz1");
    s.Write("two\nlines", kPngBytes);
    s.Write("bad\xFF\xFEname", kPngBytes);
    s.Write("ctl\x01\x1F\x7F", kPngBytes);
    s.Write("c1\xC2\x9Bname", kPngBytes);
    s.Write("a\\xFF", kPngBytes);  // a real backslash: text, unlike the byte 0xFF
    s.Write("a\xFF", kPngBytes);
    s.Write("ls\u2028ps\u2029", kPngBytes);
    s.Folder("tree");
}

const json kPngFields = {{"code", "137080078071"},
                         {"description", "Изображение PNG (.png, .apng; image/png)"},
                         {"mime", "image/png"},
                         {"extensions", {"png", "apng"}},
                         {"line", 1}};

json Named(std::string_view name, json fields)
{
    fields["name"] = name;
    return fields;
}

// A name that is not UTF-8: its text with U+FFFD for each such byte, and its
// bytes in base64.
json NotUtf8Named(std::string_view name, std::string_view bytes, json fields)
{
    fields["name"] = name;
    fields["name_bytes"] = bytes;
    return fields;
}

struct JsonCase {
    const char* name;
    std::vector<std::string> args;
    json expected;  // the one line's object
    int status = 0;
};
void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.name; }

// Parses one line of output, which must be one JSON object on one line of
// strict UTF-8.
json ParseLine(std::string_view line)
{
    EXPECT_TRUE(IsStrictUtf8(line)) << ::testing::PrintToString(std::string(line));
    json parsed = json::parse(line.begin(), line.end(), nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << "not JSON: " << ::testing::PrintToString(std::string(line));
    EXPECT_TRUE(parsed.is_object()) << line;
    return parsed;
}

void ExpectFields(const json& parsed, const json& expected)
{
    for (const auto& [key, value] : expected.items()) {
        ASSERT_TRUE(parsed.contains(key)) << "no field " << key << " in " << parsed.dump();
        EXPECT_EQ(parsed[key], value) << "field " << key;
    }
    EXPECT_EQ(parsed.size(), expected.size()) << "other fields in " << parsed.dump();
}

class JsonLines : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonLines, FieldByField)
{
    const JsonCase& c = GetParam();
    Scene scene;
    Samples(scene);
    std::vector<std::string> args{"-B", "base.dat", "--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult r = RunCli({.args = args, .cwd = scene.dir.Path(), .input = "abcd"});
    ASSERT_TRUE(r.out.ends_with('\n')) << r.out;
    ASSERT_EQ(r.out.find('\n'), r.out.size() - 1) << "more than one line: " << r.out;
    ExpectFields(ParseLine(std::string_view(r.out).substr(0, r.out.size() - 1)), c.expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Names, JsonLines,
    ::testing::Values(
        JsonCase{"Match", {"png"}, Named("png", kPngFields)},
        JsonCase{"BriefChangesNothing", {"-b", "png"}, Named("png", kPngFields)},
        JsonCase{"TailSayingThereIsNoExtension",
                 {"foo"},
                 {{"name", "foo"},
                  {"code", "070079079033"},
                  {"description", "Foo data (без расширения; application/x-foo)"},
                  {"mime", "application/x-foo"},
                  {"extensions", json::array()},
                  {"line", 3}}},
        JsonCase{"Windows1251DescriptionWithoutTail",
                 {"zip"},
                 {{"name", "zip"},
                  {"code", "080075003004"},
                  {"description", "Архив ZIP"},
                  {"mime", "application/octet-stream"},
                  {"extensions", json::array()},
                  {"line", 4}}},
        JsonCase{"QuoteAndBackslashInADescription",
                 {"abcd"},
                 {{"name", "abcd"},
                  {"code", "065066067068"},
                  {"description", "Text \"quoted\" \\ back (.txt; text/plain)"},
                  {"mime", "text/plain"},
                  {"extensions", {"txt"}},
                  {"line", 5}}},
        JsonCase{"NoMatch",
                 {"none"},
                 {{"name", "none"},
                  {"code", "088089090049"},
                  {"description", nullptr},
                  {"mime", "application/octet-stream"},
                  {"extensions", json::array()},
                  {"line", nullptr}}},
        JsonCase{"StandardInput",
                 {"-"},
                 {{"name", "-"},
                  {"code", "065066067068"},
                  {"description", "Text \"quoted\" \\ back (.txt; text/plain)"},
                  {"mime", "text/plain"},
                  {"extensions", {"txt"}},
                  {"line", 5}}},
        JsonCase{"NameWithANewline", {"two\nlines"}, Named("two\nlines", kPngFields)},
        JsonCase{"NameNotUtf8", {"bad\xFF\xFEname"}, NotUtf8Named("bad\uFFFD\uFFFDname", "YmFk//5uYW1l", kPngFields)},
        JsonCase{"BackslashXInANameIsText", {"a\\xFF"}, Named("a\\xFF", kPngFields)},
        JsonCase{"ByteFFInAName", {"a\xFF"}, NotUtf8Named("a\uFFFD", "Yf8=", kPngFields)},
        JsonCase{"ControlsInAName", {"ctl\x01\x1F\x7F"}, Named("ctl\x01\x1F\x7F", kPngFields)},
        JsonCase{"C1ControlInAName", {"c1\xC2\x9Bname"}, Named("c1\xC2\x9Bname", kPngFields)},
        JsonCase{"MissingFile", {"missing"}, {{"name", "missing"}, {"error", "File not found"}}, 1},
        JsonCase{"FolderWithoutRecursive", {"tree"}, {{"name", "tree"}, {"error", "Is a folder (use -r)"}}, 1},
        JsonCase{"MissingNameNotUtf8",
                 {"no\xC0"},
                 {{"name", "no\uFFFD"}, {"name_bytes", "bm/A"}, {"error", "File not found"}},
                 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Control characters are JSON escapes in the text itself, so no byte of the
// line can drive a terminal that shows it; so are U+2028 and U+2029, at which
// tools that split text at Unicode line ends would split the record.
TEST(JsonText, ControlsAreEscapes)
{
    Scene scene;
    Samples(scene);
    scene.Write("c1\xC2\x9F", kPngBytes);  // the last C1 control
    const CliResult r = RunCli(
        {.args = {"-B", "base.dat", "--json", "ctl\x01\x1F\x7F", "c1\xC2\x9Bname", "ls\u2028ps\u2029", "c1\xC2\x9F"},
         .cwd = scene.dir.Path()});
    EXPECT_NE(r.out.find(R"("name": "ctl\u0001\u001f\u007f")"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"("name": "c1\u009bname")"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"("name": "c1\u009f")"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"("name": "ls\u2028ps\u2029")"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\u2028"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\u2029"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
}

// A run of every kind of name gives one object a name, in order, each line
// JSON and UTF-8, failures among them and nothing on standard error.
TEST(JsonText, EveryLineParsesInOrder)
{
    Scene scene;
    Samples(scene);
    const std::vector<std::string> names = {
        "png",  "foo",           "missing", "zip", "abcd", "none", "two\nlines", "bad\xFF\xFEname", "ctl\x01\x1F\x7F",
        "tree", "c1\xC2\x9Bname"};
    std::vector<std::string> args{"-B", "base.dat", "--json", "-j", "4"};
    args.insert(args.end(), names.begin(), names.end());
    const CliResult r = RunCli({.args = args, .cwd = scene.dir.Path()});
    std::istringstream lines(r.out);
    std::vector<std::string> seen;
    for (std::string line; std::getline(lines, line);) {
        const json parsed = ParseLine(line);
        if (parsed.contains("name"))
            seen.push_back(parsed["name"]);
    }
    const std::vector<std::string> shown = {"png",
                                            "foo",
                                            "missing",
                                            "zip",
                                            "abcd",
                                            "none",
                                            "two\nlines",
                                            "bad\uFFFD\uFFFDname",
                                            "ctl\x01\x1F\x7F",
                                            "tree",
                                            "c1\xC2\x9Bname"};
    EXPECT_EQ(seen, shown);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
}

// find DIR -type f -print0 | kelvane-cli -0 -f -, and the same list from a
// file: every name as find wrote it, newlines and blanks included, in its order.
TEST(NulLists, FromFindPrint0)
{
    Scene scene;
    scene.Write("base.dat", kBase);
    scene.Folder("found");
    scene.Folder("found/sub");
    const std::map<std::string, std::pair<std::string, std::string>> files = {
        // name: content, how the name is shown
        {"found/a", {kPngBytes, "found/a"}},
        {"found/with blank", {kZipBytes, "found/with blank"}},
        {"found/two\nlines", {kPngBytes, "found/two\\012lines"}},
        {"found/tab\there", {"FOO!", "found/tab\\011here"}},
        {"found/-rf", {kZipBytes, "found/-rf"}},
        {"found/sub/deep\n", {kPngBytes, "found/sub/deep\\012"}},
    };
    const std::map<std::string, std::string> results = {
        {kPngBytes, "137080078071 Изображение PNG (.png, .apng; image/png)\n"},
        {kZipBytes, "080075003004 Архив ZIP\n"},
        {"FOO!", "070079079033 Foo data (без расширения; application/x-foo)\n"}};
    for (const auto& [name, file] : files)
        scene.Write(name, file.first);

    const CliResult find =
        RunCli({.args = {"found", "-type", "f", "-print0"}, .cwd = scene.dir.Path(), .exe = "/usr/bin/find"});
    ASSERT_EQ(find.status, 0) << find.err;
    std::string expected;
    std::size_t count = 0;
    for (std::size_t at = 0; at < find.out.size(); ++count) {
        const std::size_t end = find.out.find('\0', at);
        ASSERT_NE(end, std::string::npos) << "find's list ends without a NUL";
        const auto& [content, shown] = files.at(find.out.substr(at, end - at));
        expected += shown + ": " + results.at(content);
        at = end + 1;
    }
    ASSERT_EQ(count, files.size());
    scene.Write("found.list", find.out);

    const CliResult piped =
        RunCli({.args = {"-B", "base.dat", "-0", "-f", "-"}, .cwd = scene.dir.Path(), .input = find.out});
    EXPECT_EQ(piped.out, expected);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.status, 0);
    const CliResult fromFile = RunCli({.args = {"-B", "base.dat", "-0", "-f", "found.list"}, .cwd = scene.dir.Path()});
    EXPECT_EQ(fromFile.out, expected);
    EXPECT_EQ(fromFile.err, "");
    EXPECT_EQ(fromFile.status, 0);
}

// ---- The progress line ----------------------------------------------------

constexpr std::string_view kClear = "\r\033[K";
constexpr std::string_view kMissing = "kelvane-cli: missing: File not found.\n";

// A pseudo-terminal for the program's standard error, raw (no LF -> CR LF),
// 100 columns wide unless told; all it is sent is read as it comes, by a thread
// of its own.
class Terminal {
public:
    explicit Terminal(unsigned short columns = 100)
    {
        winsize size{};
        size.ws_col = columns;
        size.ws_row = 30;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
            throw std::runtime_error("openpty failed");
        termios mode{};
        ::tcgetattr(slave_, &mode);
        ::cfmakeraw(&mode);
        ::tcsetattr(slave_, TCSANOW, &mode);
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
        reader_ = std::thread([this] {
            char buffer[4096];
            for (;;) {
                const ssize_t n = ::read(master_, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return;  // EIO: every slave side is closed
                const std::lock_guard lock(mutex_);
                seen_.append(buffer, static_cast<std::size_t>(n));
            }
        });
    }
    ~Terminal()
    {
        CloseSlave();
        if (reader_.joinable())
            reader_.join();
        ::close(master_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    int Slave() const { return slave_; }
    // Once the child has its copy.
    void CloseSlave()
    {
        if (slave_ >= 0)
            ::close(slave_);
        slave_ = -1;
    }
    std::string Seen()
    {
        const std::lock_guard lock(mutex_);
        return seen_;
    }
    // Everything, once the child is gone.
    std::string All()
    {
        CloseSlave();
        if (reader_.joinable())
            reader_.join();
        return Seen();
    }

private:
    int master_ = -1, slave_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::string seen_;
};

// "N files checked, M files/s", maybe ", in FOLDER".
bool IsStatusLine(std::string_view text)
{
    const auto number = [&text] {
        const std::size_t digits = text.find_first_not_of("0123456789");
        if (digits == 0 || digits == std::string_view::npos)
            return false;
        text.remove_prefix(digits);
        return true;
    };
    const auto word = [&text](std::string_view w) {
        if (!text.starts_with(w))
            return false;
        text.remove_prefix(w.size());
        return true;
    };
    return number() && word(" files checked, ") && number() && word(" files/s") && (text.empty() || word(", in "));
}

// What the terminal shows, cut at each clearing of the line.
std::vector<std::string> Pieces(std::string_view shown)
{
    std::vector<std::string> pieces;
    for (;;) {
        const std::size_t clear = shown.find(kClear);
        pieces.emplace_back(shown.substr(0, clear));
        if (clear == std::string_view::npos)
            return pieces;
        shown.remove_prefix(clear + kClear.size());
    }
}

struct ProgressRun {
    std::string shown;  // on the terminal
    std::string out;
    int status = -1;
};

// A list on standard input: name ("png") every pace; "missing" once the
// terminal shows a status line, or after missingAfter when there is none by
// then; the list closed after lasting, and at least a little after "missing".
ProgressRun RunWithProgress(Scene& scene, const std::vector<std::string>& options, milliseconds pace,
                            milliseconds lasting, milliseconds missingAfter, bool onTerminal = true,
                            const std::string& name = "png", unsigned short columns = 100)
{
    Terminal terminal(columns);
    std::vector<std::string> args{"-B", "base.dat", "-f", "-"};
    args.insert(args.end(), options.begin(), options.end());
    CliProcess cli({.args = args, .cwd = scene.dir.Path(), .errorFd = onTerminal ? terminal.Slave() : -1});
    terminal.CloseSlave();
    // Read as it comes, or a full pipe would stop the program, and with it the
    // writing of names.
    ProgressRun run;
    std::thread drain([&] { run.out = cli.ReadToEnd(); });
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> missingAt;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (!missingAt &&
            (terminal.Seen().find(" files checked, ") != std::string::npos || now - start >= missingAfter)) {
            cli.Write("missing\n");
            missingAt = now;
        }
        if (missingAt && now - start >= lasting && now - *missingAt >= milliseconds(100))
            break;
        cli.Write(name + "\n");
        std::this_thread::sleep_for(pace);
    }
    cli.CloseInput();
    drain.join();
    run.status = cli.Wait();
    run.shown = terminal.All();
    return run;
}

class ProgressLine : public ::testing::Test {
protected:
    void SetUp() override { Samples(scene); }
    Scene scene;
};

// Names every 2 ms: the status line comes after the first second, is cleared
// before the error line and again before the program ends.
TEST_F(ProgressLine, IsClearedBeforeAnErrorLineAndAtTheEnd)
{
    const ProgressRun run = RunWithProgress(scene, {}, milliseconds(2), milliseconds(1500), milliseconds(10000));
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> pieces = Pieces(run.shown);
    int statusLines = 0, errorLines = 0;
    std::string last;  // status line
    for (const std::string& piece : pieces) {
        if (IsStatusLine(piece)) {
            ++statusLines;
            last = piece;
        } else if (piece == kMissing) {
            ++errorLines;
        } else {
            EXPECT_TRUE(piece.empty()) << "neither status nor error line: " << ::testing::PrintToString(piece);
        }
    }
    EXPECT_GT(statusLines, 0) << ::testing::PrintToString(run.shown);
    EXPECT_GT(std::stoull(last.empty() ? "0" : last), 0u) << "the last status line counts no file: " << last;
    EXPECT_EQ(errorLines, 1) << ::testing::PrintToString(run.shown);
    // The error line came while a status line was shown: a clearing before it.
    const std::size_t error = run.shown.find(kMissing);
    ASSERT_NE(error, std::string::npos);
    EXPECT_TRUE(std::string_view(run.shown).substr(0, error).ends_with(kClear)) << ::testing::PrintToString(run.shown);
    EXPECT_TRUE(run.shown.ends_with(kClear)) << "the status line is left on the terminal";
}

// Names every 50 ms for 1.5 s: fewer names, but a run as long.
TEST_F(ProgressLine, IsShownForASlowList)
{
    const ProgressRun run = RunWithProgress(scene, {}, milliseconds(50), milliseconds(1500), milliseconds(1300));
    EXPECT_EQ(run.status, 1);
    bool status = false;
    for (const std::string& piece : Pieces(run.shown))
        status = status || IsStatusLine(piece);
    EXPECT_TRUE(status) << "no status line in a run of 1.5 s: " << ::testing::PrintToString(run.shown);
    EXPECT_TRUE(run.shown.ends_with(kMissing) || run.shown.ends_with(kClear)) << ::testing::PrintToString(run.shown);
}

// Folders named one after another, walked: the status line says where.
TEST_F(ProgressLine, ShowsTheFolderBeingWalked)
{
    scene.Write("tree/png", kPngBytes);
    const ProgressRun run =
        RunWithProgress(scene, {"-r"}, milliseconds(2), milliseconds(1500), milliseconds(10000), true, "tree");
    bool inTree = false;
    for (const std::string& piece : Pieces(run.shown))
        inTree = inTree || (IsStatusLine(piece) && piece.ends_with(", in tree/"));
    EXPECT_TRUE(inTree) << "no status line shows the folder: " << ::testing::PrintToString(run.shown.substr(0, 2000));
    EXPECT_EQ(run.status, 1);
}

// One name, then a writer that pauses: the status line comes on time while
// the run waits for the next name, not once that name is read.
TEST_F(ProgressLine, IsShownWhileTheListWaits)
{
    Terminal terminal;
    CliProcess cli({.args = {"-B", "base.dat", "-f", "-"}, .cwd = scene.dir.Path(), .errorFd = terminal.Slave()});
    terminal.CloseSlave();
    std::string out;
    std::thread drain([&] { out = cli.ReadToEnd(); });
    cli.Write("png\n");
    const auto start = std::chrono::steady_clock::now();
    while (terminal.Seen().find(" files checked, ") == std::string::npos &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(milliseconds(20));
    const std::string shown = terminal.Seen();
    cli.CloseInput();
    drain.join();
    EXPECT_EQ(cli.Wait(), 0);
    bool status = false;
    for (const std::string& piece : Pieces(shown))
        status = status || piece.starts_with("1 files checked, ");
    EXPECT_TRUE(status) << "no status line while the list waited: " << ::testing::PrintToString(shown);
    EXPECT_EQ(out, "png: 137080078071 Изображение PNG (.png, .apng; image/png)\n");
}

// A run shorter than a second shows no status line at all.
TEST_F(ProgressLine, NotInAShortRun)
{
    const ProgressRun run = RunWithProgress(scene, {}, milliseconds(2), milliseconds(300), milliseconds(300));
    EXPECT_EQ(run.shown, kMissing);
    EXPECT_EQ(run.status, 1);
}

TEST_F(ProgressLine, NotWithNoProgress)
{
    const ProgressRun run =
        RunWithProgress(scene, {"--no-progress"}, milliseconds(2), milliseconds(1500), milliseconds(1300));
    EXPECT_EQ(run.shown, kMissing);
    EXPECT_EQ(run.status, 1);
}

// Standard error on a pipe (here the one standard output shares): no status
// line, no clearing, only the lines themselves.
TEST_F(ProgressLine, NotOnAPipe)
{
    const ProgressRun run = RunWithProgress(scene, {}, milliseconds(2), milliseconds(1500), milliseconds(1300), false);
    EXPECT_EQ(run.out.find("\033[K"), std::string::npos);
    EXPECT_EQ(run.out.find(" files checked, "), std::string::npos);
    EXPECT_NE(run.out.find(kMissing), std::string::npos);
    EXPECT_EQ(run.shown, "");
    EXPECT_EQ(run.status, 1);
}

// The cells a status line takes on the terminal: two for the CJK ideographs
// the cases use, one for anything else they use.
std::size_t CellsOf(std::string_view text)
{
    std::size_t cells = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        cells += length == 3 && lead >= 0xE4 && lead <= 0xE9 ? 2 : 1;  // U+4E00-U+9FFF
        i += length;
    }
    return cells;
}

const std::string kWideFolder = "tree/" + [] {
    std::string name;
    for (int i = 0; i < 60; ++i)
        name += "漢";
    return name;
}();

struct WidthCase {
    const char* name;
    std::string folder;  // walked again and again
    unsigned short columns;
    std::string shows;   // some status line holds it; empty: none shows the folder
    bool fills = false;  // every status line takes all the room there is, columns - 3 cells
};
void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

class ProgressWidth : public ::testing::TestWithParam<WidthCase> {};

// The status line is measured in the cells of the terminal, never as wide as
// it (a line that wrapped would leave rows behind at each clearing), and cut
// at a character, with an ellipsis; a folder that does not fit at all leaves
// no ", in" behind.
TEST_P(ProgressWidth, FitsTheTerminal)
{
    const WidthCase& c = GetParam();
    Scene scene;
    Samples(scene);
    scene.Folder(c.folder);
    scene.Write(c.folder + "/png", kPngBytes);
    const ProgressRun run = RunWithProgress(scene, {"-r"}, milliseconds(5), milliseconds(1500), milliseconds(10000),
                                            true, c.folder, c.columns);
    EXPECT_TRUE(IsStrictUtf8(run.shown)) << ::testing::PrintToString(run.shown);
    int statusLines = 0;
    bool shown = false;
    for (const std::string& piece : Pieces(run.shown)) {
        if (piece.empty() || piece == kMissing)
            continue;
        EXPECT_TRUE(IsStatusLine(piece)) << ::testing::PrintToString(piece);
        ++statusLines;
        // Room for the "^C" that the terminal echoes after the line on a Ctrl-C.
        EXPECT_LT(CellsOf(piece) + 2, c.columns) << piece;
        if (c.fills) {
            EXPECT_EQ(CellsOf(piece) + 3, c.columns) << piece;
        }
        if (const std::size_t in = piece.find(", in "); in != std::string::npos) {
            const std::string folder = piece.substr(in + 5);
            EXPECT_TRUE(!folder.empty() && folder != "\u2026") << "a dangling \", in\": " << piece;
        }
        shown = shown || (!c.shows.empty() && piece.find(c.shows) != std::string::npos);
    }
    EXPECT_GT(statusLines, 0) << ::testing::PrintToString(run.shown);
    EXPECT_TRUE(c.shows.empty() || shown)
        << "no status line shows " << c.shows << ": " << ::testing::PrintToString(run.shown);
}

INSTANTIATE_TEST_SUITE_P(Terminals, ProgressWidth,
                         ::testing::Values(WidthCase{"WideCharactersTakeTwoCells", kWideFolder, 70, ", in tree/漢漢漢"},
                                           WidthCase{"CutWithAnEllipsis", kWideFolder, 70, "漢\u2026"},
                                           WidthCase{"LittleRoomForTheFolder", kWideFolder.substr(5), 36, ""},
                                           WidthCase{"RoomForTheEchoOfCtrlC", "tree/" + std::string(60, 'f'), 50,
                                                     "ff\u2026", true},
                                           // The folder never fits: each line is cut to all the room there is.
                                           WidthCase{"LongFolderFillsAllTheRoom", "tree/" + std::string(100, 'a'), 70,
                                                     ", in tree/aaa", true},
                                           WidthCase{"NameNotUtf8Escaped", "tree/bad\xFF", 100, ", in tree/bad\\xFF/"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Ctrl-C and SIGTERM ---------------------------------------------------

struct SignalCase {
    const char* name;
    int signal;
    std::vector<std::string> jobs;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

const std::vector<SignalCase> kSignalCases = {
    SignalCase{"InterruptOneThread", SIGINT, {"-j", "1"}},
    SignalCase{"InterruptFourThreads", SIGINT, {"-j", "4"}},
    SignalCase{"TerminateOneThread", SIGTERM, {"-j", "1"}},
    SignalCase{"TerminateFourThreads", SIGTERM, {"-j", "4"}},
};

class SignalOnATerminal : public ::testing::TestWithParam<SignalCase> {};

// The status line is cleared, and the program then ends by the signal, as a
// shell expects of it (status 130, 143).
TEST_P(SignalOnATerminal, ClearsTheStatusLineAndEndsByIt)
{
    const SignalCase& c = GetParam();
    Scene scene;
    Samples(scene);
    Terminal terminal;
    std::vector<std::string> args{"-B", "base.dat"};
    args.insert(args.end(), c.jobs.begin(), c.jobs.end());
    args.insert(args.end(), {"-f", "-"});
    CliProcess cli({.args = args, .cwd = scene.dir.Path(), .errorFd = terminal.Slave()});
    terminal.CloseSlave();
    std::string out;
    std::thread drain([&] { out = cli.ReadToEnd(); });
    const auto start = std::chrono::steady_clock::now();
    while (terminal.Seen().find(" files checked, ") == std::string::npos &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        cli.Write("png\n");
        std::this_thread::sleep_for(milliseconds(2));
    }
    cli.Signal(c.signal);
    const int status = cli.WaitStatus();
    drain.join();
    const std::string shown = terminal.All();
    // By the signal itself, not an exit with 128 + signal, which a shell tells apart.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "wait status " << status;
    ASSERT_NE(shown.find(" files checked, "), std::string::npos) << "no status line came";
    EXPECT_TRUE(shown.ends_with(kClear)) << "the status line is left on the terminal: "
                                         << ::testing::PrintToString(shown.substr(shown.size() - 60));
    EXPECT_TRUE(out.empty() || out.ends_with('\n'));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalOnATerminal, ::testing::ValuesIn(kSignalCases),
                         [](const auto& info) { return std::string(info.param.name); });

class SignalIgnoredAtStart : public ::testing::TestWithParam<SignalCase> {};

// Started with the signal ignored (nohup, a background job), the run takes no
// notice of it: 10 names, the signal, 10 more, and all 20 are checked.
TEST_P(SignalIgnoredAtStart, StaysIgnored)
{
    const SignalCase& c = GetParam();
    Scene scene;
    Samples(scene);
    std::vector<std::string> args{"-B", "base.dat"};
    args.insert(args.end(), c.jobs.begin(), c.jobs.end());
    args.insert(args.end(), {"-f", "-"});
    CliProcess cli({.args = args, .cwd = scene.dir.Path(), .ignored = {c.signal}, .guard = milliseconds(10000)});
    const std::string line = "png: 137080078071 Изображение PNG (.png, .apng; image/png)\n";
    std::string names;
    for (int i = 0; i < 10; ++i)
        names += "png\n";
    ASSERT_TRUE(cli.Write(names));
    // The first line out: the program is running and reading the list.
    const std::optional<std::string> first = cli.ReadLine();
    ASSERT_EQ(first, std::optional<std::string>(line));
    cli.Signal(c.signal);
    std::this_thread::sleep_for(milliseconds(100));
    cli.Write(names);
    cli.CloseInput();
    const std::string out = *first + cli.ReadToEnd();
    std::string expected;
    for (int i = 0; i < 20; ++i)
        expected += line;
    EXPECT_EQ(out, expected);
    const int status = cli.WaitStatus();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalIgnoredAtStart, ::testing::ValuesIn(kSignalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Result lines of 20 KB: a write of output holds a few, and stops between two
// pages of memory, far from a line's end, where it is cut short.
class LongLines : public ::testing::TestWithParam<SignalCase> {
protected:
    void SetUp() override
    {
        std::string description;
        for (int i = 0; i < 10000; ++i)
            description += "я";
        scene.Write("long.dat", "080075003004 " + description + "\n");
        scene.Write("zip", kZipBytes);
        std::string list;
        for (int i = 0; i < 200; ++i)
            list += "zip\n";
        scene.Write("list", list);
        line = "zip: 080075003004 " + description + "\n";
    }

    std::vector<std::string> Args() const
    {
        std::vector<std::string> args{"-B", "long.dat"};
        args.insert(args.end(), GetParam().jobs.begin(), GetParam().jobs.end());
        args.insert(args.end(), {"-f", "list"});
        return args;
    }

    // Whole result lines, the last one too.
    void ExpectWholeLines(const std::string& out) const
    {
        EXPECT_TRUE(out.ends_with('\n')) << "the last line is cut, " << out.size() << " bytes";
        EXPECT_EQ(out.size() % line.size(), 0u) << out.size() << " bytes";
        EXPECT_TRUE(IsStrictUtf8(out));
        for (std::size_t at = 0; at + line.size() <= out.size() && !HasFailure(); at += line.size())
            EXPECT_EQ(out.compare(at, line.size(), line), 0) << "line at " << at;
    }

    Scene scene;
    std::string line;
};

// The signal comes while the program waits to write into a full pipe: the
// write under way goes on to the end of its line once the reader reads again.
TEST_P(LongLines, WriteToAFullPipeEndsAtALineEnd)
{
    CliProcess cli({.args = Args(), .cwd = scene.dir.Path()});
    std::this_thread::sleep_for(milliseconds(300));  // the pipe is full by now
    cli.Signal(GetParam().signal);
    std::this_thread::sleep_for(milliseconds(100));
    const std::string out = cli.ReadToEnd();
    EXPECT_EQ(cli.Wait(), 128 + GetParam().signal);
    EXPECT_FALSE(out.empty());
    ExpectWholeLines(out);
}

// Nobody reads the pipe: the first signal waits for a write that never ends,
// and a second one, 100 ms later, ends the run at once, by that signal.
TEST_P(LongLines, SecondSignalEndsAWriteThatWaitsForever)
{
    CliProcess cli({.args = Args(), .cwd = scene.dir.Path(), .guard = milliseconds(5000)});
    std::this_thread::sleep_for(milliseconds(300));  // the pipe is full by now
    cli.Signal(GetParam().signal);
    std::this_thread::sleep_for(milliseconds(100));
    cli.Signal(GetParam().signal);
    const int status = cli.WaitStatus();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam().signal)
        << "wait status " << status
        << (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? ": killed by the guard" : "");
}

// Output to a file, the signal at some moment of the run: what the file holds
// ends at a line's end every time.
TEST_P(LongLines, FileEndsAtALineEnd)
{
    std::mt19937 random(20261220);
    for (int round = 0; round < 10 && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string path = scene / "out";
        {
            const std::ofstream truncate(path);
        }
        CliProcess cli({.args = Args(), .cwd = scene.dir.Path(), .outputTo = path});
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 20000));
        cli.Signal(GetParam().signal);
        const int status = cli.Wait();
        EXPECT_TRUE(status == 128 + GetParam().signal || status == 0) << status;
        std::ifstream file(path, std::ios::binary);
        const std::string out((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!out.empty())
            ExpectWholeLines(out);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, LongLines, ::testing::ValuesIn(kSignalCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvane::testing
