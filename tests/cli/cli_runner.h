// Runs the built kelvane-cli as a child process: given arguments, folder and
// standard input, with standard output and standard error captured apart or
// together, and its exit status. The child's standard streams may also be
// files, descriptors of the test (an eventfd, a terminal) or closed, and it may
// run under resource limits of its own.
//
// The program run is the one this build made, or the one the environment
// variable KELVANE_CLI names, so that the same tests can be pointed at another
// build of it.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::testing {

// The kelvane-cli the tests run: $KELVANE_CLI when set, else this build's.
const std::string& CliPath();

// A limit set in the child before it starts the program, as setrlimit takes it.
struct Limit {
    int resource;  // RLIMIT_AS, RLIMIT_NOFILE, ...
    rlim_t soft, hard;
};

struct CliRun {
    std::vector<std::string> args;
    std::string cwd = ".";
    std::optional<std::string> input = std::nullopt;  // standard input; none: /dev/null
    std::string exe = CliPath();
    bool mergeErrors = false;  // standard error where standard output goes
    bool asNobody = false;     // drop root, so that permissions apply
    // Standard input otherwise: a file opened for reading, a descriptor of the
    // test handed over as it is, or no descriptor 0 at all. Each takes the
    // place of input.
    std::optional<std::string> inputFrom = std::nullopt;
    int inputFd = -1;
    bool inputClosed = false;
    // Standard output to a file opened for writing (/dev/full, say) or to a
    // descriptor of the test (a pipe whose reader is gone) instead of the
    // captured pipe; standard error to a descriptor of the test (a terminal's
    // slave side) instead of its pipe.
    std::optional<std::string> outputTo = std::nullopt;
    int outputFd = -1;
    int errorFd = -1;
    std::vector<Limit> limits = {};
    // Signals the program starts with ignored, as nohup or a shell's job in
    // the background starts it; SIGINT and SIGTERM are otherwise as by default.
    std::vector<int> ignored = {};
    // The child's environment is the test's, less what would let a base from
    // outside the test decide (KELVANE_BASE, and XDG_CONFIG_HOME points at no
    // folder), plus these "NAME=VALUE" entries.
    std::vector<std::string> env = {};
    // Standard input stays open this long after the start, input written or
    // not, as from a writer that closes its end late.
    std::chrono::milliseconds holdInput{0};
    // A child that shows no sign of life for this long is killed: a hang is
    // then a failed test with status 137, not a stalled suite.
    std::chrono::milliseconds guard{120000};
};

struct CliResult {
    std::string out, err;
    int status = -1;  // exit status, or 128 + signal
};

CliResult RunCli(const CliRun& run);

// A running child whose standard input is written a piece at a time. Its
// standard output and standard error share one pipe, except for a stream that
// run sends elsewhere (outputTo, outputFd, errorFd).
class CliProcess {
public:
    explicit CliProcess(const CliRun& run);
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // False when not all of bytes could be written: the child closed its end.
    bool Write(const std::string& bytes);
    // The next line of the pipe; nothing when the child closes it or when none
    // comes within the guard time (a hang, not a measurement).
    std::optional<std::string> ReadLine();
    // Whatever the pipe still gives, up to its end or the guard time.
    std::string ReadToEnd();
    void CloseInput();
    // Sends signal to the child.
    void Signal(int signal);
    pid_t Pid() const { return pid_; }
    // The exit status; a child still running after the guard time is killed
    // (status 137).
    int Wait();
    // The same, as waitpid gives it, so that an end by a signal is told from
    // an exit with 128 + signal.
    int WaitStatus();

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string pending_;
    std::chrono::milliseconds guard_;
};

// True when the tests run as root, can drop to the user nobody, and nobody can
// reach the program.
bool CanDropRoot();

}  // namespace kelvane::testing
