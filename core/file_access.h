// The one place where the program touches the file system: files opened for
// reading, folders read entry by entry, and the tests of what a path names.
// Everything above it works on a ByteSource, so the base loader and the head
// reader can be tested and fuzzed on bytes held in memory.
//
// The system's side is built for one platform: file_access_posix.cpp, or
// file_access_win32.cpp on Windows. Names are UTF-8 bytes on both; Windows
// takes them as UTF-16 (a lone surrogate of a Windows name is kept in the
// three bytes UTF-8 would give it, so that every name it lists can be opened
// again), paths too long for its plain form go to it as \\?\ paths, and its
// error codes are worded as the errno numbers of the same failures are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvane {

// The separators of a path's parts: '/', and on Windows also '\', which joins
// the parts a walk adds.
#ifdef _WIN32
inline constexpr std::string_view PathSeparators = "\\/";
inline constexpr char PathSeparator = '\\';
#else
inline constexpr std::string_view PathSeparators = "/";
inline constexpr char PathSeparator = '/';
#endif

// An open file as the system knows it, opaque above this layer: a descriptor,
// or a Windows HANDLE.
using FileHandle = std::intptr_t;
inline constexpr FileHandle NoFile = -1;

// The single error type that leaves the core. Its message is the text the user sees
// ("File not found", "I/O error 6", ...), without the closing full stop; Errno()
// is the system's error number behind it, or 0.
class IOError : public std::runtime_error {
public:
    // precise: static text, the failure in the system's own words, or empty.
    explicit IOError(const std::string& message, int err = 0, std::string_view precise = {})
        : std::runtime_error(message), errno_(err), precise_(precise)
    {
    }
    int Errno() const { return errno_; }
    // The failure as kelvane-cli words it: the message where it says what went
    // wrong, and the system's own words where it gives only a number ("I/O
    // error 5") or a near case (a link loop "File not found"). The desktop
    // program keeps the message.
    std::string_view Precise() const { return precise_.empty() ? std::string_view(what()) : precise_; }

private:
    int errno_;
    std::string_view precise_;
};

// Errno() is an errno number on every platform; Windows' error codes are
// mapped to the number of the same failure, so that the wording is the same.
// errno -> the program's own wording of a failure to open a file, a folder or a
// list. A name fault (EINVAL, ENAMETOOLONG) can only come from naming a file.
std::string ErrnoMessage(int err);
// The wording of a failure while reading what is open: no error number there
// speaks of the name, so each one but the shared ones is "I/O error N".
std::string ReadErrnoMessage(int err);
// ErrnoMessage as IOError::Precise words it.
std::string PreciseErrnoMessage(int err);
[[noreturn]] void ThrowErrno(int err);
[[noreturn]] void ThrowReadErrno(int err);
// A folder opened where a file is read: a stream of names, or a base.
[[noreturn]] void ThrowIsAFolder();
#ifdef _WIN32
// A failure that GetLastError gives, worded as ThrowErrno words its errno.
[[noreturn]] void ThrowWindowsError(unsigned long code);
#endif
// One read of up to n bytes from file, from offset where it is given (-1: from
// where file stands), retried when a signal cuts it short. A stream (waits) is
// waited for where its descriptor was left non-blocking by whoever handed it
// over. 0 only at the end of the data (a pipe whose writer has gone); IOError
// when the read fails. On Windows a read at an offset leaves the file's
// position where it stood.
std::size_t ReadSome(FileHandle file, char* buffer, std::size_t n, bool waits, std::int64_t offset = -1);

class ByteSource {
public:
    // Size() of a stream that is read to its end, however long it is.
    static constexpr std::uint64_t UnknownSize = std::numeric_limits<std::uint64_t>::max();

    virtual ~ByteSource() = default;
    // The size the source reports up front: 0 for a FIFO or device, which is so
    // read no further than it reports; UnknownSize for a stream asked for by name.
    virtual std::uint64_t Size() const = 0;
    // Up to n bytes; 0 only at the end of the data. Throws IOError.
    virtual std::size_t Read(char* buffer, std::size_t n) = 0;
    // Moves past a hole at the read position (a run that the file system keeps
    // as zeros without storing it, as in sparse files) and returns its length;
    // 0 where there is none or the source can't tell. Only zeros are passed.
    virtual std::uint64_t SkipHole() { return 0; }
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    std::size_t Read(char* buffer, std::size_t n) override;

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

class Folder;

// Which file an open file is, whatever name it was opened by: the device and
// the inode number (on Windows the volume's serial number and the file's
// index), equal for two names of one file.
struct FileIdentity {
    std::uint64_t device = 0, inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// What a name or an open file is, for the program to tell a file it reads from
// the kinds it reads otherwise or not at all.
enum class FileKind {
    Regular,
    Folder,
    Stream,  // a FIFO or a pipe
    CharacterDevice,
    BlockDevice,
    Socket,
    Other,  // anything else, or what can't be looked at
};

// A file opened for reading only. Opening never blocks and never takes a
// terminal, so FIFOs without a writer and devices are safe to open; a folder is
// refused ("File access denied", with Errno() EISDIR). Closed by the destructor
// on every path.
class InputFile final : public ByteSource {
public:
    explicit InputFile(std::string_view path);
    // The entry name of an open folder, found from the folder itself rather than
    // by a path, so depth is no limit.
    InputFile(const Folder& folder, std::string_view name);
    // Standard input, read to its end and waited for (the user asked for it): a
    // stream of unknown size, or a regular file from where it stands. Standard
    // input itself stays open. A folder there is refused, "Is a folder"; a
    // closed one (HoldClosedStandardDescriptors) fails with EBADF.
    static InputFile StandardInput();
    // A base named as a FIFO or a pipe: opening waits for a writer, and reading
    // goes on to the end of the stream.
    static InputFile Stream(std::string_view path);

    ~InputFile() override;
    InputFile(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    std::uint64_t Size() const override { return size_; }
    // Zeros for a stream opened by Stream(), which is never looked at.
    const FileIdentity& Identity() const { return identity_; }
    bool IsRegular() const { return kind_ == FileKind::Regular; }
    FileKind Kind() const { return kind_; }
    // From here on the file is read as standard input is: to the end of the
    // stream, whatever size it reports, and waited for. A FIFO opened by name
    // without a writer waits for one, as opening it for reading alone would.
    void ReadAsStream();
    // True when a read would now wait for data: a stream with nothing in it yet.
    bool WouldWait() const;
    std::size_t Read(char* buffer, std::size_t n) override;
    std::uint64_t SkipHole() override;

private:
    InputFile() = default;
    void Adopt(FileHandle file);

    FileHandle file_ = NoFile;
    std::uint64_t size_ = 0;
    FileIdentity identity_;
    FileKind kind_ = FileKind::Other;
    // Reads wait until there is data or the writer is gone.
    bool waits_ = false;
    // Standard input's position, which its other readers share: it is read
    // from where it stands and never moved about.
    bool shared_ = false;
};

// A standard descriptor closed when the program started would be the next one
// a file is opened on, and the file would then be read as standard input or
// written as output. Each closed one is held by /dev/null, read-only, so that
// writing to a closed stdout or stderr still fails as it did; and standard
// input so held stays closed to its readers: InputFile::StandardInput() fails
// with "Bad file descriptor", as reading descriptor 0 would have. Called first
// thing in a program's main, before any file is opened.
void HoldClosedStandardDescriptors();

// The file standard input is, where reading it under another name would meet
// the same data: a FIFO, a pipe, a socket or a regular file. None for a
// device (/dev/null, a terminal), which many programs share as their standard
// input, and for a closed one. Taken once, when first asked for.
std::optional<FileIdentity> StandardInputIdentity();
// Whether path, links followed, names the file standard input is: /dev/stdin,
// /dev/fd/0, /proc/self/fd/0, /dev//stdin, or any other name of that file.
// "-" is not looked at here: it is a name only the caller gives a meaning.
bool NamesStandardInput(std::string_view path);

// What a folder entry is, as a walk or a list needs to know it.
enum class EntryType {
    File,    // a regular file
    Folder,  // a folder
    Other,   // anything else: FIFO, socket, device, and by the link policy links
};

// How a link among a folder's entries counts: as what it leads to (a broken link
// is then Other), or as Other whatever it leads to.
enum class Links { Followed, Skipped };

using EntryVisitor = std::function<void(std::string_view name, EntryType type)>;

// A folder open for reading its entries and for opening them in turn. Closed by
// the destructor.
class Folder {
public:
    // Links on the way are followed. IOError when path is no folder or can't be
    // read.
    explicit Folder(std::string_view path);
    // The entry name of parent; a link in its place is refused ("File not
    // found", Errno() ELOOP), so a walk never leaves the tree it was given.
    Folder(const Folder& parent, std::string_view name);
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // Calls visit for every entry but "." and "..", in the order the file system
    // keeps them, with the name as raw bytes. The type comes from the entry
    // itself where the file system gives it, else from a further look. Once per
    // folder. IOError when reading fails, after the entries read so far.
    void ReadEntries(Links links, const EntryVisitor& visit) const;

    // The system's own state of the folder, platform by platform.
    struct Native;
    const Native& System() const { return *native_; }

private:
    std::unique_ptr<Native> native_;
};

#ifndef _WIN32
// The kind of a file by its st_mode.
FileKind KindOfMode(unsigned mode);
#endif
// What path names, links followed: Other where it names nothing (a broken
// link too) or can't be looked at.
FileKind KindOf(std::string_view path);
// What name names, in folder or, without one, as a path; links followed.
FileKind KindOf(const Folder* folder, std::string_view name);
// The kinds asked for most, by KindOf.
inline bool IsRegularFile(const std::string& path) { return KindOf(path) == FileKind::Regular; }
inline bool IsFolder(const std::string& path) { return KindOf(path) == FileKind::Folder; }

// ---- What a name is, as kelvane-cli and the library name files ----------
// One rule for both, and the texts they give the user; the desktop program
// keeps its own texts (the message of IOError).

// Where a file to be named comes from, which decides how it is read.
enum class Origin {
    Named,   // named by the user: a FILE, a name of a -f list, a path given to the library
    Walked,  // an entry met inside a -r walk, listed as a regular file
    Handed,  // standard input, or a descriptor handed over, read as it stands
};

// How a file is read to be named.
enum class Reading {
    Head,    // to its fourth significant byte, no further than the size it reports
    Stream,  // waited for, to its fourth significant byte, then to its end, so
             // that its writer is not cut off
    None,    // not at all: KindText says what it is
};

// A regular file, and what can't be told, is read to its head; named or
// handed, a FIFO or a pipe is read as a stream, and so is a socket handed
// over; a device handed over is read to its head, as it stands. A device or
// a socket named is not read, nor is anything but a regular file in a walk,
// where it took a file's place since its folder was read. A folder never
// gets here: opening one as a file fails (EISDIR).
Reading ReadingOf(FileKind kind, Origin origin);

// What a file that is not read is: "Is a FIFO", "Is a character device", "Is
// a block device", "Is a socket"; empty for the other kinds.
std::string_view KindText(FileKind kind);

// The text of a failure to open or read a name: "Is a folder" for a folder;
// for a socket, or a device without its driver or (/dev/tty) its terminal,
// which can't be opened at all, what it is; else the system's own words
// (IOError::Precise: "Too many levels of symbolic links", "Bad file
// descriptor", ...). Only then is name looked at again, in folder where one
// is given; an empty name (standard input, a descriptor) is not.
std::string_view FailureText(const IOError& error, const Folder* folder, std::string_view name);

// Opens a file named by the user for reading to its end, as a base or a list
// is read: a FIFO or a pipe waits for its writer and is read until the writer
// closes it. IOError when it can't be opened, "Is a folder" for a folder.
InputFile OpenToTheEnd(const std::string& path);

// IOError when path names nothing at all; a broken link is something.
void RequireEntry(const std::string& path);

// The running program's own file, links resolved; empty where the system can't
// tell.
std::string ExecutablePath();
// The file of the program or library whose code or data holds inside, links
// resolved, as the loader opened it; empty where the system can't tell.
std::string ModuleFile(const void* inside);
// The value of the environment variable name, as UTF-8 on Windows; empty when
// it is unset.
std::string EnvironmentValue(const char* name);

}  // namespace kelvane
