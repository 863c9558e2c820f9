"""The ctypes side of the module: libkelvane.so.1 loaded, its structs and
calls declared as kelvane.h gives them, and a handle that a close waits on.
Nothing here is the module's public API; __init__ builds that on top.

The library is found by the system's loader as libkelvane.so.1 (on Windows
libkelvane-1.dll), or at the path in $KELVANE_LIBRARY. Every call lets go of the GIL while the library works.
"""

import array
import ctypes
import itertools
import operator
import os
import struct
import threading
from typing import Any, Callable, List, Optional, Tuple

OK = 0
ERROR_IO = 1
ERROR_ARGUMENT = 3
MESSAGE_SIZE = 128


class ErrorStruct(ctypes.Structure):
    _fields_ = [
        ("struct_size", ctypes.c_size_t),
        ("status", ctypes.c_int),
        ("error_number", ctypes.c_int),
        ("message", ctypes.c_char * MESSAGE_SIZE),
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


class EntryStruct(ctypes.Structure):
    _fields_ = [("struct_size", ctypes.c_size_t)] + _ENTRY_FIELDS


class ResultStruct(ctypes.Structure):
    _fields_ = [
        ("struct_size", ctypes.c_size_t),
        ("status", ctypes.c_int),
        ("error_number", ctypes.c_int),
        ("message", ctypes.c_char * MESSAGE_SIZE),
        ("code", ctypes.c_char * 16),
        ("matched", ctypes.c_int),
    ] + _ENTRY_FIELDS + [("kind", ctypes.c_int)]


def _record_format(wanted: List[str]) -> str:
    """A struct format that reads, from the bytes of one result, the fields
    wanted, in the order of the struct, and passes over the rest."""
    codes = {"status": "i", "error_number": "i", "message": f"{MESSAGE_SIZE}s", "code": "16s", "slot": "i",
             "kind": "i"}
    out, at = "=", 0
    for name in wanted:
        field = getattr(ResultStruct, name)
        out += f"{field.offset - at}x{codes[name]}"
        at = field.offset + field.size
    return out + f"{ctypes.sizeof(ResultStruct) - at}x"


# One result of an array, as its bytes read: (status, code, slot, kind); and
# a failure's (error_number, message).
RECORD = struct.Struct(_record_format(["status", "code", "slot", "kind"]))
FAILURE = struct.Struct(_record_format(["error_number", "message"]))
# The bytes of a result with its struct_size set and every other field clear.
_EMPTY_RESULT = bytes(ResultStruct(ctypes.sizeof(ResultStruct)))

FINDING_FN = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_size_t)
READ_FN = ctypes.CFUNCTYPE(ctypes.c_ssize_t, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t,
                           ctypes.POINTER(ctypes.c_int))


WINDOWS = os.name == "nt"


def _load() -> Any:
    lib = ctypes.CDLL(os.environ.get("KELVANE_LIBRARY") or ("libkelvane-1.dll" if WINDOWS else "libkelvane.so.1"))
    handle = ctypes.c_void_p
    error = ctypes.POINTER(ErrorStruct)
    result = ctypes.POINTER(ResultStruct)
    for name, restype, argtypes in [
        ("kelvane_version", ctypes.c_char_p, []),
        ("kelvane_base_open", handle, [ctypes.c_char_p, error]),
        ("kelvane_base_open_default", handle, [error]),
        ("kelvane_base_open_memory", handle, [ctypes.c_void_p, ctypes.c_size_t, error]),
        ("kelvane_base_free", None, [handle]),
        ("kelvane_base_path", ctypes.c_char_p, [handle]),
        ("kelvane_base_count", ctypes.c_int, [handle]),
        ("kelvane_base_entry", ctypes.c_int, [handle, ctypes.c_int, ctypes.POINTER(EntryStruct)]),
        ("kelvane_identify_path", ctypes.c_int, [handle, ctypes.c_char_p, result]),
        ("kelvane_identify_fd", ctypes.c_int, [handle, ctypes.c_int, result]),
        ("kelvane_identify_buffer", ctypes.c_int, [handle, ctypes.c_void_p, ctypes.c_size_t, result]),
        ("kelvane_identify_read", ctypes.c_int, [handle, READ_FN, ctypes.c_void_p, result]),
        ("kelvane_identify_paths", ctypes.c_int,
         [handle, ctypes.POINTER(ctypes.c_char_p), ctypes.c_size_t, ctypes.c_uint, ctypes.c_void_p]),
        ("kelvane_check_base", ctypes.c_int, [ctypes.c_char_p, FINDING_FN, ctypes.c_void_p, error]),
        ("kelvane_check_base_memory", ctypes.c_int,
         [ctypes.c_void_p, ctypes.c_size_t, FINDING_FN, ctypes.c_void_p, error]),
    ] + ([("kelvane_identify_handle", ctypes.c_int, [handle, ctypes.c_void_p, result])] if WINDOWS else []):
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
    return lib


lib: Any = _load()


def new_error() -> ErrorStruct:
    return ErrorStruct(ctypes.sizeof(ErrorStruct))


def new_result() -> ResultStruct:
    return ResultStruct(ctypes.sizeof(ResultStruct))


def result_array(count: int) -> "ctypes.Array[ResultStruct]":
    """count results, each with its struct_size set."""
    return (ResultStruct * count).from_buffer_copy(_EMPTY_RESULT * count)


# array's type code for an address.
_ADDRESS = "Q" if ctypes.sizeof(ctypes.c_void_p) == 8 else "I"


def path_array(names: List[bytes], refused: List[int]) -> Tuple[Any, "ctypes.Array[ctypes.c_char_p]"]:
    """names as the library takes them: their bytes, each ended by a NUL, in
    one buffer (the first value, which must be kept while the second is
    used), and the array of where each starts, NULL for the indices in
    refused. Both are made in C loops: an array of c_char_p set from names
    keeps an object for each, three times as slow."""
    joined = ctypes.create_string_buffer(b"\0".join(names))
    starts = array.array(_ADDRESS, itertools.accumulate(map(operator.add, map(len, names), itertools.repeat(1)),
                                                         initial=ctypes.addressof(joined)))
    for i in refused:
        starts[i] = 0
    return joined, (ctypes.c_char_p * len(names)).from_buffer(starts)


def text(pointer: Optional[int], size: int) -> bytes:
    return ctypes.string_at(pointer, size) if pointer else b""


def check(call: Callable[[Any, Any], int], report: Callable[[int, bytes], None]) -> tuple[int, ErrorStruct]:
    """Runs a base check, call(finding function, error); each finding goes to
    report(line, message bytes). Returns the count (-1: failed) and the error."""
    def found(_user: Optional[int], line: int, message: Optional[int], size: int) -> None:
        report(line, text(message, size))

    error = new_error()
    return call(FINDING_FN(found), ctypes.byref(error)), error


class Handle:
    """A base's handle that is freed only once no call uses it: each call
    holds it from enter() to leave(), and close() waits for the calls in
    flight to leave, while new ones are refused with ValueError. A plain lock
    around the count, taken twice a call, costs less than a condition's."""

    __slots__ = ("_handle", "_calls", "_closed", "_lock", "_idle")

    def __init__(self, handle: int) -> None:
        self._handle = handle
        self._calls = 0
        self._closed = False
        self._lock = threading.Lock()
        self._idle = threading.Event()

    def enter(self) -> int:
        with self._lock:
            if self._closed:
                raise ValueError("the base is closed")
            self._calls += 1
        return self._handle

    def leave(self) -> None:
        with self._lock:
            self._calls -= 1
            if self._closed and self._calls == 0:
                self._idle.set()

    def close(self) -> None:
        with self._lock:
            if self._closed:
                return
            self._closed = True
            busy = self._calls > 0
        if busy:
            self._idle.wait()
        lib.kelvane_base_free(self._handle)
