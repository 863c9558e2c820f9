// Files that are not ordinary files, and ordinary ones too large to write out:
// FIFOs, listening sockets, device nodes, sparse files and allocated zeros, made
// at a path. A maker that fails throws std::system_error with the path and the
// system's own text for errno, which GoogleTest reports as a failed test. Below
// them, the checks of what some cases rely on that a kernel or a file system
// may not give, for a case to skip on where it does not hold.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace kelvane::testing {

[[noreturn]] inline void ThrowSystemError(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// A descriptor closed when its owner goes: the writing end of a FIFO or a
// listening socket, which must outlive every read of the file it keeps alive.
class OwnedFd {
public:
    explicit OwnedFd(int fd) : fd_(fd) {}
    OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OwnedFd& operator=(OwnedFd&&) = delete;
    ~OwnedFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    int Get() const { return fd_; }

private:
    int fd_;
};

inline void MakeFifo(const std::string& path)
{
    if (::mkfifo(path.c_str(), 0644) != 0)
        ThrowSystemError("mkfifo " + path);
}

// A FIFO that a writer holds open, with bytes waiting in it: a reader that
// blocks, or reads to the end, would not come back while the writer lives.
[[nodiscard]] inline OwnedFd MakeFifoWithWriter(const std::string& path, std::string_view waiting)
{
    MakeFifo(path);
    // Read and write, so that opening does not wait for a reader.
    OwnedFd writer(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (writer.Get() < 0)
        ThrowSystemError("open " + path);
    if (::write(writer.Get(), waiting.data(), waiting.size()) != static_cast<ssize_t>(waiting.size()))
        ThrowSystemError("write " + path);
    return writer;
}

// A Unix socket bound at path and listening while the returned descriptor lives.
[[nodiscard]] inline OwnedFd MakeListeningSocket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    OwnedFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.Get() < 0)
        ThrowSystemError("socket");
    if (::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.Get(), 1) != 0)
        ThrowSystemError("bind " + path);
    return listener;
}

// A character device node like /dev/zero; false where nodes can't be made
// (not root, or a file system mounted nodev).
inline bool MakeZeroDeviceNode(const std::string& path)
{
    return ::mknod(path.c_str(), S_IFCHR | 0644, ::makedev(1, 5)) == 0;
}

// A device node of no device, which opening refuses with err: a character
// node of the misc driver at a minor that nothing took (ENODEV), a block node
// of a major left for local use (ENXIO). False where nodes can't be made, or
// opening it fails otherwise here (the number is taken, or a device cgroup
// refuses it).
inline bool MakeDeviceNodeRefusedWith(const std::string& path, mode_t type, dev_t device, int err)
{
    if (::mknod(path.c_str(), type | 0644, device) != 0)
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == err;
}

struct SparsePiece {
    std::uint64_t offset;
    std::string_view bytes;
};

// A file of the given size that holds the pieces at their offsets; the rest is
// a hole.
inline void MakeSparse(const std::string& path, std::uint64_t size, const std::vector<SparsePiece>& pieces)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        ThrowSystemError("open " + path);
    bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    for (const auto& [offset, bytes] : pieces)
        ok = ok &&
             ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) == static_cast<ssize_t>(bytes.size());
    const int err = errno;
    ::close(fd);
    if (!ok) {
        errno = err;
        ThrowSystemError("sparse " + path);
    }
}

// Zeros that the file system holds as allocated blocks, not as a hole; where it
// can't allocate, a hole reads the same.
inline void MakeZeros(const std::string& path, std::uint64_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        ThrowSystemError("open " + path);
    int err = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
    if (err == EOPNOTSUPP || err == EINVAL)
        err = ::ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : errno;
    ::close(fd);
    if (err != 0) {
        errno = err;
        ThrowSystemError("allocate " + path);
    }
}

// A regular file whose first page can't be read: reading it fails with EIO.
inline constexpr const char* kUnreadableProcFile = "/proc/self/mem";

// True when reading path's first bytes fails with error.
inline bool ReadFailsWith(const char* path, int error)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4];
    const bool fails = ::read(fd, buffer, sizeof buffer) < 0 && errno == error;
    ::close(fd);
    return fails;
}

// True when path reports a size of 0 and yet has bytes to read, as the files
// of /proc do.
inline bool ReportsNoSizeButHasBytes(const char* path)
{
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0)
        return false;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char byte;
    const bool hasBytes = ::read(fd, &byte, 1) == 1;
    ::close(fd);
    return hasBytes;
}

// True when a file that MakeSparse made takes less than half its size on disk:
// the file system keeps its holes (some fill them in, and a case of gigabytes
// then writes and reads them all).
inline bool KeepsItsHoles(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 &&
           static_cast<std::uint64_t>(st.st_blocks) * 512 < static_cast<std::uint64_t>(st.st_size) / 2 + 65536;
}

}  // namespace kelvane::testing
