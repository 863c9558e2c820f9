#include "file_access.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace kelvane {

namespace {

// The failures that a name can cause, and only naming a file can give.
bool IsNameFault(int err) { return err == ENAMETOOLONG || err == EINVAL || err == EILSEQ; }

// The system's own words for the failures a user meets here that the desktop
// program's wording gives only by number, or for a link loop as the near "File
// not found"; the wording below takes the rest.
struct Words {
    int err;
    std::string_view text;
};
constexpr Words kPreciseWords[] = {
    {ELOOP, "Too many levels of symbolic links"},
    {ENOTDIR, "Not a directory"},
    {EIO, "Input/output error"},
    {ENXIO, "No such device or address"},
    {ENODEV, "No such device"},
    {EINVAL, "Invalid argument"},
    {EILSEQ, "Invalid or incomplete multibyte or wide character"},
    {ENAMETOOLONG, "File name too long"},
    {EBADF, "Bad file descriptor"},
    {EPIPE, "Broken pipe"},
    {EBUSY, "Device or resource busy"},
    {EAGAIN, "Resource temporarily unavailable"},
    {ENOMEM, "Cannot allocate memory"},
    {ETXTBSY, "Text file busy"},
    {EFBIG, "File too large"},
    {EOVERFLOW, "Value too large for defined data type"},
    {EOPNOTSUPP, "Operation not supported"},
    {ENOSYS, "Function not implemented"},
    {ENODATA, "No data available"},
    {ENOMEDIUM, "No medium found"},
    {EMEDIUMTYPE, "Wrong medium type"},
    {ESTALE, "Stale file handle"},
    {EUCLEAN, "Structure needs cleaning"},
    {EBADMSG, "Bad message"},
    {ENOKEY, "Required key not available"},
    {ENOTCONN, "Transport endpoint is not connected"},
    {ETIMEDOUT, "Connection timed out"},
    {ECONNRESET, "Connection reset by peer"},
    {EREMOTEIO, "Remote I/O error"},
    {ENOLINK, "Link has been severed"},
    {EDEADLK, "Resource deadlock avoided"},
    {ENOLCK, "No locks available"},
};

// Where a failure came from: naming a file, which a name fault explains, or
// reading what is open.
enum class Step { Naming, Reading };

std::string_view PreciseWords(int err, Step step)
{
    if (step == Step::Naming && IsNameFault(err))
        return {};
    for (const Words& words : kPreciseWords)
        if (words.err == err)
            return words.text;
    return {};
}

}  // namespace

std::string ErrnoMessage(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP: return "File not found";
    case EACCES:
    case EPERM:
    case EISDIR: return "File access denied";
    case EMFILE:
    case ENFILE: return "Too many open files";
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ: return "Invalid filename";
    case ENOSPC: return "Disk full";
    default: return "I/O error " + std::to_string(err);
    }
}

std::string ReadErrnoMessage(int err)
{
    return IsNameFault(err) ? "I/O error " + std::to_string(err) : ErrnoMessage(err);
}

std::string PreciseErrnoMessage(int err)
{
    const std::string_view words = PreciseWords(err, Step::Naming);
    return words.empty() ? ErrnoMessage(err) : std::string(words);
}

void ThrowErrno(int err) { throw IOError(ErrnoMessage(err), err, PreciseWords(err, Step::Naming)); }

void ThrowReadErrno(int err) { throw IOError(ReadErrnoMessage(err), err, PreciseWords(err, Step::Reading)); }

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

}  // namespace

FileKind KindOfMode(unsigned mode)
{
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    if (S_ISFIFO(mode))
        return FileKind::Stream;
    if (S_ISCHR(mode))
        return FileKind::CharacterDevice;
    if (S_ISBLK(mode))
        return FileKind::BlockDevice;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    return FileKind::Other;
}

namespace {

constexpr std::string_view kIsAFolder = "Is a folder";

// A folder opened where a file is read: a stream of names, or a base.
[[noreturn]] void ThrowIsAFolder() { throw IOError(std::string(kIsAFolder), EISDIR); }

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

// Set once, before any thread starts.
bool standardInputClosed = false;

// The identity of what standard input may be, by StandardInputIdentity's rule.
std::optional<FileIdentity> StreamOrFileIdentity(const struct stat& st)
{
    if (!S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode) && !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

void HoldClosedStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        standardInputClosed = standardInputClosed || fd == 0;
        const int opened = ::open("/dev/null", O_RDONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

std::optional<FileIdentity> StandardInputIdentity()
{
    static const std::optional<FileIdentity> identity = []() -> std::optional<FileIdentity> {
        struct stat st {};
        if (standardInputClosed || ::fstat(STDIN_FILENO, &st) != 0)
            return std::nullopt;
        return StreamOrFileIdentity(st);
    }();
    return identity;
}

bool NamesStandardInput(std::string_view path)
{
    const std::optional<FileIdentity> input = StandardInputIdentity();
    if (!input || path.find('\0') != std::string_view::npos)
        return false;
    struct stat st {};
    return ::stat(std::string(path).c_str(), &st) == 0 && StreamOrFileIdentity(st) == input;
}

InputFile::InputFile(std::string_view path) { Adopt(OpenOrThrow(AT_FDCWD, path, kReadOnly)); }

InputFile::InputFile(const Folder& folder, std::string_view name) { Adopt(OpenOrThrow(folder.Fd(), name, kReadOnly)); }

InputFile InputFile::StandardInput()
{
    if (standardInputClosed)
        ThrowErrno(EBADF);
    InputFile file;
    file.fd_ = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (file.fd_ < 0)
        ThrowErrno(errno);
    struct stat st {};
    if (::fstat(file.fd_, &st) != 0)
        ThrowErrno(errno);
    if (S_ISDIR(st.st_mode))
        ThrowIsAFolder();
    file.identity_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    // A file given as standard input counts from where its reader stands; holes
    // are not looked for, since that would move the shared position about.
    const off_t here = S_ISREG(st.st_mode) ? ::lseek(file.fd_, 0, SEEK_CUR) : -1;
    file.size_ = here >= 0 && st.st_size >= here ? static_cast<std::uint64_t>(st.st_size - here) : UnknownSize;
    file.kind_ = KindOfMode(st.st_mode);
    file.shared_ = true;
    return file;
}

InputFile InputFile::Stream(std::string_view path)
{
    InputFile file;
    file.fd_ = OpenOrThrow(AT_FDCWD, path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    file.size_ = UnknownSize;
    file.kind_ = FileKind::Stream;
    return file;
}

void InputFile::ReadAsStream()
{
    size_ = UnknownSize;
    waits_ = true;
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
    kind_ = KindOfMode(st.st_mode);
    size_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    identity_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

InputFile::~InputFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      identity_(other.identity_),
      kind_(other.kind_),
      waits_(other.waits_),
      shared_(other.shared_)
{
}

std::size_t ReadSome(int fd, char* buffer, std::size_t n, bool waits, std::int64_t offset)
{
    for (;;) {
        const ssize_t got = offset < 0 ? ::read(fd, buffer, n) : ::pread(fd, buffer, n, static_cast<off_t>(offset));
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN && waits) {
            pollfd ready{fd, POLLIN, 0};
            ::poll(&ready, 1, -1);
            continue;
        }
        ThrowReadErrno(errno);
    }
}

std::size_t InputFile::Read(char* buffer, std::size_t n)
{
    // A FIFO opened without waiting reads as ended until its first writer
    // comes; poll() waits for that writer, then for data or its going.
    if (waits_) {
        pollfd ready{fd_, POLLIN, 0};
        while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
        }
    }
    // A stream read to its end waits for data.
    return ReadSome(fd_, buffer, n, size_ == UnknownSize);
}

bool InputFile::WouldWait() const
{
    pollfd ready{fd_, POLLIN, 0};
    return !IsRegular() && ::poll(&ready, 1, 0) == 0;
}

std::uint64_t InputFile::SkipHole()
{
    if (!IsRegular() || shared_)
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
    int fd;
    try {
        fd = OpenOrThrow(parent.Fd(), name, kReadOnly | O_DIRECTORY | O_NOFOLLOW);
    } catch (const IOError& error) {
        // Kernels differ in how they refuse a link to a folder here: as a link
        // (ELOOP) or as no folder (ENOTDIR). It is a link either way.
        struct stat st {};
        if (error.Errno() == ENOTDIR &&
            ::fstatat(parent.Fd(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            ThrowErrno(ELOOP);
        throw;
    }
    Open(fd);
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
    case DT_REG: return EntryType::File;
    case DT_DIR: return EntryType::Folder;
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
    default: return EntryType::Other;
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

FileKind KindOf(std::string_view path) { return KindOf(nullptr, path); }

FileKind KindOf(const Folder* folder, std::string_view name)
{
    if (name.find('\0') != std::string_view::npos || name.size() >= PATH_MAX)
        return FileKind::Other;
    const std::string terminated(name);
    struct stat st {};
    if (::fstatat(folder != nullptr ? folder->Fd() : AT_FDCWD, terminated.c_str(), &st, 0) != 0)
        return FileKind::Other;
    return KindOfMode(st.st_mode);
}

Reading ReadingOf(FileKind kind, Origin origin)
{
    switch (kind) {
    case FileKind::Regular:
    case FileKind::Other: return Reading::Head;
    case FileKind::Stream: return origin == Origin::Walked ? Reading::None : Reading::Stream;
    case FileKind::Socket: return origin == Origin::Handed ? Reading::Stream : Reading::None;
    default: return origin == Origin::Handed ? Reading::Head : Reading::None;
    }
}

std::string_view KindText(FileKind kind)
{
    switch (kind) {
    case FileKind::Stream: return "Is a FIFO";
    case FileKind::CharacterDevice: return "Is a character device";
    case FileKind::BlockDevice: return "Is a block device";
    case FileKind::Socket: return "Is a socket";
    default: return {};
    }
}

std::string_view FailureText(const IOError& error, const Folder* folder, std::string_view name)
{
    if (error.Errno() == EISDIR)
        return kIsAFolder;
    if ((error.Errno() == ENXIO || error.Errno() == ENODEV) && !name.empty()) {
        if (const std::string_view kind = KindText(KindOf(folder, name)); !kind.empty())
            return kind;
    }
    return error.Precise();
}

InputFile OpenToTheEnd(const std::string& path)
{
    try {
        if (KindOf(path) == FileKind::Stream)
            return InputFile::Stream(path);
        return InputFile(path);
    } catch (const IOError& error) {
        if (error.Errno() == EISDIR || KindOf(path) == FileKind::Folder)
            ThrowIsAFolder();
        throw;
    }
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
