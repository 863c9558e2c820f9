/*
 * Starts a command-line program as a child process for tests and gathers its output and exit
 * status. One way runs it to its end in a single call, feeding input and draining output in one
 * poll loop; the other leaves it running so that a test can write, read, signal and wait step by
 * step. Both choose the child's three descriptors first, fork through the same helper, then close
 * the parent's copies of the child's ends, without which end of data would not be seen. A guard
 * time bounds the waits for output and for exit.
 */
#include "cli_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace kelvane::testing {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr uid_t kNobody = 65534;

// Both ends are close-on-exec, so the started program holds no stray end that would keep a pipe
// from reaching its end. There is no destructor: whoever makes one closes its ends.
struct Pipe {
    int read = -1, write = -1;
    Pipe()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        read = fds[0];
        write = fds[1];
    }
};

// Leaves -1 behind, so a second call does nothing and the poll loop can tell that the end is gone.
void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

int OpenOrThrow(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("can't open " + path + ": " + std::strerror(errno));
    return fd;
}

// The descriptors the child gets as 0, 1 and 2; in -1: descriptor 0 closed.
struct Streams {
    int in = -1, out = -1, err = -1;
};

// In the child: only async-signal-safe calls up to exec.
[[noreturn]] void Exec(const CliRun& run, char* const* argv, char* const* envp, const Streams& streams)
{
    // The copies dup2 makes are not close-on-exec, so 0, 1 and 2 outlive execve while the
    // descriptors they came from do not.
    if ((streams.in >= 0 && ::dup2(streams.in, 0) < 0) || ::dup2(streams.out, 1) < 0 || ::dup2(streams.err, 2) < 0)
        ::_exit(126);
    if (streams.in < 0)
        ::close(0);
    // Done before the change of user, so the folder is entered with the parent's rights. A
    // relative run.exe is looked up from here.
    if (::chdir(run.cwd.c_str()) != 0)
        ::_exit(126);
    // Set while the process may still be root, since raising a hard limit takes privilege.
    for (const Limit& limit : run.limits) {
        const rlimit value{limit.soft, limit.hard};
        if (::setrlimit(limit.resource, &value) != 0)
            ::_exit(126);
    }
    // The user goes last: once setuid has given up root, the groups could no longer be changed.
    if (run.asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
        ::_exit(126);
    // As an interactive shell starts a program, whatever ran the tests ignored.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (const int signal : {SIGINT, SIGTERM})
        ::sigaction(signal, &byDefault, nullptr);
    // An ignored signal stays ignored across execve, where a handler would not. Coming after the
    // defaults, this wins for a SIGINT or SIGTERM that run.ignored names.
    struct sigaction ignoring {};
    ignoring.sa_handler = SIG_IGN;
    for (const int signal : run.ignored)
        ::sigaction(signal, &ignoring, nullptr);
    ::execve(run.exe.c_str(), argv, envp);
    ::_exit(127);
}

// An exit with 3 gives 3; a death by SIGKILL, signal 9, gives 137.
int StatusOf(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

// Builds the argument and environment arrays before the fork, so that the child need not allocate.
// The pointers lead into args and env, which must not grow once they are taken.
pid_t Spawn(const CliRun& run, const Streams& streams)
{
    std::vector<std::string> args{run.exe};
    args.insert(args.end(), run.args.begin(), run.args.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // run.env first: the first of two entries of a name is the one a program sees.
    std::vector<std::string> env = run.env;
    // Stands behind run.env, so a test that sets its own XDG_CONFIG_HOME still wins.
    env.emplace_back("XDG_CONFIG_HOME=/nonexistent/kelvane-tests");
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        // The caller's own settings for finding a base are dropped, so they can't change what a
        // test sees.
        if (!variable.starts_with("KELVANE_BASE=") && !variable.starts_with("XDG_CONFIG_HOME="))
            env.emplace_back(variable);
    }
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0)
        Exec(run, argv.data(), envp.data(), streams);
    return pid;
}

// The child's wait status, as waitpid gives it, or -1; one that is still
// running after guard is killed.
int WaitGuardedRaw(pid_t pid, milliseconds guard)
{
    const auto deadline = Clock::now() + guard;
    int raw = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &raw, WNOHANG);
        if (done == pid)
            return raw;
        if (done < 0 && errno != EINTR)
            return -1;
        // Looked at after waitpid, so even a guard of 0 returns the true status of a child that
        // has already ended.
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &raw, 0);
            return raw;
        }
        std::this_thread::sleep_for(milliseconds(2));
    }
}

// The child's exit status, or 128 + signal.
int WaitGuarded(pid_t pid, milliseconds guard)
{
    const int raw = WaitGuardedRaw(pid, guard);
    return raw < 0 ? -1 : StatusOf(raw);
}

// Standard input as run asks for it, beside the pipe that is the default:
// sets streams.in, and returns a descriptor opened here for the child, which
// the parent closes once the child has it (or -1).
int ChooseInput(const CliRun& run, int pipeRead, Streams& streams)
{
    // The first that applies wins: closed input, the caller's descriptor, a file to open, then the
    // pipe. The caller's descriptor stays the caller's, hence the -1 returned with it.
    if (run.inputClosed) {
        streams.in = -1;
        return -1;
    }
    if (run.inputFd >= 0) {
        streams.in = run.inputFd;
        return -1;
    }
    if (run.inputFrom) {
        streams.in = OpenOrThrow(*run.inputFrom, O_RDONLY);
        return streams.in;
    }
    streams.in = pipeRead;
    return -1;
}

}  // namespace

const std::string& CliPath()
{
    static const std::string path = [] {
        // The environment variable goes before the built-in macro of the same name; an empty one
        // counts as unset.
        const char* named = std::getenv("KELVANE_CLI");
        return std::string(named != nullptr && *named != '\0' ? named : KELVANE_CLI);
    }();
    return path;
}

// A build tree inside a folder closed to other users (a clone under mktemp -d,
// say) can't be reached by nobody: then no run can drop root.
bool CanDropRoot()
{
    // Tried in a forked child, because a process that drops root can't take it back. The answer is
    // kept for later calls.
    static const bool can = [] {
        if (::geteuid() != 0)
            return false;
        const std::string exe = CliPath();
        const pid_t pid = ::fork();
        if (pid == 0) {
            const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
            ::_exit(dropped && ::access(exe.c_str(), X_OK) == 0 ? 0 : 1);
        }
        int status = 0;
        return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }();
    return can;
}

// Reads both outputs while it writes the input, so neither side can block for good on a full pipe.
// SIGPIPE is ignored so that a child closing its input early makes a write fail instead of ending
// the tests.
CliResult RunCli(const CliRun& run)
{
    ::signal(SIGPIPE, SIG_IGN);
    Pipe in, out, err;
    Streams streams;
    int openedIn = -1, openedOut = -1;
    const bool pipedInput = !run.inputClosed && run.inputFd < 0 && !run.inputFrom;
    // Without input the child reads /dev/null and meets the end at once; an empty run.input goes
    // through the pipe instead, where holdInput can delay that end.
    if (pipedInput && !run.input) {
        openedIn = OpenOrThrow("/dev/null", O_RDONLY);
        streams.in = openedIn;
    } else {
        openedIn = ChooseInput(run, in.read, streams);
    }
    if (run.outputTo) {
        openedOut = OpenOrThrow(*run.outputTo, O_WRONLY);
        streams.out = openedOut;
    } else {
        streams.out = run.outputFd >= 0 ? run.outputFd : out.write;
    }
    // With merged errors nothing is given the err pipe, so it reports its end as soon as the
    // parent closes its write end.
    streams.err = run.errorFd >= 0 ? run.errorFd : run.mergeErrors ? streams.out : err.write;

    const pid_t pid = Spawn(run, streams);
    const auto start = Clock::now();
    CloseFd(in.read);
    CloseFd(out.write);
    CloseFd(err.write);
    CloseFd(openedIn);
    CloseFd(openedOut);
    if (!pipedInput || !run.input)
        CloseFd(in.write);

    CliResult result;
    std::string_view toWrite = pipedInput && run.input ? std::string_view(*run.input) : std::string_view();
    // A blocking write of a large input could wait on a child that is itself waiting for its
    // output to be read.
    if (in.write >= 0)
        ::fcntl(in.write, F_SETFL, O_NONBLOCK);
    bool killed = false;
    while (out.read >= 0 || err.read >= 0) {
        // Starts afresh at each poll, so the guard bounds a silence, not the whole run.
        auto timeout = run.guard;
        bool holding = false;
        // All input is written, but its end is held back until holdInput after the start. With a
        // hold of 200 ms and 50 ms gone, left is 150 and poll waits at most 151; the extra
        // millisecond makes up for the rounding down.
        if (in.write >= 0 && toWrite.empty()) {
            const auto left = std::chrono::duration_cast<milliseconds>(start + run.holdInput - Clock::now());
            if (left.count() <= 0) {
                CloseFd(in.write);
            } else {
                holding = true;
                timeout = std::min(timeout, left + milliseconds(1));
            }
        }
        // poll passes over negative descriptors and clears their revents, so closed outputs and a
        // finished input drop out by themselves.
        pollfd fds[3] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {toWrite.empty() ? -1 : in.write, POLLOUT, 0}};
        const int ready = ::poll(fds, 3, static_cast<int>(timeout.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        // The hold may have run out here, not the guard: go round again to close the input.
        if (ready == 0 && holding)
            continue;
        if (ready <= 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        char buffer[65536];
        for (int i = 0; i < 2; ++i) {
            // A hang-up counts too: the read then returns what is left, or 0, which closes the
            // end.
            if (fds[i].revents == 0)
                continue;
            int& fd = i == 0 ? out.read : err.read;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                CloseFd(fd);
            else
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
        }
        if (fds[2].revents != 0) {
            const ssize_t n = ::write(in.write, toWrite.data(), toWrite.size());
            if (n > 0)
                toWrite.remove_prefix(static_cast<std::size_t>(n));
            // EAGAIN means the pipe is full, and the rest waits for the next poll; another error,
            // such as EPIPE, ends the feeding.
            if (n < 0 && errno != EAGAIN)
                CloseFd(in.write);
        }
    }
    // The hold is kept even when the child closed its output early.
    while (in.write >= 0 && !killed && Clock::now() < start + run.holdInput)
        std::this_thread::sleep_for(milliseconds(1));
    CloseFd(in.write);
    CloseFd(out.read);
    CloseFd(err.read);
    // A child may close its outputs and run on, so it gets one more guard to exit; a killed one is
    // just reaped.
    result.status = WaitGuarded(pid, killed ? milliseconds(0) : run.guard);
    return result;
}

CliProcess::CliProcess(const CliRun& run) : guard_(run.guard)
{
    Pipe in, out;
    Streams streams;
    const int opened = ChooseInput(run, in.read, streams);
    const int openedOut = run.outputTo ? OpenOrThrow(*run.outputTo, O_WRONLY) : -1;
    streams.out = openedOut >= 0 ? openedOut : run.outputFd >= 0 ? run.outputFd : out.write;
    // Errors share the output pipe unless given a descriptor, even when standard output goes to a
    // file, so ReadLine can still see them.
    streams.err = run.errorFd >= 0 ? run.errorFd : out.write;
    pid_ = Spawn(run, streams);
    ::close(in.read);
    ::close(out.write);
    if (opened >= 0)
        ::close(opened);
    if (openedOut >= 0)
        ::close(openedOut);
    in_ = in.write;
    // The child reads from elsewhere, so nothing could take what is written; Write then fails for
    // any bytes.
    if (streams.in != in.read)
        CloseFd(in_);
    out_ = out.read;
}

// A child not yet waited for is killed and reaped, so none outlives the object or stays a zombie.
CliProcess::~CliProcess()
{
    CloseFd(in_);
    CloseFd(out_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool CliProcess::Write(const std::string& bytes)
{
    ::signal(SIGPIPE, SIG_IGN);
    std::string_view rest = bytes;
    while (!rest.empty() && in_ >= 0) {
        const ssize_t n = ::write(in_, rest.data(), rest.size());
        if (n <= 0)
            return false;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return rest.empty();
}

// Returns the line with its LF and keeps what follows: "a\nb" gives "a\n" and leaves "b" in
// pending_. At the end of output or after a silent guard it gives nothing, and an unfinished line
// stays for ReadToEnd.
std::optional<std::string> CliProcess::ReadLine()
{
    for (;;) {
        const std::size_t lf = pending_.find('\n');
        if (lf != std::string::npos) {
            std::string line = pending_.substr(0, lf + 1);
            pending_.erase(0, lf + 1);
            return line;
        }
        pollfd fd{out_, POLLIN, 0};
        if (out_ < 0 || ::poll(&fd, 1, static_cast<int>(guard_.count())) <= 0)
            return std::nullopt;
        char buffer[4096];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0)
            return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string CliProcess::ReadToEnd()
{
    std::string all = std::move(pending_);
    // A moved-from string has no set content, so it is cleared lest old bytes be returned twice.
    pending_.clear();
    for (;;) {
        pollfd fd{out_, POLLIN, 0};
        if (out_ < 0 || ::poll(&fd, 1, static_cast<int>(guard_.count())) <= 0)
            return all;
        char buffer[65536];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0)
            return all;
        all.append(buffer, static_cast<std::size_t>(n));
    }
}

void CliProcess::CloseInput() { CloseFd(in_); }

void CliProcess::Signal(int signal)
{
    // The check matters: kill with -1 would signal every process it may reach.
    if (pid_ > 0)
        ::kill(pid_, signal);
}

int CliProcess::Wait()
{
    const int raw = WaitStatus();
    return raw < 0 ? -1 : StatusOf(raw);
}

int CliProcess::WaitStatus()
{
    if (pid_ <= 0)
        return -1;
    const int raw = WaitGuardedRaw(pid_, guard_);
    // The child is reaped and its number may be reused, so Signal and the destructor must not
    // touch it. A second wait returns -1.
    pid_ = -1;
    return raw;
}

}  // namespace kelvane::testing
