// What a run does once its command line is read. Each returns the exit status:
// 0 all well, 1 some file failed (or the base check found faults), 2 a base
// that can't be read or standard output that fails.
#pragma once

#include <optional>
#include <string>

#include "options.h"
#include "output.h"
#include "type_base.h"

namespace kelvane::cli {

// table: the run's base, empty until the run loads it. The listing keeps no
// table: it writes the base as it reads it.
int RunCheck(const Options& options, TypeTable& table, Output& output);
int RunList(const Options& options, Output& output);
int RunCheckBase(const Options& options, Output& output);

struct LoadedBase {
    std::optional<std::string> path;  // none: no base was found
    std::optional<int> exitStatus;    // set when the run must end
};

// Loads table by the lookup order, saying so when no base is found.
LoadedBase LoadBase(const Options& options, TypeTable& table, Output& output);

}  // namespace kelvane::cli
