// The command line, read the getopt_long way: options and FILEs in any order,
// grouped short options, "--" ends the options.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "output.h"

namespace kelvane::cli {

enum class Mode { Check, List, CheckBase };

struct Options {
    Mode mode = Mode::Check;
    bool brief = false;
    bool recursive = false;
    std::optional<std::string> base;           // -B
    std::optional<std::string> checkBasePath;  // --check-base PATH
    std::vector<std::string> lists;            // -f, in order
    std::vector<std::string> files;
    unsigned jobs = 0;  // 0: the default
};

struct ParsedCommandLine {
    Options options;
    std::optional<int> exitStatus;  // set when the run ends here: help, version, usage error
};

// Prints help, the version or a usage error itself.
ParsedCommandLine ParseOptions(int argc, char** argv, Output& output);

// The number of threads a run uses: the cores by default, and always well inside
// the open-file limit, since each thread holds a file open.
unsigned Threads(unsigned requested);

}  // namespace kelvane::cli
