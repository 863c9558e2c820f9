/*
 * Both constructors end in the one taking a HANDLE, which sorts it by GetFileType. Only a disk
 * file goes on to have its attributes, offset and size read; the other types return early with
 * regular_ false, so Read passes -1 for the position.
 */
#include <windows.h>

#include <io.h>

#include <cerrno>

#include "descriptor_source.h"

namespace kelvane::lib {

// A bad descriptor comes back as -1, which is INVALID_HANDLE_VALUE, and so ends as EBADF.
DescriptorSource::DescriptorSource(int fd)
    : DescriptorSource(WindowsHandle{reinterpret_cast<void*>(::_get_osfhandle(fd))})
{
}

DescriptorSource::DescriptorSource(WindowsHandle handle) : file_(reinterpret_cast<FileHandle>(handle.handle))
{
    const HANDLE h = handle.handle;
    if (h == nullptr || h == INVALID_HANDLE_VALUE)
        ThrowErrno(EBADF);
    ::SetLastError(NO_ERROR);  // FILE_TYPE_UNKNOWN is a failure only with a code
    switch (::GetFileType(h)) {
    case FILE_TYPE_CHAR: kind_ = FileKind::CharacterDevice; return;  // a device, as by path: nothing is read
    case FILE_TYPE_DISK: break;
    case FILE_TYPE_PIPE:
        kind_ = FileKind::Stream;
        size_ = UnknownSize;
        return;
    default:
        if (const DWORD code = ::GetLastError(); code != NO_ERROR)
            ThrowWindowsError(code);
        // Unknown type but no error: read as a stream, with kind_ left at Other.
        size_ = UnknownSize;
        return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info))
        ThrowWindowsError(::GetLastError());
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        ThrowErrno(EISDIR);
    LARGE_INTEGER here{};
    // A move by zero from the current position only reports it.
    if (!::SetFilePointerEx(h, LARGE_INTEGER{}, &here, FILE_CURRENT))
        ThrowWindowsError(::GetLastError());
    regular_ = true;
    kind_ = FileKind::Regular;
    start_ = pos_ = here.QuadPart;
    // The halves join as high 1, low 5 to 4294967301.
    const auto size = static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    size_ = size > start_ ? static_cast<std::uint64_t>(size - start_) : 0;
}

std::uint64_t DescriptorSource::SkipHole() { return 0; }

}  // namespace kelvane::lib
