/*
 * Sorts a descriptor by its fstat mode and fixes start_ and size_ once; Read and SkipHole then
 * share pos_ and move it forward within that range.
 */
#include "descriptor_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kelvane::lib {

DescriptorSource::DescriptorSource(int fd) : file_(fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        ThrowErrno(errno);
    kind_ = KindOfMode(st.st_mode);
    if (S_ISDIR(st.st_mode))
        ThrowErrno(EISDIR);
    if (S_ISREG(st.st_mode)) {
        regular_ = true;
        start_ = ::lseek(fd, 0, SEEK_CUR);
        if (start_ < 0)
            ThrowReadErrno(errno);
        pos_ = start_;
        // Counts from the offset: 250 bytes read from 100 leave 150. An offset at or past the end
        // gives 0, where an unsigned difference would wrap.
        size_ = st.st_size > start_ ? static_cast<std::uint64_t>(st.st_size - start_) : 0;
    } else if (!S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode)) {
        size_ = UnknownSize;
    }
}

std::uint64_t DescriptorSource::SkipHole()
{
    if (!regular_)
        return 0;
    const int fd = static_cast<int>(file_);
    off_t next = ::lseek(fd, pos_, SEEK_DATA);
    // Kept before the seek back, which may overwrite errno.
    const int err = errno;
    ::lseek(fd, start_, SEEK_SET);
    if (next < 0) {
        // No further data: the rest is a hole, up to the file's present end.
        struct stat st {};
        if (err != ENXIO || ::fstat(fd, &st) != 0)
            return 0;
        next = st.st_size;
    }
    // A file that has grown since is still skipped only to the end first measured.
    next = std::min<off_t>(next, start_ + static_cast<off_t>(size_));
    if (next <= pos_)
        return 0;
    const auto hole = static_cast<std::uint64_t>(next - pos_);
    pos_ = next;
    return hole;
}

}  // namespace kelvane::lib
