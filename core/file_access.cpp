#include "file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kelvane {

std::string ErrnoMessage(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return "File not found";
    case EACCES:
    case EPERM:
    case EISDIR:
        return "File access denied";
    case EMFILE:
    case ENFILE:
        return "Too many open files";
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
        return "Invalid filename";
    case ENOSPC:
        return "Disk full";
    default:
        return "I/O error " + std::to_string(err);
    }
}

void ThrowErrno(int err) { throw IOError(ErrnoMessage(err)); }

void ThrowReadBeyondEnd() { throw IOError("Read beyond end of file"); }

std::size_t MemorySource::Read(char* buffer, std::size_t n)
{
    const std::size_t count = std::min(n, bytes_.size() - pos_);
    if (count == 0)
        return 0;  // an empty view may have no data pointer at all
    std::memcpy(buffer, bytes_.data() + pos_, count);
    pos_ += count;
    return count;
}

InputFile::InputFile(const std::string& path)
{
    // A name cannot carry a NUL byte through the C interface: it would name
    // another file.
    if (path.find('\0') != std::string::npos)
        ThrowErrno(EINVAL);
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0)
        ThrowErrno(errno);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        const int err = errno;
        ::close(fd_);
        ThrowErrno(err);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd_);
        ThrowErrno(EISDIR);
    }
    regular_ = S_ISREG(st.st_mode);
    size_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

InputFile::~InputFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::size_t InputFile::Read(char* buffer, std::size_t n)
{
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, n);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            ThrowErrno(errno);
    }
}

std::uint64_t InputFile::SkipHole()
{
    if (!regular_)
        return 0;
    const off_t here = ::lseek(fd_, 0, SEEK_CUR);
    if (here < 0)
        return 0;
    // No further data (ENXIO): the rest is a hole, up to the size taken at
    // opening or, if the file was cut since, up to its new end, where reading
    // then meets the cut.
    off_t next = ::lseek(fd_, here, SEEK_DATA);
    if (next < 0) {
        struct stat st {};
        if (errno != ENXIO || ::fstat(fd_, &st) != 0)
            return 0;
        next = st.st_size;
    }
    next = std::min<off_t>(next, static_cast<off_t>(size_));
    if (next <= here || ::lseek(fd_, next, SEEK_SET) != next) {
        ::lseek(fd_, here, SEEK_SET);
        return 0;
    }
    return static_cast<std::uint64_t>(next - here);
}

void InputFile::SetBlocking()
{
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0)
        ThrowErrno(errno);
}

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace kelvane
