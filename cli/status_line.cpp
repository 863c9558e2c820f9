/*
 * Fits the counts and the folder into a given number of terminal cells. StatusLine measures with
 * Cells and shortens with CutToCells, and both step through the text with First. Bytes and cells
 * are counted apart, since one character may take several bytes but no cell, one or two.
 */
#include "status_line.h"

#include <wchar.h>

#include <algorithm>

#include "text.h"

namespace kelvane::cli {

locale_t Utf8Locale()
{
    // Made on the first call and kept from then on; the first name the system accepts wins.
    static const locale_t locale = [] {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
            if (const locale_t made = ::newlocale(LC_CTYPE_MASK, name, locale_t{}))
                return made;
        return locale_t{};
    }();
    return locale;
}

namespace {

constexpr std::string_view kIn = ", in ";
constexpr std::string_view kEllipsis = "\u2026";  // one cell

struct Character {
    std::size_t bytes;
    std::size_t cells;
};

// The character text starts with; text is not empty.
Character First(std::string_view text)
{
    // A sequence length of 0 is raised to 1, so the loops that call this move on at each step.
    const std::size_t length = std::max<std::size_t>(Utf8SequenceLength(text), 1);
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    if (length == 1)
        return {1, 1};
    if (Utf8Locale() == locale_t{})
        return {length, 2};
    // The shift leaves the lead byte's payload bits: for E2 80 A6, length 3, the mask is 0x0F, and
    // 2, 0x00 and 0x26 combine to U+2026.
    char32_t cp = s[0] & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        cp = (cp << 6) | (s[i] & 0x3F);
    const int width = ::wcwidth(static_cast<wchar_t>(cp));
    return {length, width < 0 ? 1 : static_cast<std::size_t>(width)};
}

std::size_t Cells(std::string_view text)
{
    std::size_t cells = 0;
    while (!text.empty()) {
        const Character c = First(text);
        cells += c.cells;
        text.remove_prefix(c.bytes);
    }
    return cells;
}

// The longest start of text, whole characters only, that takes no more than
// cells cells.
std::string_view CutToCells(std::string_view text, std::size_t cells)
{
    std::size_t used = 0, bytes = 0;
    while (bytes < text.size()) {
        const Character c = First(text.substr(bytes));
        // A character of no cells still fits when the room is used up, so a combining mark stays
        // with its base.
        if (used + c.cells > cells)
            break;
        used += c.cells;
        bytes += c.bytes;
    }
    return text.substr(0, bytes);
}

}  // namespace

std::string StatusLine(std::string_view counts, std::string_view folder, std::size_t room)
{
    const std::size_t countCells = Cells(counts);
    std::string line;
    if (countCells > room) {
        if (room > 0)
            line.append(CutToCells(counts, room - 1)).append(kEllipsis);
        return line;
    }
    line.append(counts);
    if (folder.empty())
        return line;
    const std::size_t left = room - countCells;
    const std::size_t folderCells = Cells(folder);
    if (kIn.size() + folderCells <= left) {
        line.append(kIn).append(folder);
    } else if (kIn.size() + 2 <= left) {
        // One cell is kept for the ellipsis: with 10 cells left and a folder of 8, ", in " takes
        // 5, the cut 4 and the ellipsis 1. The cut is empty when a two-cell character meets a
        // single cell.
        const std::string_view cut = CutToCells(folder, left - kIn.size() - 1);
        if (!cut.empty())
            line.append(kIn).append(cut).append(kEllipsis);
    }
    return line;
}

}  // namespace kelvane::cli
