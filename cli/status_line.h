// The status line's text, apart from its drawing (progress.h): the counts, then
// ", in " and the folder, in the cells a terminal's width leaves. A folder that
// does not fit is cut at a character and ends in an ellipsis, and is left out
// where not even one cell of it fits; counts that do not fit are cut the same
// way.
//
// The width of text on a terminal is counted in the cells of its characters,
// as CharacterCells gives them, on a thread that MeasureOnThisThread has readied
// (the ticker readies its own).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane::cli {

// The cells a character takes on a terminal: two for most CJK, none for a
// combining mark, one for the rest and for what is unprintable; on POSIX
// systems as wcwidth gives them in a UTF-8 locale (status_line_posix.cpp;
// where there is none, every character beyond ASCII counts two, so that the
// line is never too wide), on Windows by a table of its own
// (status_line_win32.cpp). MeasureOnThisThread readies the thread that calls
// CharacterCells.
void MeasureOnThisThread();
std::size_t CharacterCells(char32_t character);

// The line in room cells.
std::string StatusLine(std::string_view counts, std::string_view folder, std::size_t room);

}  // namespace kelvane::cli
