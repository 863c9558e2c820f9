// What a run does once its command line is read. Each returns the exit status:
// 0 all well, 1 some file failed (or the base check found faults), 2 a base
// that can't be read or standard output that fails.
#pragma once

#include <optional>
#include <string>

#include "options.h"
#include "output.h"

namespace kelvane::cli {

int RunCheck(const Options& options, Output& output);
int RunList(const Options& options, Output& output);
int RunCheckBase(const Options& options, Output& output);

struct LoadedBase {
    std::optional<std::string> path;  // none: no base was found
    std::optional<int> exitStatus;    // set when the run must end
};

// Loads TypeBase by the lookup order, saying so when no base is found.
LoadedBase LoadBase(const Options& options, Output& output);

}  // namespace kelvane::cli
