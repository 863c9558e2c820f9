// The standard streams on Windows: redirected output gets the UTF-8 bytes as
// they are, a console the text as UTF-16 through WriteConsoleW, so that it
// shows the characters whatever its code page.
#include <windows.h>

#include <io.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "interrupt.h"
#include "text.h"

namespace kelvane::cli {

namespace {

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// The longest start of bytes that ends with a whole character, up to limit
// bytes; a byte that begins no UTF-8 character counts as one.
std::size_t WholeCharacters(std::string_view bytes, std::size_t limit)
{
    std::size_t used = 0;
    while (used < bytes.size()) {
        const std::size_t length = std::max<std::size_t>(Utf8SequenceLength(bytes.substr(used)), 1);
        if (used + length > limit)
            break;
        used += length;
    }
    return used;
}

// Windows' error codes of a write as the errno numbers the output's failure
// is worded by.
int ErrnoOfWrite(DWORD code)
{
    switch (code) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_INVALID_HANDLE:
    case ERROR_ACCESS_DENIED: return EBADF;
    default: return EIO;
    }
}

}  // namespace

bool IsTerminal(int fd) { return IsConsole(HandleOf(fd)); }

bool ShowsStatusLine(int fd)
{
    const HANDLE handle = HandleOf(fd);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode))
        return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

// A console is written in pieces of whole characters, so that none is cut
// between two writes; a byte that is not UTF-8 shows as U+FFFD, though the
// program's text escapes every such byte before it gets here.
long WriteSome(int fd, std::string_view bytes)
{
    const HANDLE handle = HandleOf(fd);
    if (handle == INVALID_HANDLE_VALUE)
        return -EBADF;
    if (IsConsole(handle)) {
        const std::size_t piece = WholeCharacters(bytes, 16 * 1024);
        std::u16string units;
        for (std::string_view rest = bytes.substr(0, piece); !rest.empty();) {
            const std::size_t length = Utf8SequenceLength(rest);
            if (const auto converted = length == 0 ? std::nullopt : Utf8ToUtf16(rest.substr(0, length)))
                units += *converted;
            else
                units += u'\uFFFD';
            rest.remove_prefix(std::max<std::size_t>(length, 1));
        }
        DWORD written = 0;
        if (!::WriteConsoleW(handle, units.data(), static_cast<DWORD>(units.size()), &written, nullptr))
            return -ErrnoOfWrite(::GetLastError());
        return static_cast<long>(piece);
    }
    DWORD written = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!::WriteFile(handle, bytes.data(), wanted, &written, nullptr))
        return -ErrnoOfWrite(::GetLastError());
    return static_cast<long>(written);
}

std::size_t TerminalColumns(int fd)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(HandleOf(fd), &info))
        return 0;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? static_cast<std::size_t>(columns) : 0;
}

}  // namespace kelvane::cli
