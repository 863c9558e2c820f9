#include "batch.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "batch_shares.h"
#include "run_limits.h"

namespace kelvane::cli {

namespace {

// Names gathered on the calling thread before workers are thought of: fewer,
// and the run ends or pauses first, are checked there, which costs less than
// starting a thread.
constexpr std::uint64_t kStartAfter = 64;
// Once workers run, names are handed out this many at a time, so the lock and
// the wake-ups are paid once per batch, not once per file.
constexpr std::uint64_t kPublishEvery = 32;
// Enough names in flight to keep every worker busy while a slow file holds up
// the head of the ring.
constexpr std::size_t kSlotsPerWorker = 64;

// The ring once workers run. Each slot may keep a folder of the walk open, one
// of its own when each name comes from another folder: the ring has no more
// slots than limit, the open-file limit's share for files in flight.
std::size_t RingSize(unsigned jobs, std::size_t limit)
{
    return std::min(std::max<std::size_t>(kSlotsPerWorker * jobs, 2 * kStartAfter), limit);
}

}  // namespace

Batch::Batch(const Report& report, Output& output, unsigned jobs, std::atomic<std::uint64_t>& checked)
    : report_(report), output_(output), requestedJobs_(jobs), checked_(checked), ring_(kStartAfter)
{
}

Batch::~Batch() { Stop(); }

// Counting the cores and reading the open-file limit cost system calls of their
// own, which a run that never needs a worker is spared.
unsigned Batch::Jobs()
{
    if (jobs_ == 0)
        jobs_ = Threads(requestedJobs_);
    return jobs_;
}

void Batch::File(const Target& target)
{
    if (target.folder != nullptr && slotLimit_ == 0)
        FitRingToTheLimit();
    Slot* const reserved = Reserve();
    if (reserved == nullptr)
        return;
    Slot& slot = *reserved;
    slot.target = target;
    slot.ready = false;
    slot.done = false;
    ++filled_;
    if (filled_ - published_ >= (phase_ == Phase::Alone ? kStartAfter : kPublishEvery)) {
        Publish(Names::MoreToCome);
        WriteDone(Wait::No);
    }
}

void Batch::Error(std::string_view name, std::string_view message)
{
    Slot* const reserved = Reserve();
    if (reserved == nullptr)
        return;
    Slot& slot = *reserved;
    report_.Formats().Failure(name, message, slot.record);
    slot.ready = true;
    slot.done = false;
    ++filled_;
}

Batch::Slot* Batch::Reserve()
{
    while (filled_ - written_ == ring_.size() && !outOfMemory_) {
        Publish(Names::MoreToCome);
        WriteDone(WaitWhenWithWorkers());
    }
    return outOfMemory_ ? nullptr : &At(filled_);
}

void Batch::Publish(Names names)
{
    if (published_ == filled_)
        return;
    if (names == Names::MoreToCome && requestedJobs_ != 1 && !startFailed_) {
        std::uint64_t waiting;
        unsigned workers;
        {
            const std::lock_guard lock(mutex_);
            waiting = filled_ - taken_;
            workers = workers_;
            startFailed_ = workerEnded_;
        }
        if (!startFailed_ && workers < Jobs())
            StartWorkers(waiting, workers);
    }
    if (phase_ == Phase::Alone) {
        published_ = filled_;
        CheckWaiting();
        return;
    }
    std::uint64_t wake;
    {
        const std::lock_guard lock(mutex_);
        published_ = filled_;
        wake = WorkersToWake(published_ - taken_, workers_ - idle_, idle_);
    }
    for (; wake > 0; --wake)
        work_.notify_one();
}

std::size_t Batch::Limit()
{
    if (slotLimit_ == 0)
        slotLimit_ = OpenFileShare();
    return slotLimit_;
}

// The limit is read once the first name of a walk comes, which may keep a
// folder open, or workers start: a run of a few named files never needs it.
void Batch::FitRingToTheLimit()
{
    if (Limit() < ring_.size() && phase_ == Phase::Alone)
        ResizeRing(Limit());
}

// The ring grows to its full size before the first worker starts, while the
// calling thread is still alone with it.
void Batch::GrowRing() { ResizeRing(RingSize(Jobs(), Limit())); }

void Batch::ResizeRing(std::size_t size)
{
    // Names in flight that a smaller ring can't hold are checked and written.
    if (filled_ - written_ > size) {
        published_ = filled_;
        CheckWaiting();
        WriteDone(Wait::No);
        if (outOfMemory_)
            return;
    }
    std::vector<Slot> resized(size);
    for (std::uint64_t sequence = written_; sequence < filled_; ++sequence)
        resized[sequence % resized.size()] = std::move(At(sequence));
    ring_ = std::move(resized);
}

void Batch::StartWorkers(std::uint64_t waiting, unsigned workers)
{
    if (phase_ == Phase::Alone)
        GrowRing();
    const auto wanted = static_cast<unsigned>(WorkersWanted(waiting, Jobs()));
    for (; workers < wanted; ++workers) {
        {
            const std::lock_guard lock(mutex_);
            ++workers_;  // before the thread runs, which shares the work by it
        }
        threads_.push_back(std::make_unique<Thread>());
        if (!threads_.back()->Start([this] { Work(); })) {
            // Fewer threads than asked for still do the job; none, and the
            // calling thread does it. No more are tried: what stopped this
            // one stops the next.
            threads_.pop_back();
            const std::lock_guard lock(mutex_);
            --workers_;
            startFailed_ = true;
            break;
        }
        phase_ = Phase::WithWorkers;
    }
}

// Without workers the calling thread is alone with the ring, and checks what
// waits itself.
void Batch::CheckWaiting()
{
    for (; taken_ < published_; ++taken_) {
        Slot& slot = At(taken_);
        Check(slot);
        slot.done = true;
    }
}

void Batch::WriteDone(Wait wait)
{
    std::uint64_t end;
    {
        std::unique_lock lock(mutex_);
        if (wait == Wait::ForTheFirst && written_ < filled_) {
            callerWaitsFor_ = written_;
            done_.wait(lock, [this] { return At(written_).done || workers_ == 0; });
            callerWaitsFor_ = kNobodyWaits;
            if (!At(written_).done) {
                // Every worker ran out of memory and ended: the calling thread
                // is alone with what they left.
                phase_ = Phase::Alone;
                startFailed_ = true;
                CheckWaiting();
            }
        }
        end = written_;
        while (end < taken_ && At(end).done)
            ++end;
    }
    // Taken and done: no worker holds these any more.
    for (; written_ < end; ++written_) {
        Slot& slot = At(written_);
        if (slot.outOfMemory && !CheckAgain(slot)) {
            outOfMemory_ = stopped_ = true;
            return;
        }
        const Record& record = slot.record;
        if (!record.failed) {
            output_.Out(record.text);
        } else {
            failed_ = true;
            if (report_.Formats().FailuresToStandardOutput())
                output_.Out(record.text);
            else
                output_.Err(record.text);
        }
        slot.target.folder.reset();
        checked_.fetch_add(1, std::memory_order_relaxed);
    }
    stopped_ = outOfMemory_ || output_.OutError() != 0;
}

// The checks on workers may have held the memory that this one lacked: it is
// made again once none is under way, and none starts, since only the calling
// thread publishes.
bool Batch::CheckAgain(Slot& slot)
{
    {
        std::unique_lock lock(mutex_);
        callerWaitsForQuiet_ = true;
        done_.wait(lock, [this] { return Quiet(); });
        callerWaitsForQuiet_ = false;
    }
    return Check(slot);
}

void Batch::Drain()
{
    Publish(Names::AllIn);
    while (written_ < filled_ && !outOfMemory_)
        WriteDone(WaitWhenWithWorkers());
}

void Batch::Idle()
{
    Drain();
    output_.Flush();
    stopped_ = outOfMemory_ || output_.OutError() != 0;
}

void Batch::Finish()
{
    Drain();
    Stop();
}

void Batch::Stop()
{
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    work_.notify_all();
    for (const auto& thread : threads_)
        thread->Join();
    threads_.clear();
}

void Batch::Work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        if (callerWaitsForQuiet_ && Quiet())
            done_.notify_one();
        work_.wait(lock, [this] { return taken_ < published_ || closing_; });
        --idle_;
        if (taken_ == published_)
            return;
        const std::uint64_t first = taken_;
        const std::uint64_t waiting = published_ - taken_;
        const std::uint64_t run = RunLength(waiting, workers_);
        taken_ += run;
        lock.unlock();
        std::uint64_t checked = first;
        while (checked < first + run && Check(At(checked)))
            ++checked;
        const bool outOfMemory = checked < first + run;
        // The rest of the run is left to the calling thread, as the slot that
        // ran out of memory is.
        for (std::uint64_t sequence = checked; sequence < first + run; ++sequence)
            At(sequence).outOfMemory = true;
        lock.lock();
        for (std::uint64_t sequence = first; sequence < first + run; ++sequence)
            At(sequence).done = true;
        if (outOfMemory) {
            --workers_;
            workerEnded_ = true;
        }
        // Only the run that holds the slot the caller waits for wakes it, or
        // the worker that ends, whose work the caller may then have to do or
        // whose end may leave the workers quiet.
        const bool waited = callerWaitsFor_ >= first && callerWaitsFor_ < first + run;
        if (waited || (outOfMemory && (callerWaitsFor_ != kNobodyWaits || (callerWaitsForQuiet_ && Quiet()))))
            done_.notify_one();
        if (outOfMemory)
            return;
    }
}

bool Batch::Check(Slot& slot) const
{
    slot.outOfMemory = false;
    if (slot.ready)
        return true;
    try {
        report_.Check(slot.target, slot.record);
    } catch (const std::bad_alloc&) {
        slot.outOfMemory = true;
        return false;
    }
    return true;
}

}  // namespace kelvane::cli
