// The standard streams on POSIX systems: bytes written to descriptors, and
// the terminal's width as it reports it.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "interrupt.h"

namespace kelvane::cli {

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

bool ShowsStatusLine(int fd) { return IsTerminal(fd); }

long WriteSome(int fd, std::string_view bytes)
{
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    return n < 0 ? -errno : static_cast<long>(n);
}

std::size_t TerminalColumns(int fd)
{
    winsize size{};
    return ::ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

}  // namespace kelvane::cli
