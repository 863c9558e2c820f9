// Runs the built kelvane-cli as a child process: given arguments, folder and
// standard input, with standard output and standard error captured apart or
// together, and its exit status.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace kelvane::testing {

struct CliRun {
    std::vector<std::string> args;
    std::string cwd = ".";
    std::optional<std::string> input = std::nullopt;  // standard input; none: /dev/null
    std::string exe = KELVANE_CLI;
    bool mergeErrors = false;  // standard error into the standard output pipe
    bool asNobody = false;     // drop root, so that permissions apply
};

struct CliResult {
    std::string out, err;
    int status = -1;  // exit status, or 128 + signal
};

CliResult RunCli(const CliRun& run);

// A running child whose standard input is written a piece at a time.
class CliProcess {
public:
    explicit CliProcess(const CliRun& run);
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    void Write(const std::string& bytes);
    // The next line of standard output; nothing when the child closes it or
    // when none comes within the guard time (a hang, not a measurement).
    std::optional<std::string> ReadLine();
    void CloseInput();
    int Wait();

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string pending_;
};

// True when the tests run as root, can drop to the user nobody, and nobody can
// reach the program.
bool CanDropRoot();

}  // namespace kelvane::testing
