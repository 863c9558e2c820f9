// Ctrl-C (SIGINT) and SIGTERM end a run by that signal, as they end any
// program, so that a shell sees status 130 or 143; but never in the middle of a
// line: a write of output that is under way is finished to its next line end
// first, and the status line is cleared, so that a terminal and a file of
// results are left clean. A second signal while the first waits for a write
// ends the run at once. A signal that was ignored when the program started
// stays ignored.
//
// Every write of the program's output goes through WriteAll, which the end
// waits for: while the run ends, a write that would start waits for the end
// instead.
#pragma once

#include <string_view>

namespace kelvane::cli {

void CatchInterruptions();

// Writes everything, or returns the errno of the failure; interrupted by a
// signal that ends the run, no more than to the end of the line under way.
// The output and the status line both write through it, so a Ctrl-C never
// cuts a line in two.
int WriteAll(int fd, std::string_view bytes);

// The terminal on which the status line stands, which the end clears; -1 for
// none.
void StatusLineOn(int fd);

}  // namespace kelvane::cli
