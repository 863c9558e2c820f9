// Checking the names a walk produces, with the output in exactly the order and
// form of checking them one at a time. Names are checked on the calling thread
// until enough of them wait at once; only then do worker threads start, up to
// the number of jobs, so one file or a few never start a thread. A bounded ring
// of slots holds the names in flight, so memory stays flat however long the run;
// it is small while the calling thread checks alone, and never larger than the
// open-file limit allows, since each slot may keep a folder of the walk open.
//
// A check that runs out of memory still answers its slot, marked so; the slot
// is checked again on the calling thread when its turn to be written comes,
// once no worker checks anything, and if memory runs out there too the run
// ends there, with what was written before it. A worker that runs out of
// memory leaves the rest of its run marked so and ends; the run goes on with
// fewer workers, and with none the calling thread checks what is left alone.
//
// The ring, by sequence number (slot = sequence % size):
//   [written_, taken_)     taken: a worker checks each, or has, and marks it done
//   [taken_, published_)   published, waiting for a worker
//   [published_, filled_)  filled by the calling thread, not yet handed out
// Only the calling thread fills slots, publishes them and writes them out, in
// order, and only slots that are taken and done: so it never writes a slot
// still in a worker's hands, and fills a slot again only once it was written,
// which is after every worker let go of it. Workers take runs from taken_ and
// mark them done. Whenever the calling thread waits for the slot at written_,
// every filled slot is published and a worker exists, so that slot is being
// checked or will be taken; the worker that marks it done wakes the caller, and
// so does the last worker when it ends, and the caller then checks what is
// left itself.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "output.h"
#include "report.h"
#include "target.h"
#include "thread.h"

namespace kelvane::cli {

class Batch final : public Sink {
public:
    // jobs: the most worker threads the run may use, as -j gives it (1: none at
    // all; 0: as many as Threads() allows). checked counts the names written
    // out, for the progress line.
    Batch(const Report& report, Output& output, unsigned jobs, std::atomic<std::uint64_t>& checked);
    // Without Finish (an exception on the way), what is left is dropped.
    ~Batch() override;
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    void File(const Target& target) override;
    void Error(std::string_view name, std::string_view message) override;
    // Everything in hand is checked, written and flushed.
    void Idle() override;
    bool Stopped() const override { return stopped_; }
    // Writes what is left and stops the workers.
    void Finish();
    bool Failed() const { return failed_; }
    // Memory ran out on the calling thread too: the run ended there.
    bool OutOfMemory() const { return outOfMemory_; }

private:
    struct Slot {
        // The name to check; a failure met on the way carries its record
        // ready instead.
        Target target;
        bool ready = false;
        Record record;
        // The check ran out of memory, and record holds nothing of use.
        bool outOfMemory = false;
        // Written by the slot's one owner at a time: the calling thread, unlocked,
        // while it fills the slot and, Alone, while it checks it, since no
        // worker reaches a slot before it is published; a worker that took
        // it, under mutex_. The calling thread reads it under mutex_ once it
        // published the slot, so it sees a worker's write.
        bool done = false;
    };
    // Alone: the calling thread checks every name itself, and the ring is
    // small. WithWorkers: from the first worker that started on, the ring has
    // its full size and workers check what is published.
    enum class Phase { Alone, WithWorkers };

    Slot& At(std::uint64_t sequence) { return ring_[sequence % ring_.size()]; }
    // The slot at filled_, once one is free; none once memory ran out.
    Slot* Reserve();
    // The most slots the open-file limit allows, read once.
    std::size_t Limit();
    void FitRingToTheLimit();
    void GrowRing();
    // The calling thread alone with the ring gives it size slots.
    void ResizeRing(std::size_t size);
    // Whether further names are coming after the slots filled so far.
    enum class Names { MoreToCome, AllIn };
    // Whether writing waits for the first slot to be done.
    enum class Wait { No, ForTheFirst };

    // Hands the filled slots out.
    void Publish(Names names);
    // workers: how many run now.
    void StartWorkers(std::uint64_t waiting, unsigned workers);
    void CheckWaiting();
    // Writes the slots done from written_ on.
    void WriteDone(Wait wait);
    // With workers, the slot at written_ is waited for; alone, the calling
    // thread has checked it already.
    Wait WaitWhenWithWorkers() const { return phase_ == Phase::WithWorkers ? Wait::ForTheFirst : Wait::No; }
    void Drain();
    // Stops the workers once they have checked what is published.
    void Stop();
    void Work();
    // False when memory ran out, which the slot then says.
    bool Check(Slot& slot) const;
    bool CheckAgain(Slot& slot);
    // No worker checks a name, and none will before the calling thread
    // publishes more: under mutex_.
    bool Quiet() const { return workers_ == 0 || (idle_ == workers_ && taken_ == published_); }

    const Report& report_;
    Output& output_;
    unsigned Jobs();

    const unsigned requestedJobs_;
    unsigned jobs_ = 0;          // Threads(requestedJobs_), once asked for
    std::size_t slotLimit_ = 0;  // Limit(), once asked for
    std::atomic<std::uint64_t>& checked_;
    std::vector<Slot> ring_;

    // The calling thread's own.
    std::uint64_t filled_ = 0, written_ = 0;
    bool stopped_ = false;
    bool failed_ = false;
    bool outOfMemory_ = false;
    // A worker could not be started, or one ran out of memory: no more are
    // tried.
    bool startFailed_ = false;
    std::vector<std::unique_ptr<Thread>> threads_;
    Phase phase_ = Phase::Alone;

    std::mutex mutex_;
    std::condition_variable work_;  // a slot to take, or closing
    std::condition_variable done_;  // a slot the calling thread waits for is done
    std::uint64_t published_ = 0, taken_ = 0;
    unsigned workers_ = 0;
    bool workerEnded_ = false;  // a worker ran out of memory and ended
    unsigned idle_ = 0;         // workers waiting for a slot to take
    static constexpr std::uint64_t kNobodyWaits = ~std::uint64_t{0};
    std::uint64_t callerWaitsFor_ = kNobodyWaits;  // the sequence the calling thread waits for
    bool callerWaitsForQuiet_ = false;
    bool closing_ = false;
};

}  // namespace kelvane::cli
