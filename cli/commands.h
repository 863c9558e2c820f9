// What a run does once its command line is read. Each returns the exit status:
// 0 all well, 1 some file failed (or the base check found faults), 2 a base
// that can't be read or standard output that fails.
#pragma once

#include "options.h"
#include "output.h"
#include "type_base.h"

namespace kelvane::cli {

// table: the run's base, empty until the run loads it. The listing keeps no
// table: it writes the base as it reads it.
int RunCheck(const Options& options, TypeTable& table, Output& output);
int RunList(const Options& options, Output& output);
int RunCheckBase(const Options& options, Output& output);

}  // namespace kelvane::cli
