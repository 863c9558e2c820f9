// kelvane-cli --learn: a base line proposed from sample files of one format.
//
// The signature agrees with every sample's code: the common digit where all the
// samples have one, '?' where they differ, and '?' in the places of a sample
// with fewer than four significant bytes that lie beyond its bytes, since its
// code holds filler "000" groups there. The line, with the description given
// or a placeholder that the base check reports, goes to standard output, ready
// to append to a base. Notes on standard error, one a line, say how the line
// stands against the base: the samples and their distinct codes, the short
// samples, the samples an entry already names, the first entry that matches
// every sample (the new line must stand before it), the entries the new line
// would shadow if put first, a warning when it fixes too few digits to tell a
// format; and with --against DIR, how many files under DIR besides the samples
// it matches and what the base names them today. With --json all of it is one
// JSON object on standard output instead.
//
// Samples come as the names of a check do (FILEs, -f lists, -r walks), are read
// one at a time on the calling thread, and fail with the error lines of a
// check. Files under DIR are told from the samples by their identity, not by
// their names.
#pragma once

#include "options.h"
#include "output.h"
#include "type_base.h"

namespace kelvane::cli {

// 0 with a line proposed, 1 when no sample could be read, 2 when the base can't
// be read or standard output fails. table: the run's base, which it loads.
int RunLearn(const Options& options, TypeTable& table, Output& output);

}  // namespace kelvane::cli
