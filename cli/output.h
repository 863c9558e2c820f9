// Standard output in large writes, and error lines on standard error in their
// place among the results: stdout is flushed before every error line, so the two
// streams interleave in check order when they share a terminal or a pipe. A
// status line on the terminal, when there is one, is cleared before either is
// written.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kelvane::cli {

// A line on the terminal that output must not be written across (the
// progress line).
class TerminalLine {
public:
    // Runs write with the line cleared from the terminal.
    virtual void WhileCleared(const std::function<void()>& write) = 0;

protected:
    ~TerminalLine() = default;
};

class Output {
public:
    Output(int outFd = 1, int errFd = 2);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void Out(std::string_view text);
    // One whole line, written at once after whatever stdout holds.
    void Err(std::string_view line);
    void Flush();
    // The errno of the first write to stdout that failed, or 0. Later output is
    // dropped, so a run whose reader went away can stop early.
    int OutError() const { return outError_; }

    int ErrFd() const { return errFd_; }
    // The status line that shares standard error, or nullptr; it must outlive
    // every write made while it is set.
    void SetTerminalLine(TerminalLine* line) { terminalLine_ = line; }

private:
    void WriteOut(std::string_view bytes);

    int outFd_, errFd_;
    bool outIsTerminal_;  // a terminal sees each line as it comes
    std::string buffer_;
    int outError_ = 0;
    TerminalLine* terminalLine_ = nullptr;
};

// Flushes stdout; a write there that failed fails the run: the line
// "kelvane-cli: standard output: MESSAGE." and status 2. Else status.
int FinishOutput(Output& output, int status);

// "kelvane-cli: out of memory." on standard error, written without allocating.
void ReportOutOfMemory();

}  // namespace kelvane::cli
