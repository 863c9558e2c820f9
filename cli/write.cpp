/*
 * Calls write(2) until no bytes are left, going on after short writes and looking for an interrupt
 * before each attempt.
 */
#include "write.h"

#include <unistd.h>

#include <cerrno>

#include "interrupt.h"

namespace kelvane::cli {

int WriteAll(int fd, std::string_view bytes)
{
    const WriteSection section;
    bool begun = false;
    while (!bytes.empty()) {
        // Interrupted: nothing more, or the line begun, to its end.
        if (Interrupted()) {
            if (!begun)
                return 0;
            // With "ab\ncd\n" and "a" already written, "b\n" is left; without a line end, all the
            // remaining bytes still go out.
            if (const std::size_t end = bytes.find('\n'); end != std::string_view::npos)
                bytes = bytes.substr(0, end + 1);
        }
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        begun = true;
    }
    return 0;
}

}  // namespace kelvane::cli
