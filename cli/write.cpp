/*
 * Writes a buffer piece by piece until it is used up, a write fails or an interrupt cuts it short,
 * the last giving 0 just as success does.
 */
#include "write.h"

#include <cerrno>

#include "console.h"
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
            if (const std::size_t end = bytes.find('\n'); end != std::string_view::npos)
                bytes = bytes.substr(0, end + 1);
        }
        const long n = WriteSome(fd, bytes);
        if (n < 0) {
            // Back to the top, so that the interrupt is looked at before another write.
            if (n == -EINTR)
                continue;
            return static_cast<int>(-n);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        begun = true;
    }
    return 0;
}

}  // namespace kelvane::cli
