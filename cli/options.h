// The command line, read the getopt_long way: options and FILEs in any order,
// grouped short options, "--" ends the options. Combinations that make no sense
// together are usage errors here, so the rest of the program never meets them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "format.h"

namespace kelvane::cli {

enum class Mode { Check, List, CheckBase, Learn };

struct Options {
    Mode mode = Mode::Check;
    FormatOptions output;
    bool recursive = false;
    bool nulSeparated = false;                 // -0: names in lists end at NUL bytes
    bool progress = true;                      // on a terminal, unless --no-progress
    std::optional<std::string> base;           // -B
    std::optional<std::string> checkBasePath;  // --check-base PATH
    std::optional<std::string> describe;       // --learn: --describe TEXT
    std::optional<std::string> against;        // --learn: --against DIR
    std::vector<std::string> lists;            // -f, in order
    std::vector<std::string> files;            // "-" is standard input
    unsigned jobs = 0;                         // 0: the default
};

// The options of a run; or, when the run ends here, what it prints and its
// exit status: help or the version for standard output (0, unless writing it
// fails), or a usage error for standard error (2).
struct ParsedCommandLine {
    Options options;
    std::optional<int> exitStatus;
    std::string out;
    std::string err;
};

// Writes nothing itself: the caller prints what it gives.
ParsedCommandLine ParseOptions(int argc, char** argv);

}  // namespace kelvane::cli
