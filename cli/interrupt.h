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
// Every write of the program's output stands in a WriteSection. While the run
// ends, a write that would start waits for the end instead.
#pragma once

namespace kelvane::cli {

void CatchInterruptions();

class WriteSection {
public:
    WriteSection();
    ~WriteSection();
    WriteSection(const WriteSection&) = delete;
    WriteSection& operator=(const WriteSection&) = delete;
};

// A signal waits for the writes under way: the writer stops at its next line end.
bool Interrupted();

// The terminal on which the status line stands, which the end clears; -1 for
// none.
void StatusLineOn(int fd);

}  // namespace kelvane::cli
