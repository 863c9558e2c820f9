// Ctrl-C (SIGINT) and SIGTERM end a run by that signal, as they end any
// program, so that a shell sees status 130 or 143; but never in the middle of a
// line: a write of output that is under way is finished to its next line end
// first, and the status line is cleared, so that a terminal and a file of
// results are left clean. A second signal while the first waits for a write
// ends the run at once. A signal that was ignored when the program started
// stays ignored. On Windows, Ctrl-C and Ctrl-Break do the same through a
// console control handler, and end the run with STATUS_CONTROL_C_EXIT
// (0xC000013A), as they end any console program there.
//
// Every write of the program's output goes through WriteAll, which the end
// waits for: while the run ends, a write that would start waits for the end
// instead.
#pragma once

#include <cstddef>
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

// The standard streams as the platform gives them (interrupt_posix.cpp,
// interrupt_win32.cpp): whether one is a terminal, how a write reaches it and
// how wide the terminal is.

// True when fd is a terminal (a console on Windows).
bool IsTerminal(int fd);

// True when fd is a terminal that can show the status line: on Windows a
// console, on which its control sequences are then turned on.
bool ShowsStatusLine(int fd);

// One write of the start of bytes: the count written (whole characters on a
// console), or the errno of the failure, negated. A write cut short by a
// signal is -EINTR.
long WriteSome(int fd, std::string_view bytes);

// The terminal's width in cells; 0 when it can't tell.
std::size_t TerminalColumns(int fd);

}  // namespace kelvane::cli
