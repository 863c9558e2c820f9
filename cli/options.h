// The command line, read the getopt_long way: options and FILEs in any order,
// grouped short options, "--" ends the options. Combinations that make no sense
// together are usage errors here, so the rest of the program never meets them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "format.h"
#include "output.h"

namespace kelvane::cli {

enum class Mode { Check, List, CheckBase, Learn };

struct Options {
    Mode mode = Mode::Check;
    FormatOptions output;
    bool recursive = false;
    bool nulSeparated = false;  // -0: names in lists end at NUL bytes
    bool progress = true;       // on a terminal, unless --no-progress
    std::optional<std::string> base;           // -B
    std::optional<std::string> checkBasePath;  // --check-base PATH
    std::optional<std::string> describe;       // --learn: --describe TEXT
    std::optional<std::string> against;        // --learn: --against DIR
    std::vector<std::string> lists;            // -f, in order
    std::vector<std::string> files;            // "-" is standard input
    unsigned jobs = 0;                         // 0: the default
    // Not of the command line: standard input was closed when the program
    // started, and /dev/null holds its place, so FILE "-" has nothing to read.
    bool standardInputClosed = false;
};

struct ParsedCommandLine {
    Options options;
    std::optional<int> exitStatus;  // set when the run ends here: help, version, usage error
};

// Prints help, the version or a usage error itself; the exit status then says
// whether that output could be written.
ParsedCommandLine ParseOptions(int argc, char** argv, Output& output);

// The number of threads a run uses: the cores by default, and always well inside
// the open-file limit, since each thread holds a file open.
unsigned Threads(unsigned requested);

}  // namespace kelvane::cli
