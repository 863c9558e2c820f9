// kelvane-cli: names the type of files from their content, from the command line.
#include "commands.h"
#include "options.h"
#include "output.h"

int main(int argc, char** argv)
{
    using namespace kelvane::cli;
    Output output;
    const ParsedCommandLine parsed = ParseOptions(argc, argv, output);
    if (parsed.exitStatus) {
        output.Flush();
        return *parsed.exitStatus;
    }
    switch (parsed.options.mode) {
    case Mode::List: return RunList(parsed.options, output);
    case Mode::CheckBase: return RunCheckBase(parsed.options, output);
    case Mode::Check: break;
    }
    return RunCheck(parsed.options, output);
}
