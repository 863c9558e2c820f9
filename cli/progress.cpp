#include "progress.h"

#include <locale.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <wchar.h>

#include <algorithm>

#include "interrupt.h"
#include "text.h"

namespace kelvane::cli {

namespace {

constexpr auto kQuiet = std::chrono::seconds(1);
constexpr auto kRedraw = std::chrono::milliseconds(100);
// The clock is read at every so many names.
constexpr unsigned kPollEvery = 64;
constexpr std::string_view kClearLine = "\r\033[K";

constexpr std::string_view kIn = ", in ";
constexpr std::string_view kEllipsis = "\u2026";  // one cell

// The width of text on a terminal is counted in the cells of its characters,
// as wcwidth gives them in a UTF-8 locale: two for most CJK, none for a
// combining mark, and one for what it calls unprintable. The status line is
// UTF-8 whatever the user's locale, so it is measured in one of its own, set
// for the ticker's thread alone; where there is none, every character beyond
// ASCII counts two, so that the line is never too wide.
locale_t Utf8Locale()
{
    static const locale_t locale = [] {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
            if (const locale_t made = ::newlocale(LC_CTYPE_MASK, name, locale_t{}))
                return made;
        return locale_t{};
    }();
    return locale;
}

struct Character {
    std::size_t bytes;
    std::size_t cells;
};

// The character text starts with; text is not empty.
Character First(std::string_view text)
{
    const std::size_t length = std::max<std::size_t>(Utf8SequenceLength(text), 1);
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    if (length == 1)
        return {1, 1};
    if (Utf8Locale() == locale_t{})
        return {length, 2};
    char32_t cp = s[0] & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        cp = (cp << 6) | (s[i] & 0x3F);
    const int width = ::wcwidth(static_cast<wchar_t>(cp));
    return {length, width < 0 ? 1 : static_cast<std::size_t>(width)};
}

std::size_t Cells(std::string_view text)
{
    std::size_t cells = 0;
    while (!text.empty()) {
        const Character c = First(text);
        cells += c.cells;
        text.remove_prefix(c.bytes);
    }
    return cells;
}

// The longest start of text, whole characters only, that takes no more than
// cells cells.
std::string_view CutToCells(std::string_view text, std::size_t cells)
{
    std::size_t used = 0, bytes = 0;
    while (bytes < text.size()) {
        const Character c = First(text.substr(bytes));
        if (used + c.cells > cells)
            break;
        used += c.cells;
        bytes += c.bytes;
    }
    return text.substr(0, bytes);
}

// The counts, then ", in " and the folder, in room cells: a folder that does
// not fit is cut and ends in an ellipsis, and is left out where not even one
// cell of it fits; counts that do not fit are cut the same way.
std::string StatusLine(std::string_view counts, std::string_view folder, std::size_t room)
{
    const std::size_t countCells = Cells(counts);
    std::string line;
    if (countCells > room) {
        if (room > 0)
            line.append(CutToCells(counts, room - 1)).append(kEllipsis);
        return line;
    }
    line.append(counts);
    if (folder.empty())
        return line;
    const std::size_t left = room - countCells;
    const std::size_t folderCells = Cells(folder);
    if (kIn.size() + folderCells <= left) {
        line.append(kIn).append(folder);
    } else if (kIn.size() + 2 <= left) {
        const std::string_view cut = CutToCells(folder, left - kIn.size() - 1);
        if (!cut.empty())
            line.append(kIn).append(cut).append(kEllipsis);
    }
    return line;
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
