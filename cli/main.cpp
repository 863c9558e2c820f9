// kelvane-cli: names the type of files from their content, from the command line.
#include <new>

#include "commands.h"
#include "file_access.h"
#include "interrupt.h"
#include "learn.h"
#include "options.h"
#include "output.h"
#include "run_limits.h"
#include "type_base.h"

namespace {

// The run's base, in static storage as a program's one table is: the slots a
// base leaves empty then cost no memory, as they would once cleared on the heap.
kelvane::TypeTable base;

int Run(int argc, char** argv)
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
    switch (parsed.options.mode) {
    case Mode::List: return RunList(parsed.options, output);
    case Mode::CheckBase: return RunCheckBase(parsed.options, output);
    case Mode::Learn: return RunLearn(parsed.options, base, output);
    case Mode::Check: break;
    }
    return RunCheck(parsed.options, base, output);
}

}  // namespace

int main(int argc, char** argv)
{
    kelvane::HoldClosedStandardDescriptors();
    kelvane::cli::CatchInterruptions();
    kelvane::cli::RaiseOpenFileLimit();
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        kelvane::cli::ReportOutOfMemory();
        return 2;
    }
}
