// The status line's text, apart from its drawing (progress.h): the counts, then
// ", in " and the folder, in the cells a terminal's width leaves. A folder that
// does not fit is cut at a character and ends in an ellipsis, and is left out
// where not even one cell of it fits; counts that do not fit are cut the same
// way.
//
// The width of text on a terminal is counted in the cells of its characters,
// as wcwidth gives them in a UTF-8 locale: two for most CJK, none for a
// combining mark, and one for what it calls unprintable. The status line is
// UTF-8 whatever the user's locale, so it is measured in one of its own, which
// the thread that builds the line must be using (the ticker sets it for its
// thread alone); where there is none, every character beyond ASCII counts two,
// so that the line is never too wide.
#pragma once

#include <locale.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane::cli {

// The UTF-8 locale the line is measured in, or locale_t{} where there is none.
locale_t Utf8Locale();

// The line in room cells, measured in Utf8Locale().
std::string StatusLine(std::string_view counts, std::string_view folder, std::size_t room);

}  // namespace kelvane::cli
