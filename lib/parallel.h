// The library's one parallel loop, for naming many paths in one call: the
// work of each index is done once, by whichever thread takes it, and writes
// only what belongs to that index, so the results stand in the caller's order
// without any further ordering. Threads take runs of indices in turn from one
// counter, so a slow file holds up only its own run.
//
// Threads are started for a call and joined before it returns: naming ten
// thousand paths takes milliseconds, starting a thread some microseconds, and
// a library keeps no threads of its own between calls. A thread that can't be
// started is done without: the calling thread always works too.
#pragma once

#include <cstddef>
#include <functional>

namespace kelvane::lib {

// The threads a call of count indices uses when asked for threads (0: one for
// each processor): no more than there are runs of indices to share.
unsigned ThreadsFor(std::size_t count, unsigned threads);

// Runs work(i) for each i below count, on the calling thread and up to
// ThreadsFor(count, threads) - 1 more; returns once every index is done.
// work must not throw.
void ForEachIndex(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work);

}  // namespace kelvane::lib
