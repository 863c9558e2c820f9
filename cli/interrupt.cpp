#include "interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>

namespace kelvane::cli {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

// Everything here is touched by the signal handler, so it is lock-free atomics
// and async-signal-safe calls only. writers: the writes under way, and kEnding
// once the run ends.
constexpr unsigned kEnding = 1u << 31;
std::atomic<unsigned> writers{0};
std::atomic<int> pending{0};
std::atomic<int> statusFd{-1};

constexpr std::string_view kClearLine = "\r\033[K";

[[noreturn]] void EndBy(int signal)
{
    if (const int fd = statusFd.load(); fd >= 0) {
        const ssize_t ignored = ::write(fd, kClearLine.data(), kClearLine.size());
        (void)ignored;
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t set;
    ::sigemptyset(&set);
    ::sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);  // not reached: the signal ends the process
}

// Ends the run when no write is under way.
void EndIfQuiet()
{
    unsigned quiet = 0;
    if (writers.compare_exchange_strong(quiet, kEnding))
        EndBy(pending.load());
}

void OnSignal(int signal)
{
    if (pending.exchange(signal) != 0) {
        writers.fetch_or(kEnding);
        EndBy(signal);
    }
    EndIfQuiet();
}

// A write of output under way, which a signal lets finish to its next line
// end before it ends the run.
class WriteSection {
public:
    WriteSection();
    ~WriteSection();
    WriteSection(const WriteSection&) = delete;
    WriteSection& operator=(const WriteSection&) = delete;
};

WriteSection::WriteSection()
{
    for (unsigned now = writers.load();;) {
        if ((now & kEnding) != 0) {
            // The run is ending on another thread; this write never starts.
            for (;;)
                ::pause();
        }
        if (writers.compare_exchange_weak(now, now + 1))
            return;
    }
}

WriteSection::~WriteSection()
{
    if (writers.fetch_sub(1) == 1 && pending.load() != 0)
        EndIfQuiet();
}

// A signal waits for the writes under way: the writer stops at its next line end.
bool Interrupted() { return pending.load(std::memory_order_relaxed) != 0; }

}  // namespace

void CatchInterruptions()
{
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    for (const int other : kSignals)
        ::sigaddset(&action.sa_mask, other);
    for (const int signal : kSignals) {
        struct sigaction old {};
        if (::sigaction(signal, &action, &old) == 0 && old.sa_handler == SIG_IGN)
            ::sigaction(signal, &old, nullptr);
    }
}

int WriteAll(int fd, std::string_view bytes)
{
    const WriteSection section;
    bool begun = false;
    while (!bytes.empty()) {
        // Interrupted: nothing more, or the line begun, to its end.
        if (Interrupted()) {
            if (!begun)
                return 0;
            if (const std::size_t end = bytes.find('\n'); end != std::string_view::npos)
                bytes = bytes.substr(0, end + 1);
        }
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        begun = true;
    }
    return 0;
}

void StatusLineOn(int fd) { statusFd.store(fd); }

}  // namespace kelvane::cli
