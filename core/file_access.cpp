#include "file_access.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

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

std::string ReadErrnoMessage(int err)
{
    switch (err) {
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
        return "I/O error " + std::to_string(err);
    default:
        return ErrnoMessage(err);
    }
}

void ThrowErrno(int err) { throw IOError(ErrnoMessage(err), err); }

void ThrowReadErrno(int err) { throw IOError(ReadErrnoMessage(err), err); }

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

namespace {

constexpr int kReadOnly = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Names are handed to the system as C strings, copied to the stack: a name with
// a NUL byte would name another file, and one of PATH_MAX bytes or more can name
// none.
int OpenOrThrow(int at, std::string_view name, int flags)
{
    if (name.find('\0') != std::string_view::npos)
        ThrowErrno(EINVAL);
    if (name.size() >= PATH_MAX)
        ThrowErrno(ENAMETOOLONG);
    char terminated[PATH_MAX];
    name.copy(terminated, name.size());
    terminated[name.size()] = '\0';
    const int fd = ::openat(at, terminated, flags);
    if (fd < 0)
        ThrowErrno(errno);
    return fd;
}

}  // namespace

InputFile::InputFile(std::string_view path) { Adopt(OpenOrThrow(AT_FDCWD, path, kReadOnly)); }

InputFile::InputFile(const Folder& folder, std::string_view name)
{
    Adopt(OpenOrThrow(folder.Fd(), name, kReadOnly));
}

InputFile InputFile::StandardInput()
{
    InputFile file;
    file.fd_ = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (file.fd_ < 0)
        ThrowErrno(errno);
    struct stat st {};
    if (::fstat(file.fd_, &st) != 0)
        ThrowErrno(errno);
    if (S_ISDIR(st.st_mode))
        ThrowErrno(EISDIR);
    file.identity_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    // A file given as standard input counts from where its reader stands; holes
    // are not looked for, since that would move the shared position about.
    const off_t here = S_ISREG(st.st_mode) ? ::lseek(file.fd_, 0, SEEK_CUR) : -1;
    file.size_ = here >= 0 && st.st_size >= here ? static_cast<std::uint64_t>(st.st_size - here) : UnknownSize;
    return file;
}

InputFile InputFile::Stream(std::string_view path)
{
    InputFile file;
    file.fd_ = OpenOrThrow(AT_FDCWD, path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    file.size_ = UnknownSize;
    return file;
}

// Called from a constructor, whose destructor does not run when it throws: the
// descriptor is closed here on every failure.
void InputFile::Adopt(int fd)
{
    struct stat st {};
    const int err = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (err != 0) {
        ::close(fd);
        ThrowErrno(err);
    }
    fd_ = fd;
    regular_ = S_ISREG(st.st_mode);
    size_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    identity_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

InputFile::~InputFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), regular_(other.regular_), identity_(other.identity_)
{
}

std::size_t InputFile::Read(char* buffer, std::size_t n)
{
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, n);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno == EINTR)
            continue;
        // A stream read to its end waits for data even where its descriptor was
        // left non-blocking by whoever handed it over.
        if (errno == EAGAIN && size_ == UnknownSize) {
            pollfd ready{fd_, POLLIN, 0};
            ::poll(&ready, 1, -1);
            continue;
        }
        ThrowReadErrno(errno);
    }
}

bool InputFile::WouldWait() const
{
    pollfd ready{fd_, POLLIN, 0};
    return !regular_ && ::poll(&ready, 1, 0) == 0;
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

Folder::Folder(std::string_view path) { Open(OpenOrThrow(AT_FDCWD, path, kReadOnly | O_DIRECTORY)); }

Folder::Folder(const Folder& parent, std::string_view name)
{
    Open(OpenOrThrow(parent.Fd(), name, kReadOnly | O_DIRECTORY | O_NOFOLLOW));
}

void Folder::Open(int fd)
{
    dir_ = ::fdopendir(fd);
    if (dir_ == nullptr) {
        const int err = errno;
        ::close(fd);
        ThrowErrno(err);
    }
}

Folder::~Folder() { ::closedir(dir_); }

namespace {

EntryType TypeOfMode(mode_t mode)
{
    return S_ISREG(mode) ? EntryType::File : S_ISDIR(mode) ? EntryType::Folder : EntryType::Other;
}

EntryType TypeOf(int folder, const dirent& entry, Links links)
{
    switch (entry.d_type) {
    case DT_REG:
        return EntryType::File;
    case DT_DIR:
        return EntryType::Folder;
    case DT_LNK:
        if (links == Links::Skipped)
            return EntryType::Other;
        [[fallthrough]];
    case DT_UNKNOWN: {
        // An entry that can't be looked at (gone since, or a broken link) is
        // neither file nor folder.
        struct stat st {};
        const int flags = links == Links::Followed ? 0 : AT_SYMLINK_NOFOLLOW;
        return ::fstatat(folder, entry.d_name, &st, flags) == 0 ? TypeOfMode(st.st_mode) : EntryType::Other;
    }
    default:
        return EntryType::Other;
    }
}

}  // namespace

void Folder::ReadEntries(Links links, const EntryVisitor& visit) const
{
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir_);
        if (entry == nullptr) {
            if (errno != 0)
                ThrowReadErrno(errno);
            return;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            visit(name, TypeOf(Fd(), *entry, links));
    }
}

namespace {

bool StatMode(const std::string& path, mode_t& mode)
{
    struct stat st {};
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0)
        return false;
    mode = st.st_mode;
    return true;
}

}  // namespace

bool IsRegularFile(const std::string& path)
{
    mode_t mode = 0;
    return StatMode(path, mode) && S_ISREG(mode);
}

bool IsFolder(const std::string& path)
{
    mode_t mode = 0;
    return StatMode(path, mode) && S_ISDIR(mode);
}

bool IsStream(const std::string& path)
{
    mode_t mode = 0;
    return StatMode(path, mode) && S_ISFIFO(mode);
}

bool IsDevice(const std::string& path)
{
    mode_t mode = 0;
    return StatMode(path, mode) && (S_ISCHR(mode) || S_ISBLK(mode));
}

void RequireEntry(const std::string& path)
{
    struct stat st {};
    if (path.find('\0') != std::string::npos)
        ThrowErrno(EINVAL);
    if (::lstat(path.c_str(), &st) != 0)
        ThrowErrno(errno);
}

std::string ExecutablePath()
{
    std::array<char, PATH_MAX> buffer{};
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

std::string RealPath(const std::string& path)
{
    if (path.find('\0') != std::string::npos)
        return {};
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return {};
    std::string result(resolved);
    ::free(resolved);
    return result;
}

}  // namespace kelvane
