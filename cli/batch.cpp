#include "batch.h"

#include <algorithm>
#include <system_error>

#include "determination.h"
#include "file_access.h"
#include "text.h"

namespace kelvane::cli {

namespace {

// Enough names in flight to keep every thread busy while a slow file holds up
// the head of the window.
constexpr std::size_t kWindowPerThread = 64;
constexpr std::size_t kMaxBatch = 64;
constexpr std::uint64_t kMaxRun = 16;

std::string DisplayText(std::string_view description) { return EscapeControls(DescriptionToUtf8(description)); }

}  // namespace

Checker::Checker(const TypeTable& table, bool brief) : table_(table), brief_(brief)
{
    display_.reserve(static_cast<std::size_t>(table.Count()) + 1);
    display_.push_back(DisplayText(UnknownFormat));
    for (int i = 1; i <= table.Count(); ++i)
        display_.push_back(DisplayText(table.Slot(i).Description));
}

bool Checker::Check(const std::string& name, std::string& line) const
{
    line.clear();
    try {
        const FileCode code = MakeFileCode(ReadHead(name));
        const cType* match = FindType(code, table_);
        const int number = match != nullptr ? static_cast<int>(match - &table_.Slot(1)) + 1 : 0;
        if (!brief_) {
            AppendEscaped(line, name);
            line += ": ";
        }
        line.append(code).append(1, ' ').append(Display(number)).append(1, '\n');
        return true;
    } catch (const IOError& error) {
        // A folder is refused on opening; it gets a message that says what to do.
        line = ErrorLine(name, IsFolder(name) ? "Is a folder (use -r)" : error.what());
        return false;
    }
}

void SequentialSink::File(std::string name)
{
    if (checker_.Check(name, line_)) {
        output_.Out(line_);
    } else {
        output_.Err(line_);
        failed_ = true;
    }
}

void SequentialSink::Error(std::string line)
{
    output_.Err(line);
    failed_ = true;
}

ParallelSink::ParallelSink(const Checker& checker, Output& output, unsigned threads)
    : checker_(checker), output_(output), threadCount_(threads), window_(kWindowPerThread * threads),
      batchSize_(std::min(kMaxBatch, window_.size() / 2))
{
    batch_.reserve(batchSize_);
    threads_.reserve(threads);
    try {
        for (unsigned i = 0; i < threads; ++i)
            threads_.emplace_back(&ParallelSink::Work, this);
    } catch (const std::system_error&) {
        // Fewer threads than asked for still do the job.
        if (threads_.empty())
            throw;
    }
}

ParallelSink::~ParallelSink() { Finish(); }

// Names go into the window in batches, and threads take runs of them, so that
// the lock and the wake-ups are paid for once per batch, not once per file.
void ParallelSink::File(std::string name)
{
    batch_.push_back(std::move(name));
    if (batch_.size() == batchSize_)
        Submit();
}

void ParallelSink::Submit()
{
    if (batch_.empty())
        return;
    std::unique_lock lock(mutex_);
    producerWaiting_ = true;
    space_.wait(lock, [this] { return submitted_ - written_ + batch_.size() <= window_.size(); });
    producerWaiting_ = false;
    for (std::string& name : batch_) {
        Slot& slot = At(submitted_++);
        slot.name = std::move(name);
        slot.done = false;
    }
    batch_.clear();
    if (idleWorkers_ > 0)
        work_.notify_all();
}

void ParallelSink::Error(std::string line)
{
    Submit();
    std::unique_lock lock(mutex_);
    producerWaiting_ = true;
    space_.wait(lock, [this] { return submitted_ - written_ < window_.size(); });
    producerWaiting_ = false;
    Slot& slot = At(submitted_++);
    slot.line = std::move(line);
    slot.ok = false;
    slot.done = true;
    // Nothing else is left to write it when the threads are idle.
    WriteReady();
}

void ParallelSink::WaitWritten(std::unique_lock<std::mutex>& lock)
{
    producerWaiting_ = true;
    space_.wait(lock, [this] { return written_ == submitted_; });
    producerWaiting_ = false;
}

void ParallelSink::Idle()
{
    Submit();
    std::unique_lock lock(mutex_);
    WaitWritten(lock);
    output_.Flush();
}

void ParallelSink::Finish()
{
    if (threads_.empty())
        return;
    Submit();
    {
        std::unique_lock lock(mutex_);
        WaitWritten(lock);
        closing_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
    threads_.clear();
}

void ParallelSink::Work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idleWorkers_;
        work_.wait(lock, [this] { return taken_ < submitted_ || closing_; });
        --idleWorkers_;
        if (taken_ == submitted_)
            return;
        // A fair share of what waits, so no thread sits idle behind another's run.
        const std::uint64_t first = taken_;
        const std::uint64_t run = std::clamp<std::uint64_t>((submitted_ - taken_) / threadCount_, 1, kMaxRun);
        taken_ += run;
        lock.unlock();
        for (std::uint64_t sequence = first; sequence < first + run; ++sequence) {
            Slot& slot = At(sequence);
            if (!slot.done)  // else an error line of the walk, ready as it is
                slot.ok = checker_.Check(slot.name, slot.line);
        }
        lock.lock();
        for (std::uint64_t sequence = first; sequence < first + run; ++sequence)
            At(sequence).done = true;
        if (written_ == first)
            WriteReady();
    }
}

void ParallelSink::WriteReady()
{
    const std::uint64_t before = written_;
    while (written_ < submitted_ && At(written_).done) {
        const Slot& slot = At(written_);
        if (slot.ok) {
            output_.Out(slot.line);
        } else {
            output_.Err(slot.line);
            failed_ = true;
        }
        ++written_;
    }
    if (output_.OutError() != 0)
        stopped_.store(true, std::memory_order_relaxed);
    if (written_ != before && producerWaiting_)
        space_.notify_one();
}

}  // namespace kelvane::cli
