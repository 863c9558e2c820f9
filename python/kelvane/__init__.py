"""Names a file's type from its content, as kelvane-cli does.

A file's first four significant bytes (bytes other than 0 and the blank) make
a twelve-digit code, looked up in a signature base, a Types.dat file; the first
entry that agrees names the type. This module stands on libkelvane.so.1
(libkelvane(3)) through ctypes, so it needs no compiler.

    >>> import kelvane
    >>> kelvane.from_file("/usr/share/pixmaps/debian-logo.png")
    'Изображение PNG или анимация APNG (.png, .apng; image/png)'
    >>> kelvane.from_buffer(b"\\x89PNG\\r\\n\\x1a\\n", mime=True)
    'image/png'
    >>> base = kelvane.Base("Types.dat")
    >>> with open("upload", "rb") as f:
    ...     result = base.identify(f)
    >>> result.code, result.description, result.mime, result.extensions, result.line
    >>> for result in base.identify_many(paths):  # in order, on many threads
    ...     print(result)

from_file and from_buffer use the base kelvane-cli reads when given none,
opened once: $KELVANE_BASE, ~/.config/kelvane/Types.dat, /etc/kelvane/Types.dat,
the base installed with the library. Paths are str, bytes or os.PathLike; names
that are not UTF-8 are bytes, or str as os.fsdecode gives them. Failures raise
kelvane.Error, an OSError whose errno is the system's error number (0 where
there is none) and whose strerror is the text kelvane-cli prints ("File not
found"); where Python has an OSError of its own for the error number, the
error is that one too (FileNotFoundError, IsADirectoryError, PermissionError,
...). A Base may be used by many threads at once; the library lets go of the
GIL while it reads, and closing a base waits for the calls still using it.

The library is found by the system's loader as libkelvane.so.1 (on Windows
libkelvane-1.dll), or at the path in $KELVANE_LIBRARY. On Windows a descriptor
is handed to the library as its HANDLE, since Python's C runtime is not the
library's.
"""

import collections
import concurrent.futures
import ctypes
import dataclasses
import enum
import errno
import io
import itertools
import mmap
import os
import select
import socket
import tempfile
import threading
from typing import Any, BinaryIO, Callable, Dict, Iterable, Iterator, List, Optional, Tuple, Type, Union

from . import _ffi

__all__ = ["Base", "Entry", "Error", "Finding", "Kind", "Result", "check_base", "from_buffer", "from_file",
           "version", "OCTET_STREAM", "UNKNOWN_FORMAT"]

UNKNOWN_FORMAT = "Неизвестный формат"
OCTET_STREAM = "application/octet-stream"

#: A path, as the module takes one.
StrPath = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
#: Bytes in memory, as the module takes them.
Buffer = Union[bytes, bytearray, memoryview, mmap.mmap]

_INVALID_FILENAME = "Invalid filename"  # kelvane-cli's text for a name no file can have
# Paths handed to one many-paths call of the library: enough that the threads
# are busy for milliseconds, few enough that memory stays small.
_PATHS_AT_ONCE = 8192
# Distinct results kept for reuse, beyond which the store starts again.
_RESULTS_KEPT = 1 << 16


def version() -> str:
    """The library's version, "1.1.0.0"."""
    return str(_ffi.lib.kelvane_version().decode())


class Kind(enum.IntEnum):
    """What a path or a descriptor named (Result.kind)."""
    NONE = 0  # bytes in memory, or a stream read through its object
    REGULAR = 1
    FOLDER = 2
    FIFO = 3  # a FIFO or a pipe
    CHARACTER_DEVICE = 4
    BLOCK_DEVICE = 5
    SOCKET = 6
    OTHER = 7


class Error(OSError):
    """A failure of the library: errno is the system's error number behind it
    (0 where there is none), strerror the text kelvane-cli prints for it
    ("File not found", "Is a folder", "Базы не найдены"), filename the path
    where there is one, status the library's code (libkelvane(3)). Raised as
    the subclass that is also Python's own OSError for the error number
    (FileNotFoundError for ENOENT, ...) where there is one."""

    status: int

    def __init__(self, status: int, error_number: int, message: str, filename: Any = None) -> None:
        if filename is None:
            super().__init__(error_number, message)
        else:
            super().__init__(error_number, message, filename)
        self.status = status

    def __reduce__(self) -> Tuple[Any, ...]:
        # The arguments of __init__, not OSError's: what multiprocessing and
        # pickle rebuild is then the same error, of the same class (those
        # made for Python's own errors are made again by _error).
        args = (self.status, self.errno, self.strerror, self.filename)
        cls = type(self)
        return (_error if cls in _error_classes.values() else cls), args, self.__dict__


_error_classes: Dict[Type[OSError], Type[Error]] = {}
_error_classes_lock = threading.Lock()


def _error(status: int, error_number: int, message: str, filename: Any = None) -> Error:
    """The Error for a failure, of the class that is also Python's own OSError
    for error_number."""
    builtin = type(OSError(error_number, message)) if error_number else OSError
    cls: Type[Error] = Error
    if builtin is not OSError:
        with _error_classes_lock:
            found = _error_classes.get(builtin)
            if found is None:
                found = _error_classes[builtin] = type(
                    builtin.__name__, (Error, builtin),
                    {"__module__": __name__, "__doc__": f"kelvane.Error that is a {builtin.__name__}."})
        cls = found
    return cls(status, error_number, message, filename)


def _failure(report: Union[_ffi.ErrorStruct, _ffi.ResultStruct], filename: Any = None) -> Error:
    return _error(report.status, report.error_number, report.message.decode("utf-8", "replace"), filename)


def _text(data: bytes) -> str:
    """Bytes of a base as text, by the programs' rule: UTF-8 where they are,
    else Windows-1251 (whose one empty place, 0x98, becomes U+FFFD)."""
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("cp1251", "replace")


@dataclasses.dataclass(frozen=True)
class Entry:
    """One entry of a base: slot (1 on, the lookup order), line (in the base
    file), signature, description (str, decoded as the programs decode it;
    description_bytes as stored), mime (application/octet-stream where the
    description's tail names none) and extensions (without their dots)."""

    slot: int
    line: int
    signature: str
    description: str
    description_bytes: bytes
    mime: str
    extensions: Tuple[str, ...]


@dataclasses.dataclass(frozen=True)
class Result:
    """What naming one file gave: code (twelve digits), and of the entry that
    matched its description (None where none did; description_bytes as
    stored), mime (application/octet-stream where none names one),
    extensions, line in the base file and slot (None where none matched),
    and what kind of file was named. str() is the description, or
    UNKNOWN_FORMAT. Results are equal when all of that is."""

    code: str
    description: Optional[str]
    description_bytes: Optional[bytes]
    mime: str
    extensions: Tuple[str, ...]
    line: Optional[int]
    slot: Optional[int]
    kind: Kind = Kind.NONE

    @property
    def matched(self) -> bool:
        return self.slot is not None

    def __str__(self) -> str:
        return self.description if self.description is not None else UNKNOWN_FORMAT


@dataclasses.dataclass(frozen=True)
class Finding:
    """What a check of a base found: the line it is on (counted from 1 by the
    LFs) and what is wrong there, as kelvane-cli --check-base says it."""

    line: int
    message: str


def _path_bytes(path: StrPath) -> bytes:
    name = os.fsencode(path)
    if b"\0" in name:
        raise _error(_ffi.ERROR_IO, errno.EINVAL, _INVALID_FILENAME, path)
    return name


def _findings(call: Callable[[Any, Any], int], filename: Any) -> List[Finding]:
    found: List[Finding] = []
    count, error = _ffi.check(call, lambda line, message: found.append(Finding(line, message.decode("utf-8"))))
    if count < 0:
        raise _failure(error, filename)
    return found


def check_base(source: Union[StrPath, Buffer]) -> List[Finding]:
    """Checks a base as kelvane-cli --check-base does: source is the path of a
    base file, or its bytes. Returns what the check found, in line order (an
    empty list for a clean base); raises Error when the base can't be read."""
    if isinstance(source, (str, os.PathLike)):
        name = _path_bytes(source)
        return _findings(lambda report, error: int(_ffi.lib.kelvane_check_base(name, report, None, error)), source)
    data = bytes(source)
    return _findings(
        lambda report, error: int(_ffi.lib.kelvane_check_base_memory(data, len(data), report, None, error)), None)


def _memory_reader(view: memoryview) -> Callable[[memoryview], Optional[int]]:
    """Reads view as a stream, each chunk copied straight into the library's
    buffer: so only as much of it is read as the head needs."""
    at = 0

    def read_into(target: memoryview) -> int:
        nonlocal at
        n = min(len(target), len(view) - at)
        target[:n] = view[at:at + n]
        at += n
        return n

    return read_into


def _object_reader(f: Any) -> Callable[[memoryview], Optional[int]]:
    """Reads a binary file object through itself: into the library's buffer
    where it can, else a chunk at a time. None: a non-blocking stream with
    nothing in it yet."""
    readinto: Optional[Callable[[memoryview], Optional[int]]] = getattr(f, "readinto", None)
    if readinto is not None:
        return readinto

    def read_into(target: memoryview) -> Optional[int]:
        chunk = f.read(len(target))
        if chunk is None:
            return None
        if len(chunk) > len(target):
            raise ValueError("kelvane: read() gave more bytes than asked for")
        target[:len(chunk)] = chunk
        return len(chunk)

    return read_into


class Base:
    """A signature base, read once: from path (str, bytes or os.PathLike), or
    from data (the bytes of a Types.dat file), or with neither, the base
    kelvane-cli reads when given none ($KELVANE_BASE,
    ~/.config/kelvane/Types.dat, /etc/kelvane/Types.dat, the one installed
    with the library). len() is the number of entries, iterating gives them
    in order, and path is the file read (None for data). Raises Error when
    it can't be read.

    A base may be used by many threads at once. close() (or leaving a with
    block) waits for the calls still using the base; later calls raise
    ValueError("the base is closed")."""

    path: Optional[str]

    def __init__(self, path: Optional[StrPath] = None, *, data: Optional[Buffer] = None) -> None:
        if path is not None and data is not None:
            raise TypeError("kelvane.Base: a path or data, not both")
        error = _ffi.new_error()
        self._data: Optional[bytes] = None
        if data is not None:
            self._data = bytes(data)
            handle = _ffi.lib.kelvane_base_open_memory(self._data, len(self._data), ctypes.byref(error))
        elif path is None:
            handle = _ffi.lib.kelvane_base_open_default(ctypes.byref(error))
        else:
            handle = _ffi.lib.kelvane_base_open(_path_bytes(path), ctypes.byref(error))
        if not handle:
            raise _failure(error, path)
        self._handle = _ffi.Handle(handle)
        found = _ffi.lib.kelvane_base_path(handle)
        self.path = None if found is None else os.fsdecode(found)
        self._count: int = _ffi.lib.kelvane_base_count(handle)
        # What a result shows of each entry, made when a result first needs it;
        # and the results made, by code, slot and kind, which are the same
        # value each time they come again.
        self._entries: List[Optional[Entry]] = [None] * (self._count + 1)
        self._made: Dict[Tuple[bytes, int, int], Result] = {}
        # The same by the fields of a result's bytes (status, code, slot,
        # kind), for many paths at once.
        self._made_records: Dict[Tuple[Any, ...], Result] = {}
        self._structs = threading.local()

    @classmethod
    def from_bytes(cls, data: Buffer) -> "Base":
        """A base read from the bytes of a Types.dat file: Base(data=data)."""
        return cls(data=data)

    def close(self) -> None:
        """Frees the base, once the calls still using it are done."""
        handle = getattr(self, "_handle", None)
        if handle is not None:
            handle.close()

    def __del__(self) -> None:
        self.close()

    def __enter__(self) -> "Base":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __len__(self) -> int:
        return self._count

    def __iter__(self) -> Iterator[Entry]:
        return (self.entry(slot) for slot in range(1, self._count + 1))

    def __repr__(self) -> str:
        where = "memory" if self.path is None else repr(self.path)
        return f"<kelvane.Base {where}, {self._count} entries>"

    def entry(self, slot: int) -> Entry:
        """The entry in slot, 1 to len(self)."""
        cached = self._entries[slot] if 0 < slot <= self._count else None
        if cached is not None:
            return cached
        handle = self._handle.enter()
        try:
            return self._entry(handle, slot)
        finally:
            self._handle.leave()

    def _entry(self, handle: int, slot: int) -> Entry:
        """The entry in slot, by a caller that holds the handle."""
        cached = self._entries[slot] if 0 < slot <= self._count else None
        if cached is not None:
            return cached
        raw = _ffi.EntryStruct(ctypes.sizeof(_ffi.EntryStruct))
        if _ffi.lib.kelvane_base_entry(handle, slot, ctypes.byref(raw)) != _ffi.OK:
            raise IndexError(f"no entry in slot {slot} of a base of {self._count}")
        entry = self._entries[slot] = Entry(
            raw.slot, raw.line, _text(raw.signature),
            _ffi.text(raw.description_utf8, raw.description_utf8_size).decode("utf-8"),
            _ffi.text(raw.description, raw.description_size), raw.mime.decode(),
            tuple(raw.extensions[i].decode("utf-8") for i in range(raw.extension_count)))
        return entry

    def check(self) -> List[Finding]:
        """What a check of the base's file finds, as check_base: the file at
        path read again, or the data the base was read from."""
        return check_base(self._data if self._data is not None else self.path or b"")

    def _result(self, handle: int, code: bytes, slot: int, kind: int) -> Result:
        """The result of a naming, by a caller that holds the handle."""
        key = (code, slot, kind)
        made = self._made.get(key)
        if made is None:
            if len(self._made) >= _RESULTS_KEPT:
                self._made.clear()
            if slot:
                e = self._entry(handle, slot)
                made = Result(code.decode(), e.description, e.description_bytes, e.mime, e.extensions, e.line,
                              e.slot, Kind(kind))
            else:
                made = Result(code.decode(), None, None, OCTET_STREAM, (), None, None, Kind(kind))
            self._made[key] = made
        return made

    def _call(self, function: Callable[..., int], *args: Any, filename: Any = None) -> Result:
        # This thread's result, with the reference the calls take made once.
        kept = getattr(self._structs, "kept", None)
        if kept is None:
            result = _ffi.new_result()
            kept = self._structs.kept = (result, ctypes.byref(result))
        result, reference = kept
        handle = self._handle.enter()
        try:
            if function(handle, *args, reference) != _ffi.OK:
                raise _failure(result, filename)
            return self._result(handle, result.code, result.slot, result.kind)
        finally:
            self._handle.leave()

    def identify(self, target: Union[StrPath, Buffer, BinaryIO, socket.socket]) -> Result:
        """Names bytes in memory (bytes, bytearray, memoryview, mmap or any
        other buffer: identify_buffer), a path (str or os.PathLike:
        identify_path), a socket (identify_fd) or a binary file object
        (identify_file). bytes are always data to be named, never a path: a
        path held in bytes goes to identify_path."""
        if isinstance(target, (bytes, bytearray, memoryview, mmap.mmap)):
            return self.identify_buffer(target)
        if isinstance(target, (str, os.PathLike)):
            return self.identify_path(target)
        if isinstance(target, socket.socket):
            return self.identify_fd(target.fileno())
        if hasattr(target, "read") or hasattr(target, "fileno"):
            return self.identify_file(target)
        try:
            view = memoryview(target)  # type: ignore[arg-type]
        except TypeError:
            raise TypeError(f"kelvane: a path, bytes, a socket or a file object, not {type(target).__name__}")
        return self.identify_buffer(view)

    def identify_path(self, path: StrPath) -> Result:
        """Names the file at path as kelvane-cli names a FILE: a FIFO or a pipe
        is read as a stream to its end; a device or a socket is an Error ("Is
        a character device")."""
        return self._call(_ffi.lib.kelvane_identify_path, _path_bytes(path), filename=path)

    def identify_many(self, paths: Iterable[StrPath], threads: Optional[int] = None) -> Iterator[Union[Result, Error]]:
        """Names many paths, each as identify_path does, on up to threads
        threads (None: one for each processor): an iterator that gives, in
        the order of paths, the Result of each, or for a path that failed the
        Error that identify_path would raise (given, not raised). Runs of
        paths are named while the ones before them are handed out, with the
        GIL let go, so this is much faster than a loop of identify_path."""
        if threads is not None and threads < 1:
            raise ValueError("kelvane: threads must be at least 1")
        wanted = 0 if threads is None else threads
        given = iter(paths)
        runs: Iterator[List[StrPath]] = iter(lambda: list(itertools.islice(given, _PATHS_AT_ONCE)), [])

        def name(pointers: "ctypes.Array[ctypes.c_char_p]", results: "ctypes.Array[_ffi.ResultStruct]") -> None:
            handle = self._handle.enter()
            try:
                _ffi.lib.kelvane_identify_paths(handle, pointers, len(results), wanted, results)
            finally:
                self._handle.leave()

        def submit(run: List[StrPath]) -> Tuple[List[StrPath], Any, "ctypes.Array[_ffi.ResultStruct]", List[int],
                                                "concurrent.futures.Future[None]"]:
            encoded = [path if type(path) is bytes else os.fsencode(path) for path in run]
            # A name with a NUL would name another file: none is asked for.
            refused = [i for i, name in enumerate(encoded) if b"\0" in name] if b"\0" in b"".join(encoded) else []
            names, pointers = _ffi.path_array(encoded, refused)
            results = _ffi.result_array(len(run))
            return run, names, results, refused, pool.submit(name, pointers, results)

        # One worker names the runs in turn with the GIL let go, so no more
        # than threads threads read at once, while this thread lays out the
        # run after the next and makes the results of the one named.
        with concurrent.futures.ThreadPoolExecutor(1, thread_name_prefix="kelvane") as pool:
            pending = collections.deque(submit(run) for run in itertools.islice(runs, 2))
            while pending:
                run, _names, results, refused, named = pending.popleft()
                named.result()
                following = next(runs, None)
                if following is not None:
                    pending.append(submit(following))
                yield from self._results(run, results, refused)

    def _results(self, run: List[StrPath], results: "ctypes.Array[_ffi.ResultStruct]",
                 refused: List[int]) -> List[Union[Result, Error]]:
        """What the library's results of run are in Python: for each record of
        status, code, slot and kind seen before, the Result made then, so a
        run of files named before takes a dict look-up each."""
        made = self._made_records
        named: List[Any] = list(map(made.get, _ffi.RECORD.iter_unpack(results)))
        if None not in named:
            return named
        for i in refused:
            named[i] = _error(_ffi.ERROR_IO, errno.EINVAL, _INVALID_FILENAME, run[i])
        handle = self._handle.enter()
        try:
            for i, result in enumerate(named):
                if result is not None:
                    continue
                record = _ffi.RECORD.unpack_from(results, i * _ffi.RECORD.size)
                if record[0] == _ffi.OK:
                    if len(made) >= _RESULTS_KEPT:
                        made.clear()
                    named[i] = made[record] = self._result(handle, record[1].rstrip(b"\0"), record[2], record[3])
                else:
                    err, message = _ffi.FAILURE.unpack_from(results, i * _ffi.RECORD.size)
                    named[i] = _error(record[0], err, message.split(b"\0", 1)[0].decode("utf-8", "replace"), run[i])
        finally:
            self._handle.leave()
        return named

    def identify_buffer(self, data: Buffer) -> Result:
        """Names bytes as a file holding them would be named. A read-only
        buffer other than bytes (a read-only mmap) is read in place, no
        further than its head."""
        if isinstance(data, bytes):
            return self._call(_ffi.lib.kelvane_identify_buffer, data, len(data))
        view = memoryview(data).cast("B")
        if not view:
            return self._call(_ffi.lib.kelvane_identify_buffer, None, 0)
        if view.readonly:
            return self._identify_stream(_memory_reader(view))
        return self._call(_ffi.lib.kelvane_identify_buffer, (ctypes.c_char * len(view)).from_buffer(view), len(view))

    def identify_fd(self, fd: int) -> Result:
        """Names what an open descriptor holds from where it stands, leaving
        it open: a regular file is read without moving its offset, a pipe or
        socket is read up to its fourth significant byte or its end."""
        if _ffi.WINDOWS:
            import msvcrt  # Windows' own module

            return self._call(_ffi.lib.kelvane_identify_handle, msvcrt.get_osfhandle(fd))
        return self._call(_ffi.lib.kelvane_identify_fd, fd)

    def identify_file(self, f: Union[BinaryIO, socket.socket]) -> Result:
        """Names what a binary file object holds from where it stands. One
        that can seek and has a descriptor is read through the descriptor
        from the object's position, which is left as it was; any other (a
        pipe, io.BytesIO, a SpooledTemporaryFile still in memory) is read
        through the object up to its fourth significant byte or its end,
        keeping only what the head needs, and put back where it stood when it
        can seek. A socket is read through its descriptor."""
        if isinstance(f, io.TextIOBase):
            raise TypeError("kelvane: a file object opened in binary mode, not a text one")
        if isinstance(f, socket.socket):
            return self.identify_fd(f.fileno())
        seekable = bool(getattr(f, "seekable", lambda: False)())
        # A spooled file in memory would be written to disk by fileno().
        in_memory = isinstance(f, tempfile.SpooledTemporaryFile) and not getattr(f, "_rolled", True)
        fd: Optional[int] = None
        if seekable and not in_memory:
            try:
                fd = f.fileno()
            except (AttributeError, OSError, io.UnsupportedOperation):
                fd = None
        if fd is not None:
            # The object's position, which its buffer keeps apart from the
            # descriptor's; the descriptor's is put back for the buffer.
            here, raw = f.tell(), os.lseek(fd, 0, os.SEEK_CUR)
            if here == raw:
                return self.identify_fd(fd)
            os.lseek(fd, here, os.SEEK_SET)
            try:
                return self.identify_fd(fd)
            finally:
                os.lseek(fd, raw, os.SEEK_SET)
        at = f.tell() if seekable else None
        try:
            return self._identify_stream(_object_reader(f), f)
        finally:
            if at is not None:
                f.seek(at)

    def _identify_stream(self, read_into: Callable[[memoryview], Optional[int]], stream: Any = None) -> Result:
        """Names what read_into gives, through the library's reading of a
        stream, which keeps only the head's bytes; what read_into raises is
        raised again."""
        raised: List[BaseException] = []

        def fill(_user: Optional[int], buffer: int, size: int, error_number: Any) -> int:
            target = memoryview((ctypes.c_char * size).from_address(buffer)).cast("B")
            try:
                while True:
                    got = read_into(target)
                    if got is not None:
                        return got
                    select.select([stream], [], [])  # a non-blocking stream with nothing in it yet
            except BaseException as e:  # KeyboardInterrupt too: raised again below
                raised.append(e)
                error_number[0] = e.errno if isinstance(e, OSError) and e.errno else errno.EIO
                return -1

        try:
            return self._call(_ffi.lib.kelvane_identify_read, _ffi.READ_FN(fill), None)
        except Error:
            if raised:
                raise raised[0] from None
            raise


_default: Optional[Base] = None
_default_lock = threading.Lock()


def _default_base() -> Base:
    global _default
    if _default is None:
        with _default_lock:
            if _default is None:
                _default = Base()
    return _default


def from_file(path: StrPath, mime: bool = False) -> str:
    """The description of the file at path (UNKNOWN_FORMAT where no entry
    matches), or with mime=True its MIME type, by the default base."""
    result = _default_base().identify_path(path)
    return result.mime if mime else str(result)


def from_buffer(data: Buffer, mime: bool = False) -> str:
    """The description of bytes (UNKNOWN_FORMAT where no entry matches), or
    with mime=True their MIME type, by the default base."""
    result = _default_base().identify_buffer(data)
    return result.mime if mime else str(result)
