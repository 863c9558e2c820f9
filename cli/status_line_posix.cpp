// A character's cells on a POSIX terminal, as wcwidth gives them.
#include <locale.h>
#include <wchar.h>

#include "status_line.h"

namespace kelvane::cli {

namespace {

// The width of text on a terminal is counted in the cells of its characters,
// as wcwidth gives them in a UTF-8 locale: two for most CJK, none for a
// combining mark, and one for what it calls unprintable. The status line is
// UTF-8 whatever the user's locale, so it is measured in one of its own, set
// for the measuring thread alone; where there is none, every character beyond
// ASCII counts two, so that the line is never too wide.
locale_t Utf8Locale()
{
    static const locale_t locale = [] {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
            if (const locale_t made = ::newlocale(LC_CTYPE_MASK, name, locale_t{}))
                return made;
        return locale_t{};
    }();
    return locale;
}

}  // namespace

void MeasureOnThisThread()
{
    if (const locale_t locale = Utf8Locale(); locale != locale_t{})
        ::uselocale(locale);
}

std::size_t CharacterCells(char32_t character)
{
    if (character < 0x80)
        return 1;
    if (Utf8Locale() == locale_t{})
        return 2;
    const int width = ::wcwidth(static_cast<wchar_t>(character));
    return width < 0 ? 1 : static_cast<std::size_t>(width);
}

}  // namespace kelvane::cli
