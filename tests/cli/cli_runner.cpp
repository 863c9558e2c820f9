#include "cli_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kelvane::testing {

namespace {

constexpr uid_t kNobody = 65534;
constexpr int kGuardMilliseconds = 120000;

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

void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// In the child: only async-signal-safe calls up to exec.
[[noreturn]] void Exec(const CliRun& run, char* const* argv, int in, int out, int err)
{
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
        ::_exit(126);
    if (::chdir(run.cwd.c_str()) != 0)
        ::_exit(126);
    if (run.asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
        ::_exit(126);
    ::execv(run.exe.c_str(), argv);
    ::_exit(127);
}

int StatusOf(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

pid_t Spawn(const CliRun& run, int in, int out, int err)
{
    std::vector<std::string> args{run.exe};
    args.insert(args.end(), run.args.begin(), run.args.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0)
        Exec(run, argv.data(), in, out, err);
    return pid;
}

}  // namespace

// A build tree inside a folder closed to other users (a clone under mktemp -d,
// say) can't be reached by nobody: then no run can drop root.
bool CanDropRoot()
{
    static const bool can = [] {
        if (::geteuid() != 0)
            return false;
        const std::string exe = KELVANE_CLI;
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

CliResult RunCli(const CliRun& run)
{
    Pipe in, out, err;
    int devNull = -1;
    int childIn = in.read;
    if (!run.input) {
        devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        childIn = devNull;
    }
    const pid_t pid = Spawn(run, childIn, out.write, run.mergeErrors ? out.write : err.write);
    CloseFd(in.read);
    CloseFd(out.write);
    CloseFd(err.write);
    CloseFd(devNull);
    if (!run.input)
        CloseFd(in.write);

    CliResult result;
    std::string_view toWrite = run.input ? std::string_view(*run.input) : std::string_view();
    if (in.write >= 0 && toWrite.empty())
        CloseFd(in.write);
    if (in.write >= 0)
        ::fcntl(in.write, F_SETFL, O_NONBLOCK);
    ::signal(SIGPIPE, SIG_IGN);
    while (out.read >= 0 || err.read >= 0) {
        pollfd fds[3] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {in.write, POLLOUT, 0}};
        if (::poll(fds, 3, kGuardMilliseconds) <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        char buffer[65536];
        for (int i = 0; i < 2; ++i) {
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
            if (n < 0 || toWrite.empty())
                CloseFd(in.write);
        }
    }
    CloseFd(in.write);
    CloseFd(out.read);
    CloseFd(err.read);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    result.status = StatusOf(raw);
    return result;
}

CliProcess::CliProcess(const CliRun& run)
{
    Pipe in, out;
    pid_ = Spawn(run, in.read, out.write, out.write);
    ::close(in.read);
    ::close(out.write);
    in_ = in.write;
    out_ = out.read;
}

CliProcess::~CliProcess()
{
    CloseFd(in_);
    CloseFd(out_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        Wait();
    }
}

void CliProcess::Write(const std::string& bytes)
{
    ::signal(SIGPIPE, SIG_IGN);
    std::string_view rest = bytes;
    while (!rest.empty() && in_ >= 0) {
        const ssize_t n = ::write(in_, rest.data(), rest.size());
        if (n <= 0)
            return;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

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
        if (out_ < 0 || ::poll(&fd, 1, kGuardMilliseconds) <= 0)
            return std::nullopt;
        char buffer[4096];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0)
            return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

void CliProcess::CloseInput() { CloseFd(in_); }

int CliProcess::Wait()
{
    int raw = 0;
    if (pid_ <= 0 || ::waitpid(pid_, &raw, 0) != pid_)
        return -1;
    pid_ = -1;
    return StatusOf(raw);
}

}  // namespace kelvane::testing
