// A lint for base files: finds the lines that the loader takes in but that can
// never name a file, so that a base can be kept clean as it grows. It reads the
// file exactly as LoadTypeBase does and counts lines by their LFs.
//
// Reported, in line order:
//  - a line of 1 to 13 characters, which carries no entry (empty lines are
//    the usual separators and are passed over);
//  - a signature that is not twelve characters of digits and '?';
//  - a group of three that no file's code can hold: a value above 255, the code
//    of a lower-case letter (097-122, folded away), "032" (blanks are skipped);
//    a group with '?' only when every value it matches is such a value;
//  - a group that can only be "000" before one that cannot be, since zero
//    groups only fill the end of a file with fewer than four significant bytes;
//  - an entry shadowed by an earlier one that matches every code it matches
//    (at each place the earlier signature has '?' or the same character), so
//    lookup never reaches it;
//  - a line longer than the loader reads (MaxLineBytes), the last one too,
//    whose rest is not read: an entry's description is cut there;
//  - an entry whose description still holds PlaceholderMark, the stand-in
//    that a proposed line carries until someone describes the format;
//  - the first line after the last entry that fits in the table, since the
//    loader stops reading there;
//  - the line where reading stops when the file goes on past MaxBaseBytes,
//    holes of a sparse file included: the one the limit cuts, or the next;
//  - a Ctrl-Z that ends the base at the start of a line, with how many lines
//    from there on hold what is never read;
//  - a Ctrl-Z that ends the text of a line (in its middle, or at the start of
//    the first line, which it does not end the base at) with more of the line
//    after it, which is never read.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "file_access.h"

namespace kelvane {

// What a line proposed from samples carries for a description until one is
// given; the check reports every entry that still holds the mark.
inline constexpr std::string_view PlaceholderMark = "<describe the format>";
inline constexpr std::string_view PlaceholderDescription = "<describe the format> (.ext; type/subtype)";

struct BaseProblem {
    int Line = 0;
    std::string Message;  // may quote signature bytes as they stand
};

using BaseProblemSink = std::function<void(const BaseProblem&)>;

// Reports every problem of the base in source; returns how many there were.
// IOError when the source fails, after the problems of the lines read so far.
int CheckTypeBase(ByteSource& source, const BaseProblemSink& report);

}  // namespace kelvane
