/*
 * Gathers results in one buffer and writes them out when it fills, or line by line on a terminal.
 * The first failed write is kept in outError_; from then on results are dropped, and FinishOutput
 * turns the error into exit status 2.
 */
#include "output.h"

#include <unistd.h>

#include <cerrno>

#include "file_access.h"
#include "format.h"
#include "interrupt.h"

namespace kelvane::cli {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

}  // namespace

Output::Output(int outFd, int errFd) : outFd_(outFd), errFd_(errFd), outIsTerminal_(::isatty(outFd) == 1)
{
    buffer_.reserve(kBufferSize);
}

void Output::Out(std::string_view text)
{
    if (outError_ != 0)
        return;
    // Flushing first keeps the order and the buffer within its reserved size: 60000 bytes held and
    // 10000 more exceed 65536, so the 60000 go out and the 10000 are buffered. A text of 65536 or
    // more skips the buffer.
    if (buffer_.size() + text.size() > kBufferSize) {
        Flush();
        if (text.size() >= kBufferSize) {
            WriteOut(text);
            return;
        }
    }
    buffer_.append(text);
    if (outIsTerminal_ && !text.empty() && text.back() == '\n')
        Flush();
}

void Output::Err(std::string_view line)
{
    const auto write = [&] {
        Flush();
        WriteAll(errFd_, line);
    };
    if (terminalLine_ != nullptr)
        terminalLine_->WhileCleared(write);
    else
        write();
}

void Output::Flush()
{
    if (!buffer_.empty())
        WriteOut(buffer_);
    buffer_.clear();
}

void Output::WriteOut(std::string_view bytes)
{
    if (outError_ != 0)
        return;
    // A progress line is on the terminal, which may be this one too.
    if (terminalLine_ != nullptr && outIsTerminal_)
        terminalLine_->WhileCleared([&] { outError_ = WriteAll(outFd_, bytes); });
    else
        outError_ = WriteAll(outFd_, bytes);
}

int FinishOutput(Output& output, int status)
{
    // Must come before OutError is read, as the last write may be the one that fails.
    output.Flush();
    if (output.OutError() == 0)
        return status;
    output.Err(ErrorLine("standard output", PreciseErrnoMessage(output.OutError())));
    return 2;
}

void ReportOutOfMemory()
{
    constexpr std::string_view kOutOfMemory = "kelvane-cli: out of memory.\n";
    WriteAll(STDERR_FILENO, kOutOfMemory);
}

}  // namespace kelvane::cli
