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
// "^C", as the terminal echoes a Ctrl-C where the cursor stands.
constexpr std::size_t kEchoCells = 2;
constexpr std::string_view kClearLine = "\r\033[K";

}  // namespace

// A ticker that can't be started leaves the run without a status line.
Progress::Progress(int fd, const std::atomic<std::uint64_t>& checked) : fd_(fd), checked_(checked)
{
    ticker_.Start([this] { Tick(); });
}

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

void Progress::Walking(std::string_view folder)
{
    const std::lock_guard lock(mutex_);
    folder_.clear();
    AppendEscaped(folder_, folder);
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
    if (stop_.wait_until(lock, start_ + kQuiet, [this] { return stopping_; }))
        return;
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
    // Never as wide as the terminal, nor so wide that the "^C" of a Ctrl-C,
    // which the terminal echoes after it, reaches its last column: a line that
    // wrapped would leave the rows above behind, since the clearing reaches
    // the last row only.
    winsize size{};
    const bool known = ::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0;
    const std::size_t columns = known ? size.ws_col : 80;
    const std::size_t room = columns > kEchoCells + 1 ? columns - kEchoCells - 1 : 0;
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
