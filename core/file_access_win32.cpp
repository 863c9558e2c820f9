// File access on Windows: HANDLEs from CreateFileW, folders listed by
// FindFirstFileExW, names handed over as UTF-16.
//
// A folder is kept by its full path in the \\?\ form, where no name is
// reserved and no length of 260 is a limit, and its entries are opened by
// that path and their names; a path named by the user is handed over as it
// stands while it is short, so that NUL and CON name the devices they name in
// every other program, and in the \\?\ form once it is longer. Links are
// Windows' reparse points (symbolic links and junctions). Windows keeps no
// FIFOs; a named pipe is opened as a file is, and read as a stream. What a
// file's holes are Windows tells by a control call that not every file system
// answers, so no hole is skipped: a sparse file is read as its zeros.
#include <windows.h>

#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "file_access.h"
#include "text.h"

namespace kelvane {

namespace {

// Windows' error codes as the errno numbers of the same failures; a code
// without one is worded by its own number.
struct Mapped {
    DWORD code;
    int err;
};
constexpr Mapped kErrors[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_NET_NAME, ENOENT},
    {ERROR_BAD_UNIT, ENOENT},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_LOCK_VIOLATION, EACCES},
    {ERROR_PRIVILEGE_NOT_HELD, EACCES},
    {ERROR_CANT_ACCESS_FILE, EACCES},
    {ERROR_DELETE_PENDING, EACCES},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_INVALID_NAME, EINVAL},
    {ERROR_BAD_PATHNAME, EINVAL},
    {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_NO_UNICODE_TRANSLATION, EILSEQ},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_CRC, EIO},
    {ERROR_READ_FAULT, EIO},
    {ERROR_GEN_FAILURE, EIO},
    {ERROR_SECTOR_NOT_FOUND, EIO},
    {ERROR_IO_DEVICE, EIO},
    {ERROR_NOT_READY, EIO},
    {ERROR_DEV_NOT_EXIST, ENODEV},
    {ERROR_BUSY, EBUSY},
    {ERROR_PIPE_BUSY, EBUSY},
    {ERROR_NOT_SUPPORTED, EOPNOTSUPP},
    {ERROR_INVALID_FUNCTION, EOPNOTSUPP},
    {ERROR_SEM_TIMEOUT, ETIMEDOUT},
    {ERROR_NETNAME_DELETED, ECONNRESET},
};

int ErrnoOf(DWORD code)
{
    for (const Mapped& mapped : kErrors)
        if (mapped.code == code)
            return mapped.err;
    return 0;
}

[[noreturn]] void ThrowCode(DWORD code, bool reading)
{
    if (const int err = ErrnoOf(code); err != 0) {
        if (reading)
            ThrowReadErrno(err);
        ThrowErrno(err);
    }
    throw IOError("I/O error " + std::to_string(code), EIO);
}

[[noreturn]] void ThrowLastError() { ThrowWindowsError(::GetLastError()); }

HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
FileHandle OfHandle(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

std::string Narrow(const wchar_t* text, std::size_t length)
{
    return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

// The longest path that Windows takes in its plain form (MAX_PATH, less the
// room CreateDirectory keeps for a 8.3 name).
constexpr std::size_t kPlainPathLimit = 248;

// A name of no part longer than the 255 units a Windows file system keeps,
// in no path longer than a \\?\ path may be.
std::u16string Utf16Name(std::string_view name)
{
    if (name.find('\0') != std::string_view::npos)
        ThrowErrno(EINVAL);
    std::optional<std::u16string> units = Utf8ToUtf16(name);
    if (!units)
        ThrowErrno(EILSEQ);
    std::size_t part = 0;
    for (const char16_t unit : *units) {
        part = unit == u'\\' || unit == u'/' ? 0 : part + 1;
        if (part > 255)
            ThrowErrno(ENAMETOOLONG);
    }
    if (units->size() > 32767)
        ThrowErrno(ENAMETOOLONG);
    return std::move(*units);
}

// path made whole and put in the \\?\ form: "\\?\C:\folder", or
// "\\?\UNC\server\share" for a network path; a path already in a form of
// its own (\\?\, \\.\) is left alone.
std::u16string Verbatim(const std::u16string& path)
{
    if (path.starts_with(u"\\\\?\\") || path.starts_with(u"\\\\.\\"))
        return path;
    DWORD size = ::GetFullPathNameW(Wide(path), 0, nullptr, nullptr);
    if (size == 0)
        ThrowLastError();
    std::u16string full(size, u'\0');
    size = ::GetFullPathNameW(Wide(path), size, reinterpret_cast<wchar_t*>(full.data()), nullptr);
    if (size == 0 || size >= full.size())
        ThrowLastError();
    full.resize(size);
    if (full.starts_with(u"\\\\?\\") || full.starts_with(u"\\\\.\\"))
        return full;
    if (full.starts_with(u"\\\\"))
        return u"\\\\?\\UNC\\" + full.substr(2);
    return u"\\\\?\\" + full;
}

// What the system is given for name: the entry of folder, or a path.
std::u16string SystemPath(const Folder* folder, std::string_view name);

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Folders too are opened (backup semantics), so that one is told apart
// rather than refused as access denied.
HANDLE OpenOrThrow(const std::u16string& path, DWORD access, DWORD flags)
{
    const HANDLE handle = ::CreateFileW(Wide(path), access, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
        return handle;
    const DWORD code = ::GetLastError();
    // Windows has one code for a path through a missing folder and one through
    // a file; the nearest part of it that is there tells them apart, as
    // ENOENT and ENOTDIR do.
    if (code == ERROR_PATH_NOT_FOUND) {
        for (std::size_t end = path.find_last_of(u"\\/"); end != std::u16string::npos && end > 0;
             end = path.find_last_of(u"\\/", end - 1)) {
            const DWORD attributes = ::GetFileAttributesW(Wide(path.substr(0, end)));
            if (attributes == INVALID_FILE_ATTRIBUTES)
                continue;
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                ThrowErrno(ENOTDIR);
            break;
        }
    }
    ThrowCode(code, false);
}

struct Looked {
    FileKind kind = FileKind::Other;
    std::uint64_t size = 0;
    FileIdentity identity;
    bool link = false;
};

// false when the handle can't be looked at.
bool LookAt(HANDLE handle, Looked& looked)
{
    ::SetLastError(NO_ERROR);  // FILE_TYPE_UNKNOWN is a failure only with a code
    switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR: looked.kind = FileKind::CharacterDevice; return true;
    case FILE_TYPE_PIPE: looked.kind = FileKind::Stream; return true;
    case FILE_TYPE_DISK: break;
    default:
        if (::GetLastError() != NO_ERROR)
            return false;
        looked.kind = FileKind::Other;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info))
        return false;
    looked.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Folder : FileKind::Regular;
    looked.link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    looked.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    looked.identity = {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    return true;
}

// Set once, before any thread starts.
bool standardInputClosed = false;

}  // namespace

void ThrowWindowsError(unsigned long code) { ThrowCode(code, false); }

// Files are opened as HANDLEs, never as descriptors of the C library, so a
// closed standard stream can't be taken by one: standard input is closed
// where the process has no handle for it, or one that names nothing.
void HoldClosedStandardDescriptors()
{
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    ::SetLastError(NO_ERROR);
    standardInputClosed = input == nullptr || input == INVALID_HANDLE_VALUE ||
                          (::GetFileType(input) == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR);
}

// Windows gives a pipe no name in the file system: only a regular file given
// as standard input has another name to be met by.
std::optional<FileIdentity> StandardInputIdentity()
{
    static const std::optional<FileIdentity> identity = []() -> std::optional<FileIdentity> {
        Looked looked;
        if (standardInputClosed || !LookAt(::GetStdHandle(STD_INPUT_HANDLE), looked) ||
            looked.kind != FileKind::Regular)
            return std::nullopt;
        return looked.identity;
    }();
    return identity;
}

struct Folder::Native {
    std::u16string path;  // the \\?\ form, ending in one separator ("\\?\C:\")
    HANDLE handle;
};

namespace {

std::u16string SystemPath(const Folder* folder, std::string_view name)
{
    std::u16string units = Utf16Name(name);
    if (folder != nullptr)
        return folder->System().path + units;
    if (units.size() < kPlainPathLimit)
        return units;
    return Verbatim(units);
}

}  // namespace

InputFile::InputFile(std::string_view path)
{
    Adopt(OfHandle(OpenOrThrow(SystemPath(nullptr, path), GENERIC_READ, 0)));
}

InputFile::InputFile(const Folder& folder, std::string_view name)
{
    Adopt(OfHandle(OpenOrThrow(SystemPath(&folder, name), GENERIC_READ, 0)));
}

InputFile InputFile::StandardInput()
{
    if (standardInputClosed)
        ThrowErrno(EBADF);
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE)
        ThrowErrno(EBADF);
    HANDLE own = nullptr;
    const HANDLE process = ::GetCurrentProcess();
    if (!::DuplicateHandle(process, input, process, &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
        ThrowLastError();
    InputFile file;
    file.file_ = OfHandle(own);
    Looked looked;
    if (!LookAt(own, looked))
        ThrowLastError();
    if (looked.kind == FileKind::Folder)
        ThrowIsAFolder();
    file.identity_ = looked.identity;
    file.kind_ = looked.kind;
    // A file given as standard input counts from where its reader stands.
    LARGE_INTEGER here{};
    const bool known =
        looked.kind == FileKind::Regular && ::SetFilePointerEx(own, LARGE_INTEGER{}, &here, FILE_CURRENT);
    file.size_ = known && looked.size >= static_cast<std::uint64_t>(here.QuadPart)
                     ? looked.size - static_cast<std::uint64_t>(here.QuadPart)
                     : UnknownSize;
    file.shared_ = true;
    return file;
}

InputFile InputFile::Stream(std::string_view path)
{
    InputFile file;
    file.file_ = OfHandle(OpenOrThrow(SystemPath(nullptr, path), GENERIC_READ, 0));
    file.size_ = UnknownSize;
    file.kind_ = FileKind::Stream;
    return file;
}

// Called from a constructor, whose destructor does not run when it throws: the
// handle is closed here on every failure.
void InputFile::Adopt(FileHandle file)
{
    const HANDLE handle = AsHandle(file);
    Looked looked;
    const DWORD code = !LookAt(handle, looked) ? ::GetLastError() : 0;
    if (code != 0 || looked.kind == FileKind::Folder) {
        ::CloseHandle(handle);
        if (code != 0)
            ThrowCode(code, false);
        ThrowErrno(EISDIR);
    }
    file_ = file;
    kind_ = looked.kind;
    size_ = looked.size;
    identity_ = looked.identity;
}

InputFile::~InputFile()
{
    if (file_ != NoFile)
        ::CloseHandle(AsHandle(file_));
}

// ReadFile waits on a pipe as it is, whatever waits says. A read at an offset
// moves a synchronous handle's position, which is put back, since the caller
// may share it.
std::size_t ReadSome(FileHandle file, char* buffer, std::size_t n, bool /*waits*/, std::int64_t offset)
{
    const HANDLE handle = AsHandle(file);
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    DWORD got = 0;
    BOOL done;
    if (offset < 0) {
        done = ::ReadFile(handle, buffer, wanted, &got, nullptr);
    } else {
        LARGE_INTEGER here{};
        const bool kept = ::SetFilePointerEx(handle, LARGE_INTEGER{}, &here, FILE_CURRENT);
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
        done = ::ReadFile(handle, buffer, wanted, &got, &at);
        const DWORD code = ::GetLastError();
        if (kept)
            ::SetFilePointerEx(handle, here, nullptr, FILE_BEGIN);
        ::SetLastError(code);
    }
    if (done)
        return got;
    const DWORD code = ::GetLastError();
    // The writer of a pipe has gone, or the offset lies past the end.
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF)
        return 0;
    ThrowCode(code, true);
}

std::size_t InputFile::Read(char* buffer, std::size_t n) { return ReadSome(file_, buffer, n, size_ == UnknownSize); }

// A pipe waits while it holds nothing. A console is taken to wait always:
// its reads end at a whole line, which its input events (keys released
// among them) do not tell.
bool InputFile::WouldWait() const
{
    const HANDLE handle = AsHandle(file_);
    DWORD available = 0;
    switch (kind_) {
    case FileKind::Stream: return ::PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) && available == 0;
    case FileKind::CharacterDevice: return ::GetConsoleMode(handle, &available) != 0;
    default: return false;
    }
}

std::uint64_t InputFile::SkipHole() { return 0; }

namespace {

// Called from a constructor: the handle is closed here on a failure. A link
// opened as itself is refused as a link (ELOOP).
std::unique_ptr<Folder::Native> OpenFolder(std::u16string path, DWORD flags)
{
    const HANDLE handle = OpenOrThrow(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, flags);
    Looked looked;
    const DWORD code = !LookAt(handle, looked) ? ::GetLastError() : 0;
    if (code != 0 || looked.kind != FileKind::Folder || looked.link) {
        ::CloseHandle(handle);
        if (code != 0)
            ThrowCode(code, false);
        ThrowErrno(looked.link ? ELOOP : ENOTDIR);
    }
    // \\?\ paths are taken as they stand, so a separator is never doubled.
    while (!path.empty() && (path.back() == u'\\' || path.back() == u'/'))
        path.pop_back();
    path += u'\\';
    return std::make_unique<Folder::Native>(Folder::Native{std::move(path), handle});
}

}  // namespace

Folder::Folder(std::string_view path) : native_(OpenFolder(Verbatim(Utf16Name(path)), 0)) {}

Folder::Folder(const Folder& parent, std::string_view name)
    : native_(OpenFolder(SystemPath(&parent, name), FILE_FLAG_OPEN_REPARSE_POINT))
{
}

Folder::~Folder() { ::CloseHandle(native_->handle); }

void Folder::ReadEntries(Links links, const EntryVisitor& visit) const
{
    WIN32_FIND_DATAW found{};
    const std::u16string pattern = native_->path + u'*';
    const HANDLE search = ::FindFirstFileExW(Wide(pattern), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        // A drive's top folder lists not even "." when it is empty.
        if (const DWORD code = ::GetLastError(); code != ERROR_FILE_NOT_FOUND)
            ThrowCode(code, true);
        return;
    }
    struct Closer {
        HANDLE search;
        ~Closer() { ::FindClose(search); }
    } closer{search};
    do {
        const std::string name = Narrow(found.cFileName, std::wcslen(found.cFileName));
        if (name == "." || name == "..")
            continue;
        EntryType type;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            const FileKind kind = links == Links::Followed ? KindOf(this, name) : FileKind::Other;
            type = kind == FileKind::Regular  ? EntryType::File
                   : kind == FileKind::Folder ? EntryType::Folder
                                              : EntryType::Other;
        } else {
            type = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryType::Folder : EntryType::File;
        }
        visit(name, type);
    } while (::FindNextFileW(search, &found));
    if (const DWORD code = ::GetLastError(); code != ERROR_NO_MORE_FILES)
        ThrowCode(code, true);
}

FileKind KindOf(const Folder* folder, std::string_view name)
{
    std::u16string path;
    try {
        path = SystemPath(folder, name);
    } catch (const IOError&) {
        return FileKind::Other;
    }
    // Opened for no access at all: enough to look at, and it takes no device.
    const HANDLE handle =
        ::CreateFileW(Wide(path), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return FileKind::Other;
    Looked looked;
    const bool seen = LookAt(handle, looked);
    ::CloseHandle(handle);
    return seen ? looked.kind : FileKind::Other;
}

bool NamesStandardInput(std::string_view path)
{
    const std::optional<FileIdentity> input = StandardInputIdentity();
    if (!input)
        return false;
    std::u16string system;
    try {
        system = SystemPath(nullptr, path);
    } catch (const IOError&) {
        return false;
    }
    const HANDLE handle =
        ::CreateFileW(Wide(system), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    Looked looked;
    const bool same = LookAt(handle, looked) && looked.kind == FileKind::Regular && looked.identity == *input;
    ::CloseHandle(handle);
    return same;
}

void RequireEntry(const std::string& path)
{
    if (::GetFileAttributesW(Wide(SystemPath(nullptr, path))) == INVALID_FILE_ATTRIBUTES) {
        // A device is an entry, though it has no attributes.
        if (KindOf(path) != FileKind::Other)
            return;
        ThrowLastError();
    }
}

namespace {

std::string ModuleFileOf(HMODULE module)
{
    std::u16string path(MAX_PATH, u'\0');
    for (;;) {
        const DWORD size =
            ::GetModuleFileNameW(module, reinterpret_cast<wchar_t*>(path.data()), static_cast<DWORD>(path.size()));
        if (size == 0)
            return {};
        if (size < path.size()) {
            path.resize(size);
            return Utf16ToUtf8(path);
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

std::string ExecutablePath() { return ModuleFileOf(nullptr); }

std::string ModuleFile(const void* inside)
{
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<const wchar_t*>(inside), &module))
        return {};
    return ModuleFileOf(module);
}

std::string EnvironmentValue(const char* name)
{
    const std::optional<std::u16string> wide = Utf8ToUtf16(name);
    if (!wide)
        return {};
    const wchar_t* value = ::_wgetenv(Wide(*wide));
    return value == nullptr ? std::string() : Narrow(value, std::wcslen(value));
}

}  // namespace kelvane
