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

from_file and from_buffer use the base kelvane-cli reads when given none,
opened once: $KELVANE_BASE, ~/.config/kelvane/Types.dat, /etc/kelvane/Types.dat,
the base installed with the library. Paths are str, bytes or os.PathLike; names
that are not UTF-8 are bytes, or str as os.fsdecode gives them. Failures raise
kelvane.Error, an OSError whose errno is the system's error number (0 where
there is none) and whose strerror is the text the programs print ("File not
found"). A Base may be used by many threads at once; the library lets go of the
GIL while it reads.

The library is found by the system's loader as libkelvane.so.1 (on Windows
libkelvane-1.dll), or at the path in $KELVANE_LIBRARY. On Windows a descriptor
is handed to the library as its HANDLE, since Python's C runtime is not the
library's.
"""

import ctypes
import errno
import io
import os
import select
import threading

__all__ = ["Base", "Entry", "Error", "Result", "from_buffer", "from_file", "version",
           "OCTET_STREAM", "UNKNOWN_FORMAT"]

UNKNOWN_FORMAT = "Неизвестный формат"
OCTET_STREAM = "application/octet-stream"

_OK = 0
_ERROR_IO = 1
_MESSAGE_SIZE = 128
_INVALID_FILENAME = "Invalid filename"  # the programs' text for a name no file can have


class _Error(ctypes.Structure):
    _fields_ = [
        ("struct_size", ctypes.c_size_t),
        ("status", ctypes.c_int),
        ("error_number", ctypes.c_int),
        ("message", ctypes.c_char * _MESSAGE_SIZE),
    ]


# What kelvane_entry and kelvane_result share from the slot on.
_ENTRY_FIELDS = [
    ("slot", ctypes.c_int),
    ("line", ctypes.c_int),
    ("signature", ctypes.c_char_p),
    ("description", ctypes.c_void_p),
    ("description_size", ctypes.c_size_t),
    ("description_utf8", ctypes.c_void_p),
    ("description_utf8_size", ctypes.c_size_t),
    ("mime", ctypes.c_char_p),
    ("extensions", ctypes.POINTER(ctypes.c_char_p)),
    ("extension_count", ctypes.c_size_t),
]


class _Entry(ctypes.Structure):
    _fields_ = [("struct_size", ctypes.c_size_t)] + _ENTRY_FIELDS


class _Result(ctypes.Structure):
    _fields_ = [
        ("struct_size", ctypes.c_size_t),
        ("status", ctypes.c_int),
        ("error_number", ctypes.c_int),
        ("message", ctypes.c_char * _MESSAGE_SIZE),
        ("code", ctypes.c_char * 16),
        ("matched", ctypes.c_int),
    ] + _ENTRY_FIELDS


_WINDOWS = os.name == "nt"
if _WINDOWS:
    import msvcrt


def _load():
    lib = ctypes.CDLL(os.environ.get("KELVANE_LIBRARY") or ("libkelvane-1.dll" if _WINDOWS else "libkelvane.so.1"))
    handle = ctypes.c_void_p
    for name, restype, argtypes in [
        ("kelvane_version", ctypes.c_char_p, []),
        ("kelvane_base_open", handle, [ctypes.c_char_p, ctypes.POINTER(_Error)]),
        ("kelvane_base_open_default", handle, [ctypes.POINTER(_Error)]),
        ("kelvane_base_open_memory", handle, [ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(_Error)]),
        ("kelvane_base_free", None, [handle]),
        ("kelvane_base_path", ctypes.c_char_p, [handle]),
        ("kelvane_base_count", ctypes.c_int, [handle]),
        ("kelvane_base_entry", ctypes.c_int, [handle, ctypes.c_int, ctypes.POINTER(_Entry)]),
        ("kelvane_identify_path", ctypes.c_int, [handle, ctypes.c_char_p, ctypes.POINTER(_Result)]),
        ("kelvane_identify_fd", ctypes.c_int, [handle, ctypes.c_int, ctypes.POINTER(_Result)]),
    ] + ([
        ("kelvane_identify_handle", ctypes.c_int, [handle, ctypes.c_void_p, ctypes.POINTER(_Result)]),
    ] if _WINDOWS else []) + [
        ("kelvane_identify_buffer", ctypes.c_int,
         [handle, ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(_Result)]),
    ]:
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
    return lib


_lib = _load()


def version():
    """The library's version, "1.0.0.0"."""
    return _lib.kelvane_version().decode()


class Error(OSError):
    """A failure of the library: errno is the system's error number behind it
    (0 where there is none), strerror the text the programs print for it
    ("File not found", "Is a folder", "Базы не найдены"), filename the path
    where there is one, status the library's code (libkelvane(3))."""

    def __init__(self, status, error_number, message, filename=None):
        if filename is None:
            super().__init__(error_number, message)
        else:
            super().__init__(error_number, message, filename)
        self.status = status


def _failure(report, filename=None):
    return Error(report.status, report.error_number, report.message.decode("utf-8", "replace"), filename)


def _text(data):
    """Bytes of a base as text, by the programs' rule: UTF-8 where they are,
    else Windows-1251 (whose one empty place, 0x98, becomes U+FFFD)."""
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("cp1251", "replace")


class Entry:
    """One entry of a base: slot (1 on, the lookup order), line (in the base
    file), signature, description (str, decoded as the programs decode it;
    description_bytes as stored), mime (application/octet-stream where the
    description's tail names none) and extensions (without their dots)."""

    __slots__ = ("slot", "line", "signature", "description", "description_bytes", "mime", "extensions")

    def __init__(self, raw):
        self.slot = raw.slot
        self.line = raw.line
        self.signature = _text(raw.signature)
        self.description_bytes = ctypes.string_at(raw.description, raw.description_size)
        self.description = ctypes.string_at(raw.description_utf8, raw.description_utf8_size).decode("utf-8")
        self.mime = raw.mime.decode()
        self.extensions = tuple(raw.extensions[i].decode("utf-8") for i in range(raw.extension_count))

    def __repr__(self):
        return f"<kelvane.Entry slot={self.slot} line={self.line} {self.description!r}>"


class Result:
    """What naming one file gave: code (twelve digits), and of the entry that
    matched its description (None where none did; description_bytes as
    stored), mime (application/octet-stream where none names one),
    extensions, line in the base file and slot (None where none matched).
    str() is the description, or UNKNOWN_FORMAT."""

    __slots__ = ("code", "description", "description_bytes", "mime", "extensions", "line", "slot")

    def __init__(self, code, entry):
        self.code = code
        if entry is None:
            self.description = self.description_bytes = self.line = self.slot = None
            self.mime = OCTET_STREAM
            self.extensions = ()
        else:
            self.description = entry.description
            self.description_bytes = entry.description_bytes
            self.mime = entry.mime
            self.extensions = entry.extensions
            self.line = entry.line
            self.slot = entry.slot

    @property
    def matched(self):
        return self.slot is not None

    def __str__(self):
        return self.description if self.description is not None else UNKNOWN_FORMAT

    def __repr__(self):
        return f"<kelvane.Result {self.code} {str(self)!r}>"


def _path_bytes(path):
    name = os.fsencode(path)
    if b"\0" in name:
        raise Error(_ERROR_IO, errno.EINVAL, _INVALID_FILENAME, path)
    return name


def _significant(chunk):
    return len(chunk) - chunk.count(0) - chunk.count(32)


def _read_head(stream):
    """What an object without a descriptor holds up to its fourth significant
    byte, read through it in growing chunks; the library names the bytes."""
    chunks = []
    significant = 0
    size = 4
    while significant < 4:
        chunk = stream.read(size)
        if chunk is None:  # a non-blocking stream with nothing in it yet
            select.select([stream], [], [])
            continue
        if not chunk:
            break
        chunks.append(chunk)
        significant += _significant(chunk)
        size = min(size * 16, 1 << 20)
    return b"".join(chunks)


class Base:
    """A signature base, read once: from path (str, bytes or os.PathLike), or,
    with no path, the base kelvane-cli reads when given none
    ($KELVANE_BASE, ~/.config/kelvane/Types.dat, /etc/kelvane/Types.dat, the
    one installed with the library). Base.from_bytes reads one from memory.
    len() is the number of entries, iterating gives them in order, and path
    is the file read (None for memory). Raises Error when it can't be read."""

    def __init__(self, path=None):
        error = _Error(ctypes.sizeof(_Error))
        if path is None:
            handle = _lib.kelvane_base_open_default(ctypes.byref(error))
        else:
            handle = _lib.kelvane_base_open(_path_bytes(path), ctypes.byref(error))
        self._adopt(handle, error, path)

    @classmethod
    def from_bytes(cls, data):
        """A base read from the bytes of a Types.dat file."""
        base = cls.__new__(cls)
        data = bytes(data)
        error = _Error(ctypes.sizeof(_Error))
        base._adopt(_lib.kelvane_base_open_memory(data, len(data), ctypes.byref(error)), error, None)
        return base

    def _adopt(self, handle, error, path):
        self._handle = None
        if not handle:
            raise _failure(error, path)
        self._handle = handle
        found = _lib.kelvane_base_path(handle)
        self.path = None if found is None else os.fsdecode(found)
        self._count = _lib.kelvane_base_count(handle)
        # What a result shows of each entry, made when a result first needs it.
        self._entries = [None] * (self._count + 1)
        self._results = threading.local()

    def close(self):
        """Frees the base; no other thread may be using it."""
        handle, self._handle = getattr(self, "_handle", None), None
        if handle:
            _lib.kelvane_base_free(handle)

    def __del__(self):
        self.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __len__(self):
        return self._count

    def __iter__(self):
        return (self.entry(slot) for slot in range(1, self._count + 1))

    def _live(self):
        if not self._handle:
            raise ValueError("the base is closed")
        return self._handle

    def entry(self, slot):
        """The entry in slot, 1 to len(self)."""
        cached = self._entries[slot] if 0 < slot <= self._count else None
        if cached is not None:
            return cached
        raw = _Entry(ctypes.sizeof(_Entry))
        if _lib.kelvane_base_entry(self._live(), slot, ctypes.byref(raw)) != _OK:
            raise IndexError(f"no entry in slot {slot} of a base of {self._count}")
        entry = self._entries[slot] = Entry(raw)
        return entry

    def _result(self):
        result = getattr(self._results, "result", None)
        if result is None:
            result = self._results.result = _Result(ctypes.sizeof(_Result))
        return result

    def _named(self, status, result, filename=None):
        if status != _OK:
            raise _failure(result, filename)
        return Result(result.code.decode(), self.entry(result.slot) if result.matched else None)

    def identify(self, target):
        """Names a path (str or os.PathLike), bytes (bytes, bytearray,
        memoryview) or a binary file object; see identify_path,
        identify_buffer and identify_file. A path given as bytes goes to
        identify_path."""
        if isinstance(target, (bytes, bytearray, memoryview)):
            return self.identify_buffer(target)
        if isinstance(target, (str, os.PathLike)):
            return self.identify_path(target)
        if hasattr(target, "read") or hasattr(target, "fileno"):
            return self.identify_file(target)
        raise TypeError(f"kelvane: a path, bytes or a file object, not {type(target).__name__}")

    def identify_path(self, path):
        """Names the file at path as kelvane-cli names a FILE."""
        result = self._result()
        return self._named(_lib.kelvane_identify_path(self._live(), _path_bytes(path), result), result, path)

    def identify_buffer(self, data):
        """Names bytes as a file holding them would be named."""
        result = self._result()
        if not isinstance(data, bytes):
            view = memoryview(data).cast("B")
            data = bytes(view) if view.readonly or not view else (ctypes.c_char * len(view)).from_buffer(view)
        return self._named(_lib.kelvane_identify_buffer(self._live(), data, len(data), result), result)

    def identify_fd(self, fd):
        """Names what an open descriptor holds from where it stands, leaving
        it open: a regular file is read without moving its offset, a pipe or
        socket is read up to its fourth significant byte or its end."""
        result = self._result()
        if _WINDOWS:
            status = _lib.kelvane_identify_handle(self._live(), msvcrt.get_osfhandle(fd), result)
        else:
            status = _lib.kelvane_identify_fd(self._live(), fd, result)
        return self._named(status, result)

    def identify_file(self, f):
        """Names what a binary file object holds from where it stands. One
        that can seek and has a descriptor is read through the descriptor
        from the object's position, which is left as it was; any other (a
        pipe, a socket, io.BytesIO) is read through the object up to its
        fourth significant byte or its end, and put back where it stood when
        it can seek."""
        if isinstance(f, io.TextIOBase):
            raise TypeError("kelvane: a file object opened in binary mode, not a text one")
        seekable = getattr(f, "seekable", lambda: False)()
        try:
            fd = f.fileno() if seekable else None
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
        here = f.tell() if seekable else None
        head = _read_head(f)
        if here is not None:
            f.seek(here)
        return self.identify_buffer(head)

    def __repr__(self):
        where = "memory" if self.path is None else repr(self.path)
        return f"<kelvane.Base {where}, {self._count} entries>"


_default = None
_default_lock = threading.Lock()


def _default_base():
    global _default
    if _default is None:
        with _default_lock:
            if _default is None:
                _default = Base()
    return _default


def from_file(path, mime=False):
    """The description of the file at path (UNKNOWN_FORMAT where no entry
    matches), or with mime=True its MIME type, by the default base."""
    result = _default_base().identify_path(path)
    return result.mime if mime else str(result)


def from_buffer(data, mime=False):
    """The description of bytes (UNKNOWN_FORMAT where no entry matches), or
    with mime=True their MIME type, by the default base."""
    result = _default_base().identify_buffer(data)
    return result.mime if mime else str(result)
