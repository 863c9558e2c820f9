// The one place where the core touches the file system. Everything above it works on
// a ByteSource, so the base loader and the head reader can be tested and fuzzed on
// bytes held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvane {

// The single error type that leaves the core. Its message is the text the user sees
// ("File not found", "I/O error 6", ...), without the closing full stop.
class IOError : public std::runtime_error {
public:
    explicit IOError(const std::string& message) : std::runtime_error(message) {}
};

// errno -> the program's own wording of a file failure.
std::string ErrnoMessage(int err);
[[noreturn]] void ThrowErrno(int err);
[[noreturn]] void ThrowReadBeyondEnd();

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The size the source reports up front; 0 for streams that report none.
    virtual std::uint64_t Size() const = 0;
    // Up to n bytes; 0 only at the end of the data. Throws IOError.
    virtual std::size_t Read(char* buffer, std::size_t n) = 0;
    // Moves past a hole at the read position (a run that the file system keeps
    // as zeros without storing it, as in sparse files) and returns its length;
    // 0 where there is none or the source can't tell. Only zeros are passed.
    virtual std::uint64_t SkipHole() { return 0; }
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    std::size_t Read(char* buffer, std::size_t n) override;

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// A file opened for reading only. Opening never blocks and never takes a
// terminal, so FIFOs without a writer and devices are safe to open; a folder is
// refused ("File access denied"). Closed by the destructor on every path.
class InputFile final : public ByteSource {
public:
    explicit InputFile(const std::string& path);
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    std::uint64_t Size() const override { return size_; }
    bool IsRegular() const { return regular_; }
    std::size_t Read(char* buffer, std::size_t n) override;
    std::uint64_t SkipHole() override;
    // For a stream that is to be read to its end (a base given as a pipe): reads
    // then wait for the writer. Opening itself stays non-blocking.
    void SetBlocking();

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    bool regular_ = false;
};

// True when path names a regular file, links followed. Anything else (missing,
// folder, FIFO, socket, device, broken link) is false.
bool IsRegularFile(const std::string& path);
// True when path names a folder, links followed.
bool IsFolder(const std::string& path);

}  // namespace kelvane
