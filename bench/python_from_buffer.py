"""Python's cost per call of kelvane.from_buffer over 100,000 calls, beside
the parts it is made of: Base.identify_buffer (a Result made), the bare ctypes
call of kelvane_identify_buffer with a result kept, and an empty Python
function call. Each loop runs ROUNDS times; prints the medians per call in
seconds as one JSON object (bench/library).
    python3 bench/python_from_buffer.py BASE"""
import ctypes
import json
import os
import statistics
import sys
import time

os.environ["KELVANE_BASE"] = sys.argv[1]
import kelvane  # noqa: E402  (the default base is taken from the environment)
from kelvane import _ffi  # noqa: E402

CALLS = 100_000
ROUNDS = 7
HEAD = b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"


def per_call(loop):
    times = []
    for _ in range(ROUNDS):
        start = time.perf_counter()
        loop()
        times.append((time.perf_counter() - start) / CALLS)
    return statistics.median(times)


def from_buffer():
    for _ in range(CALLS):
        kelvane.from_buffer(HEAD)


base = kelvane._default_base()


def identify_buffer():
    for _ in range(CALLS):
        base.identify_buffer(HEAD)


result = _ffi.new_result()
handle, call, reference = base._handle._handle, _ffi.lib.kelvane_identify_buffer, ctypes.byref(result)


def ctypes_call():
    for _ in range(CALLS):
        call(handle, HEAD, 16, reference)


def nothing(data):
    return data


def python_call():
    for _ in range(CALLS):
        nothing(HEAD)


assert kelvane.from_buffer(HEAD, mime=True) == "image/png"
print(json.dumps({"from_buffer": per_call(from_buffer), "identify_buffer": per_call(identify_buffer),
                  "ctypes_call": per_call(ctypes_call), "python_call": per_call(python_call)}))
