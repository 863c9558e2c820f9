// What file access is on every platform: the wording of failures, bytes in
// memory, and the rules above the system's calls.
#include "file_access.h"

#include <algorithm>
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
#ifndef _WIN32  // numbers that Windows' C library does not have
    {ENOMEDIUM, "No medium found"},
    {EMEDIUMTYPE, "Wrong medium type"},
    {ESTALE, "Stale file handle"},
    {EUCLEAN, "Structure needs cleaning"},
    {ENOKEY, "Required key not available"},
    {EREMOTEIO, "Remote I/O error"},
#endif
    {EBADMSG, "Bad message"},
    {ENOTCONN, "Transport endpoint is not connected"},
    {ETIMEDOUT, "Connection timed out"},
    {ECONNRESET, "Connection reset by peer"},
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

constexpr std::string_view kIsAFolder = "Is a folder";

}  // namespace

void ThrowIsAFolder() { throw IOError(std::string(kIsAFolder), EISDIR); }

FileKind KindOf(std::string_view path) { return KindOf(nullptr, path); }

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

InputFile::InputFile(InputFile&& other) noexcept
    : file_(std::exchange(other.file_, NoFile)),
      size_(other.size_),
      identity_(other.identity_),
      kind_(other.kind_),
      waits_(other.waits_),
      shared_(other.shared_)
{
}

void InputFile::ReadAsStream()
{
    size_ = UnknownSize;
    waits_ = true;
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

}  // namespace kelvane
