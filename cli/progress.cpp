#include "progress.h"

#include <sys/ioctl.h>

#include "output.h"
#include "text.h"

namespace kelvane::cli {

namespace {

constexpr auto kQuiet = std::chrono::seconds(1);
constexpr auto kRedraw = std::chrono::milliseconds(100);
// The clock is read at every so many names.
constexpr unsigned kPollEvery = 64;
constexpr std::string_view kClearLine = "\r\033[K";

// text cut to columns characters, a UTF-8 sequence counted as one.
std::string_view CutToColumns(std::string_view text, std::size_t columns)
{
    std::size_t shown = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (shown++ == columns)
            return text.substr(0, i);
    }
    return text;
}

}  // namespace

Progress::Progress(int fd, const std::atomic<std::uint64_t>& checked) : fd_(fd), checked_(checked) {}

Progress::~Progress()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        Clear();
    }
    stop_.notify_all();
    ticker_.Join();
}

void Progress::Poll()
{
    if (++polls_ % kPollEvery == 0)
        PollNow();
}

void Progress::PollNow()
{
    // A ticker that can't be started leaves the run without a status line.
    if (!tickerTried_ && Clock::now() - start_ >= kQuiet) {
        tickerTried_ = true;
        ticker_.Start([this] { Tick(); });
    }
}

void Progress::Walking(std::string_view folder)
{
    {
        const std::lock_guard lock(mutex_);
        folder_.clear();
        AppendEscaped(folder_, folder);
    }
    PollNow();
}

void Progress::WhileCleared(const std::function<void()>& write)
{
    const std::lock_guard lock(mutex_);
    Clear();
    write();
}

void Progress::Tick()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        Draw();
        stop_.wait_for(lock, kRedraw, [this] { return stopping_; });
    }
}

void Progress::Draw()
{
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    const std::uint64_t checked = checked_.load(std::memory_order_relaxed);
    std::string line = std::to_string(checked) + " files checked, " +
                       std::to_string(static_cast<std::uint64_t>(checked / seconds)) + " files/s";
    if (!folder_.empty())
        line += ", in " + folder_;
    winsize size{};
    const std::size_t columns = ::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 ? size.ws_col - 1 : 79;
    std::string out(kClearLine);
    out += CutToColumns(line, columns);
    WriteAll(fd_, out);  // a status line that can't be shown is no failure of the run
    shown_ = true;
}

void Progress::Clear()
{
    if (!shown_)
        return;
    WriteAll(fd_, kClearLine);
    shown_ = false;
}

}  // namespace kelvane::cli
