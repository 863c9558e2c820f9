// A descriptor handed over by a caller of the library, read from where it
// stands and left open, as kelvane_identify_fd() promises.
//
// A regular file is read with pread from its offset on, so the offset is where
// it was when reading ends; a hole of a sparse file is passed over by seeking
// to the data after it and back, the only moment the offset moves. A pipe,
// FIFO or socket is a stream read to its end, waiting for data even where the
// descriptor was left non-blocking; what is read is gone from it. A device, as
// one named by a path, reports no size and so is not read. A folder is refused
// (Errno() EISDIR), and so is a descriptor that is not open (EBADF).
//
// On Windows (descriptor_source_win32.cpp) a descriptor is one of the C
// runtime that the library uses, msvcrt; a caller with another runtime, or
// with a HANDLE of its own, hands over the HANDLE. A regular file is read
// at its offset and its position put back; no hole is passed over.
#pragma once

#include <cstddef>
#include <cstdint>

#include "file_access.h"

namespace kelvane::lib {

class DescriptorSource final : public ByteSource {
public:
    explicit DescriptorSource(int fd);
#ifdef _WIN32
    struct WindowsHandle {
        void* handle;
    };
    explicit DescriptorSource(WindowsHandle handle);
#endif
    DescriptorSource(const DescriptorSource&) = delete;
    DescriptorSource& operator=(const DescriptorSource&) = delete;

    std::uint64_t Size() const override { return size_; }
    FileKind Kind() const { return kind_; }
    std::size_t Read(char* buffer, std::size_t n) override
    {
        const std::size_t got = ReadSome(file_, buffer, n, size_ == UnknownSize, regular_ ? pos_ : -1);
        pos_ += static_cast<std::int64_t>(got);
        return got;
    }
    std::uint64_t SkipHole() override;

private:
    FileHandle file_;
    FileKind kind_ = FileKind::Other;
    bool regular_ = false;
    std::int64_t start_ = 0;  // the offset the descriptor stands at, kept
    std::int64_t pos_ = 0;    // where the next pread reads
    std::uint64_t size_ = 0;
};

}  // namespace kelvane::lib
