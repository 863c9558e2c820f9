// The status line of a long run on a terminal: the files checked, the files a
// second and the folder being walked, on standard error, redrawn at most ten
// times a second once the run has gone on for a second, and cut to the
// terminal's width. Output clears it before it writes anything there, and the
// destructor clears it for good.
//
// The line is drawn by a thread of its own, started only once the run is a
// second old, so that a short run starts none; the walking thread notices the
// time at its names and folders (Poll), so a run that hangs on a single file
// before its first second shows nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "thread.h"

namespace kelvane::cli {

class Progress {
public:
    // checked: the files written out so far, counted by the run.
    Progress(int fd, const std::atomic<std::uint64_t>& checked);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Cheap enough to call for every name: the clock is read at every so many.
    void Poll();
    // Reads the clock now, for a pause in the names (a read of a list).
    void PollNow();
    void Walking(std::string_view folder);
    // Runs write with the line cleared from the terminal; it is drawn again at
    // the next tick.
    void WhileCleared(const std::function<void()>& write);

private:
    using Clock = std::chrono::steady_clock;

    void Tick();
    void Draw();   // under mutex_
    void Clear();  // under mutex_

    const int fd_;
    const std::atomic<std::uint64_t>& checked_;
    const Clock::time_point start_ = Clock::now();
    unsigned polls_ = 0;  // the walking thread's own
    std::mutex mutex_;
    std::condition_variable stop_;
    std::string folder_;  // escaped, as shown
    bool shown_ = false;
    bool stopping_ = false;
    Thread ticker_;
    bool tickerTried_ = false;  // the walking thread's own
};

}  // namespace kelvane::cli
