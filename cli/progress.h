// The status line of a long run on a terminal: the files checked, the files a
// second and the folder being walked, on standard error, redrawn ten times a
// second once the run has gone on for a second, and cut to the terminal's
// width, with room left at its end for the "^C" a terminal echoes there.
// Output clears it before it writes anything there, and the destructor clears
// it for good.
//
// The line is drawn by a thread of its own, which sleeps out the first second
// on a timed wait (a run that ends before then draws nothing) and then draws
// at each tick whatever the run is doing: also while it waits for the writer
// of a list, or for one slow read.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "output.h"
#include "target.h"
#include "thread.h"

namespace kelvane::cli {

class Progress final : public TerminalLine {
public:
    // checked: the files written out so far, counted by the run.
    Progress(int fd, const std::atomic<std::uint64_t>& checked);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Walking(std::string_view folder);
    // Runs write with the line cleared from the terminal; it is drawn again at
    // the next tick.
    void WhileCleared(const std::function<void()>& write) override;

private:
    using Clock = std::chrono::steady_clock;

    void Tick();
    void Draw();   // under mutex_
    void Clear();  // under mutex_

    const int fd_;
    const std::atomic<std::uint64_t>& checked_;
    const Clock::time_point start_ = Clock::now();
    std::mutex mutex_;
    std::condition_variable stop_;
    std::string folder_;  // escaped, as shown
    bool shown_ = false;
    bool stopping_ = false;
    Thread ticker_;
};

// A run's progress line: there where the run wants one and standard error is
// a terminal, and cleared by output around its writes until Stop() or the end.
class RunProgress {
public:
    // checked: what the line counts, as Progress takes it.
    RunProgress(bool wanted, Output& output, const std::atomic<std::uint64_t>& checked);
    ~RunProgress() { Stop(); }
    RunProgress(const RunProgress&) = delete;
    RunProgress& operator=(const RunProgress&) = delete;

    // nullptr where there is no line.
    Progress* Get() const { return progress_.get(); }
    // Clears the line for good; output writes plainly from here on.
    void Stop();

private:
    Output& output_;
    std::unique_ptr<Progress> progress_;
};

// The names of a walk on their way to sink, with progress, where there is one,
// told of the folder being walked.
class Watched final : public Sink {
public:
    Watched(Sink& sink, Progress* progress) : sink_(sink), progress_(progress) {}

    void File(const Target& target) override { sink_.File(target); }
    void Error(std::string_view name, std::string_view message) override { sink_.Error(name, message); }
    void Idle() override { sink_.Idle(); }
    bool Stopped() const override { return sink_.Stopped(); }
    void Walking(std::string_view path) override
    {
        if (progress_ != nullptr)
            progress_->Walking(path);
    }

private:
    Sink& sink_;
    Progress* const progress_;
};

}  // namespace kelvane::cli
