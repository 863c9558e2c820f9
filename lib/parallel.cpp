#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace kelvane::lib {

namespace {

// Indices a thread takes at once: enough that the threads do not queue for
// the counter, few enough that they finish together.
constexpr std::size_t kRun = 16;
// No call starts more threads than this, whatever it asks for.
constexpr unsigned kMostThreads = 256;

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
            helpers.emplace_back(take);
    } catch (const std::system_error&) {
        // No more threads: those started and the calling thread share the rest.
    } catch (const std::bad_alloc&) {
    }
    take();
    for (std::thread& helper : helpers)
        helper.join();
}

}  // namespace kelvane::lib
