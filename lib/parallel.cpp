#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#ifdef __linux__
#include <dlfcn.h>
#include <sched.h>
#endif

namespace kelvane::lib {

namespace {

// Indices a thread takes at once: enough that the threads do not queue for
// the counter, few enough that they finish together.
constexpr std::size_t kRun = 16;
// No call starts more threads than this, whatever it asks for.
constexpr unsigned kMostThreads = 256;

// Gives a helper thread a descriptor table of its own. Every open and close
// takes the lock of the table it lands in, and on one shared table eight
// threads naming warm files spent half their time spinning on that lock:
// with a table each they go twice as fast. The copy holds what the process
// had open as the thread started until the thread ends with the call (see
// parallel.h); where it can't be made the thread works on the shared table.
// ThreadSanitizer keys descriptors by number across the process, so in a
// program run under it two tables' same numbers would be reported as one
// descriptor raced on: there the threads keep the shared table.
void OwnDescriptorTable()
{
#ifdef __linux__
    static const bool underThreadSanitizer = dlsym(RTLD_DEFAULT, "__tsan_init") != nullptr;
    if (!underThreadSanitizer)
        static_cast<void>(unshare(CLONE_FILES));
#endif
}

}  // namespace

unsigned ThreadsFor(std::size_t count, unsigned threads)
{
    if (threads == 0)
        threads = std::max(1U, std::thread::hardware_concurrency());
    const std::size_t runs = (count + kRun - 1) / kRun;
    return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>({threads, runs, kMostThreads})));
}

void ForEachIndex(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work)
{
    std::atomic<std::size_t> next{0};
    const auto take = [&] {
        for (;;) {
            const std::size_t first = next.fetch_add(kRun, std::memory_order_relaxed);
            if (first >= count)
                return;
            const std::size_t last = std::min(count, first + kRun);
            for (std::size_t i = first; i < last; ++i)
                work(i);
        }
    };
    std::vector<std::thread> helpers;
    const unsigned wanted = ThreadsFor(count, threads);
    try {
        helpers.reserve(wanted - 1);
        while (helpers.size() + 1 < wanted)
            helpers.emplace_back([&take] {
                OwnDescriptorTable();
                take();
            });
    } catch (const std::system_error&) {
        // No more threads: those started and the calling thread share the rest.
    } catch (const std::bad_alloc&) {
    }
    take();
    for (std::thread& helper : helpers)
        helper.join();
}

}  // namespace kelvane::lib
