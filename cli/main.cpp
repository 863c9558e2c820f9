// kelvane-cli: names the type of files from their content, from the command line.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "commands.h"
#include "interrupt.h"
#include "learn.h"
#include "options.h"
#include "output.h"
#include "run_limits.h"
#include "type_base.h"

namespace {

// A closed standard descriptor would be the next one a file is opened on, and
// the file would then be read as a list or written as output. Each is held by
// /dev/null, read-only, so that writing to a closed stdout or stderr still fails
// as it did. True when standard input was closed.
bool HoldStandardDescriptors()
{
    bool inputClosed = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        inputClosed = inputClosed || fd == 0;
        const int opened = ::open("/dev/null", O_RDONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    return inputClosed;
}

// The run's base, in static storage as a program's one table is: the slots a
// base leaves empty then cost no memory, as they would once cleared on the heap.
kelvane::TypeTable base;

int Run(int argc, char** argv, bool inputClosed)
{
    using namespace kelvane::cli;
    Output output;
    ParsedCommandLine parsed = ParseOptions(argc, argv);
    if (parsed.exitStatus) {
        if (!parsed.err.empty())
            output.Err(parsed.err);
        // Help and the version fail as any result does when they can't be written.
        output.Out(parsed.out);
        return FinishOutput(output, *parsed.exitStatus);
    }
    parsed.options.standardInputClosed = inputClosed;
    switch (parsed.options.mode) {
    case Mode::List: return RunList(parsed.options, base, output);
    case Mode::CheckBase: return RunCheckBase(parsed.options, output);
    case Mode::Learn: return RunLearn(parsed.options, base, output);
    case Mode::Check: break;
    }
    return RunCheck(parsed.options, base, output);
}

}  // namespace

int main(int argc, char** argv)
{
    const bool inputClosed = HoldStandardDescriptors();
    kelvane::cli::CatchInterruptions();
    kelvane::cli::RaiseOpenFileLimit();
    try {
        return Run(argc, argv, inputClosed);
    } catch (const std::bad_alloc&) {
        kelvane::cli::ReportOutOfMemory();
        return 2;
    }
}
