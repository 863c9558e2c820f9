// Checking the names a walk produces: one at a time, or on worker threads with
// the output in exactly the order and form of one at a time. The parallel path
// keeps a bounded window of names in flight, so memory stays flat however long
// the list.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "output.h"
#include "type_base.h"
#include "walk.h"

namespace kelvane::cli {

// One file's check, formatted for output. Descriptions are decoded and escaped
// once, when the checker is made, not once per file.
class Checker {
public:
    Checker(const TypeTable& table, bool brief);
    // Sets line to the result line or to the error line; true for a result.
    bool Check(const std::string& name, std::string& line) const;
    // The display form of slot number's description (0: the unknown format).
    const std::string& Display(int number) const { return display_[static_cast<std::size_t>(number)]; }

private:
    const TypeTable& table_;
    bool brief_;
    std::vector<std::string> display_;
};

class SequentialSink final : public Sink {
public:
    SequentialSink(const Checker& checker, Output& output) : checker_(checker), output_(output) {}
    void File(std::string name) override;
    void Error(std::string line) override;
    void Idle() override { output_.Flush(); }
    bool Stopped() const override { return output_.OutError() != 0; }
    bool Failed() const { return failed_; }

private:
    const Checker& checker_;
    Output& output_;
    std::string line_;
    bool failed_ = false;
};

class ParallelSink final : public Sink {
public:
    // Throws std::system_error when not even one thread can be started.
    ParallelSink(const Checker& checker, Output& output, unsigned threads);
    ~ParallelSink() override;
    ParallelSink(const ParallelSink&) = delete;
    ParallelSink& operator=(const ParallelSink&) = delete;

    void File(std::string name) override;
    void Error(std::string line) override;
    void Idle() override;
    bool Stopped() const override { return stopped_.load(std::memory_order_relaxed); }
    // Waits for every result to be written and stops the threads.
    void Finish();
    bool Failed() const { return failed_; }

private:
    struct Slot {
        std::string name;
        std::string line;
        bool ok = false;
        bool done = false;
    };

    Slot& At(std::uint64_t sequence) { return window_[sequence % window_.size()]; }
    void Submit();
    void WaitWritten(std::unique_lock<std::mutex>& lock);
    void Work();
    void WriteReady();

    const Checker& checker_;
    Output& output_;
    const std::uint64_t threadCount_;
    std::mutex mutex_;
    std::condition_variable work_;   // a name to take, or closing
    std::condition_variable space_;  // the window moved on
    std::vector<Slot> window_;
    std::size_t batchSize_;
    std::vector<std::string> batch_;  // names not yet in the window
    std::uint64_t submitted_ = 0, taken_ = 0, written_ = 0;
    unsigned idleWorkers_ = 0;
    bool producerWaiting_ = false;
    bool closing_ = false;
    bool failed_ = false;
    std::atomic<bool> stopped_{false};
    std::vector<std::thread> threads_;
};

}  // namespace kelvane::cli
