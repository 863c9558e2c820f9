#include "progress.h"

#include <locale.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "interrupt.h"
#include "status_line.h"
#include "text.h"

namespace kelvane::cli {

namespace {

constexpr auto kQuiet = std::chrono::seconds(1);
constexpr auto kRedraw = std::chrono::milliseconds(100);
// The clock is read at every so many names.
constexpr unsigned kPollEvery = 64;
constexpr std::string_view kClearLine = "\r\033[K";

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
    if (const locale_t locale = Utf8Locale(); locale != locale_t{})
        ::uselocale(locale);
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
    const std::string counts = std::to_string(checked) + " files checked, " +
                               std::to_string(static_cast<std::uint64_t>(checked / seconds)) + " files/s";
    // Never as wide as the terminal: a line that filled it would wrap, and the
    // clearing, which reaches the last row only, would leave the rest.
    winsize size{};
    const bool known = ::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0;
    const std::size_t room = known ? size.ws_col - 1u : 79;
    const std::string line = StatusLine(counts, folder_, room);
    if (line.empty())
        return;
    std::string out(kClearLine);
    out += line;
    StatusLineOn(fd_);
    WriteAll(fd_, out);  // a status line that can't be shown is no failure of the run
    shown_ = true;
}

void Progress::Clear()
{
    if (!shown_)
        return;
    WriteAll(fd_, kClearLine);
    StatusLineOn(-1);
    shown_ = false;
}

RunProgress::RunProgress(bool wanted, Output& output, const std::atomic<std::uint64_t>& checked) : output_(output)
{
    if (wanted && ::isatty(output.ErrFd()) == 1)
        progress_ = std::make_unique<Progress>(output.ErrFd(), checked);
    output.SetTerminalLine(progress_.get());
}

void RunProgress::Stop()
{
    output_.SetTerminalLine(nullptr);
    progress_.reset();
}

}  // namespace kelvane::cli
