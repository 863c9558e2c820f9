#include "interrupt.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <string_view>

namespace kelvane::cli {

namespace {

// Everything here is touched by the signal handler, so it is lock-free atomics
// and async-signal-safe calls only. writers: the writes under way, and kEnding
// once the run ends.
constexpr unsigned kEnding = 1u << 31;
std::atomic<unsigned> writers{0};
std::atomic<int> pending{0};
std::atomic<int> statusFd{-1};

constexpr std::string_view kClearLine = "\r\033[K";

void ClearStatusLine()
{
    if (const int fd = statusFd.load(); fd >= 0)
        WriteSome(fd, kClearLine);
}

#ifdef _WIN32
// Ctrl-C and Ctrl-Break come to a handler on a thread of their own, and end
// the process as Windows ends a program that leaves them to it, with
// STATUS_CONTROL_C_EXIT. A closed console window or a logoff is left to
// Windows' own handling.
[[noreturn]] void EndBy(int /*signal*/)
{
    ClearStatusLine();
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

[[noreturn]] void WaitForTheEnd()
{
    for (;;)
        ::Sleep(INFINITE);
}
#else
constexpr int kSignals[] = {SIGINT, SIGTERM};

[[noreturn]] void EndBy(int signal)
{
    ClearStatusLine();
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

[[noreturn]] void WaitForTheEnd()
{
    for (;;)
        ::pause();
}
#endif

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

#ifdef _WIN32
BOOL WINAPI OnControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    OnSignal(static_cast<int>(event) + 1);
    return TRUE;  // the run ends once the write under way is done
}
#endif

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
        // The run is ending on another thread; this write never starts.
        if ((now & kEnding) != 0)
            WaitForTheEnd();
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
#ifdef _WIN32
    ::SetConsoleCtrlHandler(OnControl, TRUE);
#else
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
#endif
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
        const long n = WriteSome(fd, bytes);
        if (n < 0) {
            if (n == -EINTR)
                continue;
            return static_cast<int>(-n);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        begun = true;
    }
    return 0;
}

void StatusLineOn(int fd) { statusFd.store(fd); }

}  // namespace kelvane::cli
