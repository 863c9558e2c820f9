#include "run_limits.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <thread>

#include "determination.h"
#include "thread.h"

namespace kelvane::cli {

namespace {

constexpr unsigned kMaxThreads = 256;
constexpr rlim_t kReservedFiles = 32;

}  // namespace

void RaiseOpenFileLimit()
{
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

std::size_t OpenFileShare()
{
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY)
        return SIZE_MAX;
    if (files.rlim_cur <= kReservedFiles + 4)
        return 1;
    return static_cast<std::size_t>(std::min<rlim_t>((files.rlim_cur - kReservedFiles) / 4, SIZE_MAX));
}

unsigned Threads(unsigned requested)
{
    std::size_t limit = std::min<std::size_t>(OpenFileShare(), kMaxThreads);
    // Each thread's stack and the buffer its reads may take, in an eighth of
    // the address space a limit allows, so that the threads that start leave
    // the run the memory it checks with.
    rlimit memory{};
    if (::getrlimit(RLIMIT_AS, &memory) == 0 && memory.rlim_cur != RLIM_INFINITY)
        limit = static_cast<std::size_t>(
            std::min<rlim_t>(memory.rlim_cur / 8 / (Thread::StackSize() + HeadReadBuffer), limit));
    const unsigned threads = requested != 0 ? requested : std::thread::hardware_concurrency();
    return std::clamp(threads, 1u, static_cast<unsigned>(std::max<std::size_t>(limit, 1)));
}

}  // namespace kelvane::cli
