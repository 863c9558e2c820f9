// The standard streams as the platform gives them: whether one is a terminal,
// how a write reaches it, how wide the terminal is and how many of its cells
// a character takes. console_posix.cpp writes bytes to descriptors; on Windows
// (console_win32.cpp) output that is redirected gets the same UTF-8 bytes, and
// a console gets the text as UTF-16 through WriteConsoleW, so that it shows
// the characters whatever its code page.
#pragma once

#include <cstddef>
#include <string_view>

namespace kelvane::cli {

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

// The cells a character takes on a terminal: two for most CJK, none for a
// combining mark, one for the rest and for what is unprintable.
// MeasureOnThisThread readies the thread that calls CharacterCells.
void MeasureOnThisThread();
std::size_t CharacterCells(char32_t character);

}  // namespace kelvane::cli
