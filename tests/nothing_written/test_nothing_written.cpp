// The programs write nothing: kelvane-cli over a folder of varied files (walked,
// from a list, on one thread and on four, the listing and the base check) and a
// session of the desktop program run under strace, and any system call that
// creates, writes, truncates, renames, removes, links or changes the mode of a
// file, or opens one other than read-only, fails the run. Writes to standard
// output and standard error are the programs' output; writes to pipes, sockets
// and event descriptors reach no file.
//
// Qt and fontconfig keep per-user files of their own (caches, the runtime
// folder, which Qt makes when XDG_RUNTIME_DIR is not set). The desktop session
// runs with HOME and the XDG folders pointed at a scratch folder, and calls on
// paths below it or below fontconfig's system cache are allowed: that is Qt's
// code, not the program's. Nothing is allowed to kelvane-cli.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli_runner.h"
#include "file_kinds.h"
#include "temp_dir.h"

namespace kelvane::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kGiB = 1ull << 30;
const std::string kStrace = KELVANE_STRACE;           // empty: not installed
const std::string kGuiSession = KELVANE_GUI_SESSION;  // empty: no desktop program built

const std::string kBase = "077090?????? exe\n137080078071 PNG\n";
const std::string kExeBytes("MZ\x90\0\x03\0", 6);
const std::string kPngBytes = "\x89PNG\r\n\x1a\n";

// ---- Reading the trace ----------------------------------------------------

// One system call as strace -y writes it: name, arguments (file descriptors
// followed by <what they refer to>) and the result.
struct Call {
    std::string trace;  // the trace file, one per thread
    std::string line;
    std::string name;
    std::string args;    // up to the closing parenthesis
    std::string result;  // after " = "
};

std::vector<Call> ReadTraces(const fs::path& folder)
{
    std::vector<Call> calls;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            const std::size_t open = line.find('(');
            if (line.empty() || line.starts_with("---") || line.starts_with("+++") || open == std::string::npos)
                continue;
            Call call{entry.path().filename().string(), line, line.substr(0, open), {}, {}};
            const std::size_t close = line.rfind(") = ");
            call.args = line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
            if (close != std::string::npos)
                call.result = line.substr(close + 4);
            calls.push_back(std::move(call));
        }
    }
    return calls;
}

bool Succeeded(const Call& call) { return !call.result.empty() && !call.result.starts_with("-1"); }

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The paths a call names: each quoted string, resolved against the folder
// descriptor before it; for a call on a descriptor alone, the file it refers to.
std::vector<std::string> PathsOf(const Call& call)
{
    std::vector<std::string> paths, described;
    std::string folder;
    const std::string& a = call.args;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == '<') {
            const std::size_t end = a.find('>', i);
            folder = a.substr(i + 1, end - i - 1);
            described.push_back(folder);
            i = end == std::string::npos ? a.size() : end;
        } else if (a[i] == '"') {
            std::string text;
            for (++i; i < a.size() && a[i] != '"'; ++i) {
                if (a[i] == '\\' && i + 1 < a.size())
                    ++i;
                text += a[i];
            }
            if (!text.empty())
                paths.push_back(text.front() == '/' || folder.empty() ? text : folder + "/" + text);
        }
    }
    return paths.empty() ? described : paths;
}

// The first descriptor argument: its number and what it refers to.
std::pair<int, std::string> FirstDescriptor(const Call& call)
{
    int fd = -1;
    std::string what;
    std::istringstream in(call.args);
    in >> fd;
    if (in && in.peek() == '<') {
        in.get();
        std::getline(in, what, '>');
    }
    return {fd, what};
}

const std::set<std::string_view> kChangesAFile = {
    "creat",     "unlink",     "unlinkat",        "rename",    "renameat",    "renameat2",    "link",
    "linkat",    "symlink",    "symlinkat",       "mkdir",     "mkdirat",     "rmdir",        "mknod",
    "mknodat",   "chmod",      "fchmod",          "fchmodat",  "chown",       "fchown",       "lchown",
    "fchownat",  "truncate",   "ftruncate",       "fallocate", "utime",       "utimes",       "utimensat",
    "futimesat", "setxattr",   "lsetxattr",       "fsetxattr", "removexattr", "lremovexattr", "fremovexattr",
    "sendfile",  "sendfile64", "copy_file_range", "splice",    "tee",         "msync",        "sync_file_range",
};
const std::set<std::string_view> kWritesData = {"write", "writev", "pwrite64", "pwritev", "pwritev2"};
const std::set<std::string_view> kOpens = {"open", "openat", "openat2"};
constexpr std::string_view kWritingFlags[] = {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND", "O_TMPFILE"};
// What a descriptor refers to when it is no file.
constexpr std::string_view kNoFile[] = {"pipe:", "socket:", "anon_inode:"};

bool OpensForWriting(const Call& call)
{
    for (const std::string_view flag : kWritingFlags)
        if (Has(call.args, flag))
            return true;
    return false;
}

// Whether the call writes to a file or changes one, tried whether or not it
// succeeded.
bool Writes(const Call& call)
{
    if (kChangesAFile.contains(call.name))
        return true;
    if (kOpens.contains(call.name))
        return OpensForWriting(call);
    if (kWritesData.contains(call.name)) {
        const auto [fd, what] = FirstDescriptor(call);
        if (fd == STDOUT_FILENO || fd == STDERR_FILENO)
            return false;
        for (const std::string_view kind : kNoFile)
            if (what.starts_with(kind))
                return false;
        return true;
    }
    if (call.name == "mmap")
        return Has(call.args, "PROT_WRITE") && Has(call.args, "MAP_SHARED") && !Has(call.args, "MAP_ANONYMOUS");
    return false;
}

// The names opened read-only: as the program gave them (relative to a folder's
// descriptor when opened from one), and the path strace -y gives the new
// descriptor.
std::vector<std::string> OpenedForReading(const std::vector<Call>& calls)
{
    std::vector<std::string> opened;
    for (const Call& call : calls) {
        if (!kOpens.contains(call.name) || !Succeeded(call) || OpensForWriting(call))
            continue;
        const std::size_t open = call.result.find('<');
        if (open != std::string::npos)
            opened.push_back(call.result.substr(open + 1, call.result.rfind('>') - open - 1));
        const std::size_t quote = call.args.find('"');
        if (quote != std::string::npos)
            opened.push_back(call.args.substr(quote + 1, call.args.find('"', quote + 1) - quote - 1));
    }
    return opened;
}

// ---- The runs ---------------------------------------------------------------

// Sets an environment variable for the programs started while this lives.
class Environment {
public:
    Environment(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~Environment()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The folder the programs are pointed at: every kind of entry a user meets, and
// the descriptors that keep a FIFO's writer and a socket's listener alive.
class Scene {
public:
    Scene()
    {
        dir.Write("base.dat", kBase);
        dir.Write("Types.dat", kBase);
        for (const char* folder : {"mix", "mix/sub", "mix/sub/deeper", "fifo-cwd", "gui", "gui-nobase"})
            fs::create_directory(dir / folder);
        dir.Write("mix/exe", kExeBytes);
        dir.Write("mix/png", kPngBytes);
        dir.Write("mix/empty", "");
        dir.Write("mix/.hidden", "abcd");
        dir.Write("mix/sub/zip", "PK\x03\x04");
        dir.Write("mix/sub/deeper/text", "hello");
        dir.Write("mix/bad\xFF\xFEname", kExeBytes);
        dir.Write("mix/two\nlines", kPngBytes);
        MakeSparse(dir / "mix/big", 5 * kGiB, {{3 * kGiB, kExeBytes}});
        MakeFifo(dir / "mix/fifo");
        keptOpen_.push_back(MakeFifoWithWriter(dir / "mix/fifo-w", kExeBytes));
        keptOpen_.push_back(MakeListeningSocket(dir / "mix/sock"));
        fs::create_symlink("exe", dir / "mix/link");
        fs::create_symlink("loop", dir / "mix/loop");
        fs::create_symlink("nowhere", dir / "mix/broken");
        fs::create_symlink("/dev/zero", dir / "mix/zero");
        fs::create_symlink("sub", dir / "mix/sublink");
        dir.Write("list.txt",
                  "mix/exe\nmix/sock\nmix/loop\nmix/broken\nmix/zero\n/dev/zero\n"
                  "/dev/null\n/dev/urandom\n/proc/self/status\nmix/missing\nmix\n");
        MakeFifo(dir / "fifo-cwd/Types.dat");
        // Enough names at once for the runs on four threads to start them.
        std::string many;
        for (int i = 0; i < 10; ++i)
            many += "mix/exe\nmix/missing\n/dev/zero\n/proc/self/status\nmix/png\nmix/empty\n";
        dir.Write("many.txt", many);
        fs::create_directory(dir / "mix/sub/many");
        for (int i = 0; i < 100; ++i)
            dir.Write("mix/sub/many/f" + std::to_string(i), kPngBytes);

        dir.Write("gui/Types.dat", kBase);
        dir.Write("gui/exe", kExeBytes);
        keptOpen_.push_back(MakeFifoWithWriter(dir / "gui/fifo", kExeBytes));
        keptOpen_.push_back(MakeListeningSocket(dir / "gui/sock"));
        dir.Write("gui-nobase/exe", kExeBytes);

        // Where Qt and fontconfig keep their own files during the desktop session.
        for (const char* folder : {"qt-home", "qt-home/cache", "qt-home/config", "qt-home/data"})
            fs::create_directory(dir / folder);
        if (::mkdir((dir / "qt-home/runtime").c_str(), 0700) != 0)
            ThrowSystemError("mkdir runtime");
    }

    TempDir dir;

private:
    std::vector<OwnedFd> keptOpen_;
};

enum class Program { Cli, Gui };

struct TracedRun {
    const char* name;
    Program program;
    std::string cwd;  // inside the scene; "" for the scene itself
    std::vector<std::string> args;
    int status;
    std::vector<std::string> mustOpen;  // names the run must have read, as given or as the end of a path
    std::optional<std::string> out = std::nullopt;
    bool threads = false;  // checks on more threads than one, each traced
};
void PrintTo(const TracedRun& r, std::ostream* os) { *os << r.name; }

bool Opened(const std::vector<std::string>& opened, const std::string& name)
{
    for (const std::string& path : opened)
        if (path == name || path.ends_with("/" + name))
            return true;
    return false;
}

// The programs' environment while traced: Qt's own files go to the scratch
// home, and LeakSanitizer, in a sanitizer build, is off: it does not work under
// a tracer.
class TracedEnvironment {
public:
    explicit TracedEnvironment(const std::string& home)
        : sanitizer_("ASAN_OPTIONS", Asan() + ":detect_leaks=0"),
          platform_("QT_QPA_PLATFORM", "offscreen"),
          home_("HOME", home),
          cache_("XDG_CACHE_HOME", home + "/cache"),
          config_("XDG_CONFIG_HOME", home + "/config"),
          data_("XDG_DATA_HOME", home + "/data"),
          runtime_("XDG_RUNTIME_DIR", home + "/runtime")
    {
    }

private:
    static std::string Asan()
    {
        const char* options = std::getenv("ASAN_OPTIONS");
        return options ? options : "";
    }

    Environment sanitizer_, platform_, home_, cache_, config_, data_, runtime_;
};

struct Traced {
    CliResult result;
    std::vector<Call> calls;
};

// Runs exe with args in cwd under strace, every thread traced to a file of its own.
Traced Trace(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd)
{
    TempDir traces;
    std::vector<std::string> all = {"-ff", "-qq", "-y", "-s", "0", "-o", traces / "trace", "-e", "trace=%file,%desc",
                                    "--",  exe};
    all.insert(all.end(), args.begin(), args.end());
    Traced traced;
    traced.result = RunCli({.args = all, .cwd = cwd, .exe = kStrace});
    traced.calls = ReadTraces(traces.Path());
    return traced;
}

// The calls that write; those below allowed folders are counted apart.
std::vector<std::string> Faults(const std::vector<Call>& calls, const std::vector<std::string>& allowed,
                                int& allowedCalls)
{
    std::vector<std::string> faults;
    allowedCalls = 0;
    const auto isAllowed = [&](const std::string& path) {
        return std::any_of(allowed.begin(), allowed.end(),
                           [&](const std::string& prefix) { return path.starts_with(prefix); });
    };
    for (const Call& call : calls) {
        if (!Writes(call))
            continue;
        const std::vector<std::string> paths = PathsOf(call);
        if (!paths.empty() && std::all_of(paths.begin(), paths.end(), isAllowed))
            ++allowedCalls;
        else
            faults.push_back(call.trace + ": " + call.line);
    }
    return faults;
}

bool CanTrace() { return RunCli({.args = {"-qq", "-e", "trace=none", "/bin/true"}, .exe = kStrace}).status == 0; }

class NothingWritten : public ::testing::TestWithParam<TracedRun> {};

TEST_P(NothingWritten, NoCallWritesAFile)
{
    const TracedRun& run = GetParam();
    if (kStrace.empty())
        GTEST_SKIP() << "strace is not installed (scripts/packages/robustness.txt lists it)";
    if (run.program == Program::Gui && kGuiSession.empty())
        GTEST_SKIP() << "the desktop program is not built";
    if (!CanTrace())
        GTEST_SKIP() << "strace can't trace here (ptrace not permitted)";

    Scene scene;
    const std::string home = scene.dir / "qt-home";
    const TracedEnvironment environment(home);
    const Traced traced =
        Trace(run.program == Program::Cli ? std::string(KELVANE_CLI) : kGuiSession, run.args, scene.dir / run.cwd);
    ASSERT_EQ(traced.result.status, run.status) << traced.result.err;
    if (run.out) {
        EXPECT_EQ(traced.result.out, *run.out);
    }

    std::vector<std::string> allowed;
    if (run.program == Program::Gui)
        allowed = {home + "/", "/var/cache/fontconfig/"};
    int allowedCalls = 0;
    const std::vector<std::string> faults = Faults(traced.calls, allowed, allowedCalls);
    std::string report;
    for (const std::string& fault : faults)
        report += "\n  " + fault;
    EXPECT_TRUE(faults.empty()) << faults.size() << " calls write:" << report;
    if (allowedCalls > 0)
        std::cout << allowedCalls << " calls by Qt or fontconfig on their own files, allowed\n";

    // The trace is of the work itself, on every thread.
    const std::vector<std::string> opened = OpenedForReading(traced.calls);
    for (const std::string& name : run.mustOpen)
        EXPECT_TRUE(Opened(opened, name)) << name << " was not opened for reading";
    std::set<std::string> threads;
    for (const Call& call : traced.calls)
        threads.insert(call.trace);
    if (run.threads) {
        EXPECT_GT(threads.size(), 1u) << "only one thread traced";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, NothingWritten,
    ::testing::Values(
        TracedRun{"WalkOnOneThread",
                  Program::Cli,
                  "",
                  {"-B", "base.dat", "-j", "1", "-r", "mix"},
                  0,
                  {"base.dat", "mix/exe", "mix/big", "mix/sub/deeper/text"}},
        TracedRun{"WalkOnFourThreads",
                  Program::Cli,
                  "",
                  {"-B", "base.dat", "-j", "4", "-r", "mix"},
                  0,
                  {"base.dat", "mix/exe", "mix/big", "mix/sub/deeper/text"},
                  std::nullopt,
                  true},
        TracedRun{"ListOnFourThreads",
                  Program::Cli,
                  "",
                  {"-B", "Types.dat", "-b", "-j", "4", "-f", "list.txt", "-f", "many.txt"},
                  1,
                  {"Types.dat", "list.txt", "mix/exe", "/dev/zero", "/proc/self/status"},
                  std::nullopt,
                  true},
        TracedRun{"ListWalkedOnFourThreads",
                  Program::Cli,
                  "",
                  {"-B", "Types.dat", "-r", "-j", "4", "-f", "-", "-f", "list.txt"},
                  1,
                  {"Types.dat", "list.txt", "mix/sub/zip", "mix/sub/many/f7", "/dev/urandom"},
                  std::nullopt,
                  true},
        TracedRun{"NamedOnOneThread",
                  Program::Cli,
                  "",
                  {"-B", "Types.dat", "-j", "1", "mix/exe", "mix/sock", "mix/link", "mix/zero", "mix/big", "--", "-"},
                  1,
                  {"Types.dat", "mix/link", "mix/big"}},
        TracedRun{"ListTheBase", Program::Cli, "", {"--list", "-B", "base.dat"}, 0, {"base.dat"}},
        TracedRun{"ListTheFoundBase", Program::Cli, "", {"-l"}, 0, {"share/kelvane/Types.dat"}},
        TracedRun{"CheckTheBase", Program::Cli, "", {"--check-base", "base.dat"}, 0, {"base.dat"}},
        TracedRun{"CheckTheFoundBase", Program::Cli, "", {"--check-base"}, 0, {"share/kelvane/Types.dat"}},
        TracedRun{"CwdBaseThatIsAFifo", Program::Cli, "fifo-cwd", {"-l"}, 0, {"share/kelvane/Types.dat"}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Gui, NothingWritten,
                         ::testing::Values(TracedRun{"StartCheckListAboutExit",
                                                     Program::Gui,
                                                     "gui",
                                                     {"exe", "fifo", "sock"},
                                                     0,
                                                     {"Types.dat", "gui/exe"},
                                                     "label: 077090144003 exe\n"
                                                     "label: 000000000000 Неизвестный формат\n"
                                                     "box: I/O error 6.\n"
                                                     "label: Проверка...\n"
                                                     "listing: Всего: 2\n"
                                                     "window: frmAbout\n"},
                                           TracedRun{"StartWithoutBase",
                                                     Program::Gui,
                                                     "gui-nobase",
                                                     {"exe"},
                                                     0,
                                                     {"gui-nobase/exe"},
                                                     "box: Базы не найдены\n"
                                                     "label: 077090144003 Неизвестный формат\n"
                                                     "listing: Всего: 0\n"
                                                     "window: frmAbout\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same trace and the same judgement catch each kind of write when a
// program makes it.
struct Writer {
    const char* name;
    std::vector<std::string> command;  // "@" stands for a folder holding the file "f" and the folder "d"
};
void PrintTo(const Writer& w, std::ostream* os) { *os << w.name; }

class TracerSees : public ::testing::TestWithParam<Writer> {};

TEST_P(TracerSees, TheWrite)
{
    if (kStrace.empty())
        GTEST_SKIP() << "strace is not installed (scripts/packages/robustness.txt lists it)";
    if (!CanTrace())
        GTEST_SKIP() << "strace can't trace here (ptrace not permitted)";
    TempDir dir;
    dir.Write("f", "x");
    fs::create_directory(dir / "d");
    std::vector<std::string> command = GetParam().command;
    for (std::string& word : command)
        if (const std::size_t at = word.find('@'); at != std::string::npos)
            word.replace(at, 1, dir.Path().string());
    const Traced traced = Trace(command.front(), {command.begin() + 1, command.end()}, dir.Path());
    ASSERT_EQ(traced.result.status, 0) << traced.result.err;
    int allowedCalls = 0;
    EXPECT_FALSE(Faults(traced.calls, {}, allowedCalls).empty());
    // A folder allowed for Qt's own files covers the calls on files in it.
    EXPECT_TRUE(Faults(traced.calls, {dir.Path().string() + "/"}, allowedCalls).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TracerSees,
    ::testing::Values(Writer{"Create", {"/usr/bin/touch", "@/new"}},
                      Writer{"WriteThroughARedirection", {"/bin/sh", "-c", "echo x >> @/f"}},
                      Writer{"Truncate", {"/usr/bin/truncate", "-s", "0", "@/f"}},
                      Writer{"Rename", {"/bin/mv", "@/f", "@/g"}}, Writer{"Remove", {"/bin/rm", "@/f"}},
                      Writer{"RemoveAFolder", {"/bin/rmdir", "@/d"}}, Writer{"MakeAFolder", {"/bin/mkdir", "@/e"}},
                      Writer{"Link", {"/bin/ln", "@/f", "@/g"}},
                      Writer{"SymbolicLink", {"/bin/ln", "-s", "@/f", "@/g"}},
                      Writer{"ChangeTheMode", {"/bin/chmod", "600", "@/f"}},
                      Writer{"OpenWriteOnlyWithoutCreating",
                             {"/bin/dd", "if=/dev/zero", "of=@/f", "bs=1", "count=1", "conv=notrunc"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvane::testing
