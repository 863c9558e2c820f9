// The floor of a batch check: per name of a list file, only the work that no
// checker can skip (open for reading, fstat, read four bytes, close, one line
// out, in list order), on one thread or on N. The batch benchmark times the CLI
// against it at the same thread counts.
//
// Usage: kelvane-floor [-j N] LIST   (one name a line, N threads, default 1;
// the line shows the four bytes as a twelve-digit code, a failure goes to
// stderr after the results)
//
// It is kinder to itself than any real checker can be: the whole list is read
// in one go before the first open, and each line has a fixed place in one
// output block that is written after the last file. Threads take the names in
// chunks from one shared atomic index rather than in fixed shares: a thread
// that meets slow files (a cold inode, a long path) then just takes fewer
// chunks, where a fixed share would hold up the whole run, and one atomic add
// per chunk costs nothing beside the four system calls of each name. The main
// thread works too, so -j N starts N - 1 threads and -j 1 none.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Twelve digits and LF.
constexpr std::size_t kLineLength = 13;
// Names per take from the shared index: enough that the index's cache line is
// not passed around per file, few enough that the last chunks even out.
constexpr std::size_t kChunk = 16;

struct Run {
    std::vector<char*> names;
    std::vector<int> errors;  // per name: 0, or the errno of its failure
    char* lines = nullptr;    // kLineLength bytes per name, or none for a failure
    std::atomic<std::size_t> next{0};
};

void CheckOne(Run& run, std::size_t i)
{
    const int fd = ::open(run.names[i], O_RDONLY);
    struct stat st;
    unsigned char head[4] = {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || ::read(fd, head, sizeof head) < 0) {
        run.errors[i] = errno;
        if (fd >= 0)
            ::close(fd);
        return;
    }
    ::close(fd);
    char* line = run.lines + i * kLineLength;
    for (int b = 0; b < 4; ++b) {
        line[b * 3] = static_cast<char>('0' + head[b] / 100);
        line[b * 3 + 1] = static_cast<char>('0' + head[b] / 10 % 10);
        line[b * 3 + 2] = static_cast<char>('0' + head[b] % 10);
    }
    line[12] = '\n';
}

void Work(Run& run)
{
    const std::size_t count = run.names.size();
    for (;;) {
        const std::size_t first = run.next.fetch_add(kChunk, std::memory_order_relaxed);
        if (first >= count)
            return;
        const std::size_t end = first + kChunk < count ? first + kChunk : count;
        for (std::size_t i = first; i < end; ++i)
            CheckOne(run, i);
    }
}

bool ReadAll(const char* path, std::vector<char>& bytes)
{
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(st.st_size) + 1);
    char block[1 << 16];
    ssize_t got;
    while ((got = ::read(fd, block, sizeof block)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    const int err = errno;
    ::close(fd);
    errno = err;
    return got == 0;
}

bool WriteAll(const char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(1, bytes, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int Usage(const char* program)
{
    std::fprintf(stderr, "usage: %s [-j N] LIST\n", program);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned threads = 1;
    int arg = 1;
    if (argc == 4 && std::string_view(argv[1]) == "-j") {
        const std::string_view text(argv[2]);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), threads);
        if (error != std::errc{} || end != text.data() + text.size() || threads == 0)
            return Usage(argv[0]);
        arg = 3;
    } else if (argc != 2) {
        return Usage(argv[0]);
    }
    const char* listPath = argv[arg];

    std::vector<char> list;
    if (!ReadAll(listPath, list)) {
        std::fprintf(stderr, "%s: %s\n", listPath, std::strerror(errno));
        return 2;
    }
    list.push_back('\n');
    Run run;
    for (char *p = list.data(), *end = list.data() + list.size(); p < end;) {
        char* eol = static_cast<char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        *eol = '\0';
        if (eol != p)
            run.names.push_back(p);
        p = eol + 1;
    }
    const std::size_t count = run.names.size();
    run.errors.assign(count, 0);
    std::vector<char> lines(count * kLineLength);
    run.lines = lines.data();

    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (unsigned i = 1; i < threads; ++i)
        helpers.emplace_back(Work, std::ref(run));
    Work(run);
    for (std::thread& helper : helpers)
        helper.join();

    // The lines of failed names are left out: one write per run of good ones.
    int failures = 0;
    std::size_t from = 0;
    bool written = true;
    for (std::size_t i = 0; i <= count; ++i) {
        if (i < count && run.errors[i] == 0)
            continue;
        written = written && WriteAll(run.lines + from * kLineLength, (i - from) * kLineLength);
        from = i + 1;
        if (i < count)
            ++failures;
    }
    for (std::size_t i = 0; i < count; ++i)
        if (run.errors[i] != 0)
            std::fprintf(stderr, "%s: %s\n", run.names[i], std::strerror(run.errors[i]));
    if (!written)
        return 2;
    return failures == 0 ? 0 : 1;
}
