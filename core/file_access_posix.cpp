// File access on POSIX systems: descriptors, the *at calls from an open
// folder, readdir.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "file_access.h"

namespace kelvane {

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

int Descriptor(FileHandle file) { return static_cast<int>(file); }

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

struct Folder::Native {
    DIR* dir;
    int Fd() const { return ::dirfd(dir); }
};

InputFile::InputFile(std::string_view path) { Adopt(OpenOrThrow(AT_FDCWD, path, kReadOnly)); }

InputFile::InputFile(const Folder& folder, std::string_view name)
{
    Adopt(OpenOrThrow(folder.System().Fd(), name, kReadOnly));
}

InputFile InputFile::StandardInput()
{
    if (standardInputClosed)
        ThrowErrno(EBADF);
    InputFile file;
    const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        ThrowErrno(errno);
    file.file_ = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        ThrowErrno(errno);
    if (S_ISDIR(st.st_mode))
        ThrowIsAFolder();
    file.identity_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    // A file given as standard input counts from where its reader stands; holes
    // are not looked for, since that would move the shared position about.
    const off_t here = S_ISREG(st.st_mode) ? ::lseek(fd, 0, SEEK_CUR) : -1;
    file.size_ = here >= 0 && st.st_size >= here ? static_cast<std::uint64_t>(st.st_size - here) : UnknownSize;
    file.kind_ = KindOfMode(st.st_mode);
    file.shared_ = true;
    return file;
}

InputFile InputFile::Stream(std::string_view path)
{
    InputFile file;
    file.file_ = OpenOrThrow(AT_FDCWD, path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    file.size_ = UnknownSize;
    file.kind_ = FileKind::Stream;
    return file;
}

// Called from a constructor, whose destructor does not run when it throws: the
// descriptor is closed here on every failure.
void InputFile::Adopt(FileHandle file)
{
    const int fd = Descriptor(file);
    struct stat st {};
    const int err = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (err != 0) {
        ::close(fd);
        ThrowErrno(err);
    }
    file_ = file;
    kind_ = KindOfMode(st.st_mode);
    size_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    identity_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

InputFile::~InputFile()
{
    if (file_ != NoFile)
        ::close(Descriptor(file_));
}

std::size_t ReadSome(FileHandle file, char* buffer, std::size_t n, bool waits, std::int64_t offset)
{
    const int fd = Descriptor(file);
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
        pollfd ready{Descriptor(file_), POLLIN, 0};
        while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
        }
    }
    // A stream read to its end waits for data.
    return ReadSome(file_, buffer, n, size_ == UnknownSize);
}

bool InputFile::WouldWait() const
{
    pollfd ready{Descriptor(file_), POLLIN, 0};
    return !IsRegular() && ::poll(&ready, 1, 0) == 0;
}

std::uint64_t InputFile::SkipHole()
{
    if (!IsRegular() || shared_)
        return 0;
    const int fd = Descriptor(file_);
    const off_t here = ::lseek(fd, 0, SEEK_CUR);
    if (here < 0)
        return 0;
    // No further data (ENXIO): the rest is a hole, up to the size taken at
    // opening or, if the file was cut since, up to its new end, where reading
    // then meets the cut.
    off_t next = ::lseek(fd, here, SEEK_DATA);
    if (next < 0) {
        struct stat st {};
        if (errno != ENXIO || ::fstat(fd, &st) != 0)
            return 0;
        next = st.st_size;
    }
    next = std::min<off_t>(next, static_cast<off_t>(size_));
    if (next <= here || ::lseek(fd, next, SEEK_SET) != next) {
        ::lseek(fd, here, SEEK_SET);
        return 0;
    }
    return static_cast<std::uint64_t>(next - here);
}

namespace {

// Called from a constructor: the descriptor is closed here on a failure.
std::unique_ptr<Folder::Native> OpenFolder(int fd)
{
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int err = errno;
        ::close(fd);
        ThrowErrno(err);
    }
    return std::make_unique<Folder::Native>(Folder::Native{dir});
}

}  // namespace

Folder::Folder(std::string_view path) : native_(OpenFolder(OpenOrThrow(AT_FDCWD, path, kReadOnly | O_DIRECTORY))) {}

Folder::Folder(const Folder& parent, std::string_view name)
{
    int fd;
    try {
        fd = OpenOrThrow(parent.System().Fd(), name, kReadOnly | O_DIRECTORY | O_NOFOLLOW);
    } catch (const IOError& error) {
        // Kernels differ in how they refuse a link to a folder here: as a link
        // (ELOOP) or as no folder (ENOTDIR). It is a link either way.
        struct stat st {};
        if (error.Errno() == ENOTDIR &&
            ::fstatat(parent.System().Fd(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
            ThrowErrno(ELOOP);
        throw;
    }
    native_ = OpenFolder(fd);
}

Folder::~Folder() { ::closedir(native_->dir); }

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
        const dirent* entry = ::readdir(native_->dir);
        if (entry == nullptr) {
            if (errno != 0)
                ThrowReadErrno(errno);
            return;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            visit(name, TypeOf(native_->Fd(), *entry, links));
    }
}

FileKind KindOf(const Folder* folder, std::string_view name)
{
    if (name.find('\0') != std::string_view::npos || name.size() >= PATH_MAX)
        return FileKind::Other;
    const std::string terminated(name);
    struct stat st {};
    if (::fstatat(folder != nullptr ? folder->System().Fd() : AT_FDCWD, terminated.c_str(), &st, 0) != 0)
        return FileKind::Other;
    return KindOfMode(st.st_mode);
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

// The library's name is the one the loader opened it by, so a library loaded
// by a relative name is found from the current folder.
std::string ModuleFile(const void* inside)
{
    Dl_info info{};
    if (::dladdr(inside, &info) == 0 || info.dli_fname == nullptr)
        return {};
    char* resolved = ::realpath(info.dli_fname, nullptr);
    if (resolved == nullptr)
        return {};
    std::string result(resolved);
    ::free(resolved);
    return result;
}

// A program run with more rights than its caller (setuid, setgid, file
// capabilities) sees none of the caller's variables, so that no caller of it
// can hand it a base of their own.
std::string EnvironmentValue(const char* name)
{
    const char* value = ::secure_getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace kelvane
