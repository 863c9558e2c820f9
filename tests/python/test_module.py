"""The Python module kelvane on the built library: the module-level calls on
the default base, Base from paths and bytes, identify on paths, bytes,
descriptors and file objects, the errors, threads, and the answers beside
kelvane-cli's for the same files."""
import array
import concurrent.futures
import dataclasses
import errno
import io
import json
import os
import pathlib
import pickle
import shutil
import socket
import subprocess
import sys
import tempfile
import time

import pytest

import kelvane

PNG = b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"
PNG_DESCRIPTION = "Изображение PNG или анимация APNG (.png, .apng; image/png)"

# Entries on lines 1, 3 and 4: Windows-1251 ("Текст"), a NUL byte, CR LF.
SMALL_BASE = (b"065066067000 \xd2\xe5\xea\xf1\xf2 (.txt)\n"
              b"\n"
              b"088089090087 a\0b (image/x-nul)\n"
              b"137080078071 PNG (.png; image/png)\r\n")


@pytest.fixture
def small_base():
    with kelvane.Base.from_bytes(SMALL_BASE) as base:
        yield base


@pytest.fixture
def png(tmp_path):
    path = tmp_path / "picture"
    path.write_bytes(PNG)
    return path


def test_version_is_the_programs_one(cli):
    run = subprocess.run([cli, "--version"], capture_output=True, text=True, check=True, timeout=60)
    assert run.stdout == f"kelvane-cli {kelvane.version()}\n"


@pytest.mark.parametrize("kind", [str, bytes, pathlib.Path])
def test_from_file_takes_any_kind_of_path(png, kind):
    path = kind(os.fsencode(png)) if kind is bytes else kind(png)
    assert kelvane.from_file(path) == PNG_DESCRIPTION
    assert kelvane.from_file(path, mime=True) == "image/png"


def test_from_file_takes_names_that_are_not_utf8(tmp_path):
    name = os.path.join(os.fsencode(tmp_path), b"\xff\xfe-upload")
    with open(name, "wb") as f:
        f.write(PNG)
    assert kelvane.from_file(name, mime=True) == "image/png"
    assert kelvane.from_file(os.fsdecode(name), mime=True) == "image/png"


@pytest.mark.parametrize("data, code", [
    (b"", "000000000000"),
    (b"\x89", "137000000000"),
    (b"MZ", "077090000000"),
    (b"abc", "065066067000"),
    (b"\x89PNG", "137080078071"),
    (PNG, "137080078071"),
    (b"\0 \0 %pdf", "037080068070"),
])
def test_buffers_of_any_size_are_named_as_files(data, code, small_base):
    for kind in (bytes, bytearray, memoryview):
        assert kelvane.Base(os.environ["KELVANE_BASE"]).identify(kind(data)).code == code
        assert small_base.identify_buffer(kind(data)).code == code


# Buffers of items wider than a byte are named by their bytes, all of them.
@pytest.mark.parametrize("make", [
    lambda: memoryview(array.array("H", b"MZ\0\x90")),
    lambda: memoryview(array.array("I", b"MZ\0\x90")),
    lambda: memoryview(array.array("H", b"MZ\0\x90")).toreadonly(),
], ids=["H", "I", "H read-only"])
def test_buffers_of_wide_items_are_named_by_their_bytes(make, small_base):
    assert small_base.identify(make()).code == "077090144000"
    assert small_base.identify_buffer(make()).code == "077090144000"
    assert small_base.identify_buffer(make().obj).code == "077090144000"


def test_from_buffer_gives_the_description_or_the_mime_type():
    assert kelvane.from_buffer(PNG) == PNG_DESCRIPTION
    assert kelvane.from_buffer(bytearray(PNG), mime=True) == "image/png"
    assert kelvane.from_buffer(b"\xfe\xfd\xfc\xfb") == kelvane.UNKNOWN_FORMAT
    assert kelvane.from_buffer(b"\xfe\xfd\xfc\xfb", mime=True) == kelvane.OCTET_STREAM


def test_results_carry_the_entry(small_base):
    result = small_base.identify(b"abc")
    assert (result.code, result.slot, result.line, result.matched) == ("065066067000", 1, 1, True)
    assert result.description == "Текст (.txt)"
    assert result.description_bytes == b"\xd2\xe5\xea\xf1\xf2 (.txt)"
    assert (result.mime, result.extensions) == (kelvane.OCTET_STREAM, ("txt",))
    nul = small_base.identify(b"xyzw")
    assert (nul.description, nul.mime, nul.line) == ("a\0b (image/x-nul)", "image/x-nul", 3)
    crlf = small_base.identify(PNG)
    assert (crlf.description, crlf.extensions, crlf.line) == ("PNG (.png; image/png)", ("png",), 4)
    none = small_base.identify(b"????")
    assert (none.description, none.line, none.slot, none.matched) == (None, None, None, False)
    assert (none.mime, none.extensions, str(none)) == (kelvane.OCTET_STREAM, (), kelvane.UNKNOWN_FORMAT)


def test_a_base_lists_its_entries(shipped_base, small_base):
    for path in (shipped_base, os.fsencode(shipped_base), pathlib.Path(shipped_base)):
        base = kelvane.Base(path)
        assert base.path == shipped_base
        assert len(base) == sum(1 for line in open(shipped_base, "rb") if len(line.rstrip(b"\r\n")) > 13)
    entries = list(small_base)
    assert [(e.slot, e.line, e.signature) for e in entries] == [
        (1, 1, "065066067000"), (2, 3, "088089090087"), (3, 4, "137080078071")]
    assert entries[0].description == "Текст (.txt)"
    # A signature that is not UTF-8 reads as Windows-1251, as descriptions do.
    assert kelvane.Base.from_bytes(b"065066\xc0\xc1\xc2??? x\n").entry(1).signature == "065066АБВ???"
    assert small_base.path is None
    for slot in (0, 4, -1):
        with pytest.raises(IndexError):
            small_base.entry(slot)


def test_file_objects_that_can_seek_are_read_from_where_they_stand_and_left_there(png):
    base = kelvane.Base(os.environ["KELVANE_BASE"])
    with open(png, "rb") as f:
        assert base.identify(f).code == "137080078071"
        assert f.tell() == 0
        f.read(1)  # the buffer reads ahead of the object's position
        assert base.identify(f).code == "080078071013"
        assert f.tell() == 1
        assert f.read(3) == b"PNG"
    with open(png, "rb", buffering=0) as f:
        f.seek(4)
        assert base.identify(f).code == "013010026010"
        assert f.tell() == 4
    memory = io.BytesIO(b"xx" + PNG)
    memory.seek(2)
    assert base.identify(memory).code == "137080078071"
    assert memory.tell() == 2


# Read through the object, zeros and blanks do not count towards the four.
@pytest.mark.parametrize("data, code", [
    (b"ab\0cd", "065066067068"),
    (b"a b c d", "065066067068"),
    (b"\0" * 5000 + b"  MZ\x90\3", "077090144003"),
    (b"ab", "065066000000"),
], ids=["NUL inside", "blanks between", "5000 NULs first", "short"])
def test_file_objects_without_a_descriptor_are_read_to_their_fourth_significant_byte(data, code, small_base):
    memory = io.BytesIO(data)
    assert small_base.identify(memory).code == code
    assert memory.tell() == 0


def test_streams_are_read_up_to_their_head(small_base):
    read_end, write_end = os.pipe()
    os.write(write_end, b"\0\0abc")
    os.close(write_end)
    with os.fdopen(read_end, "rb") as stream:
        assert small_base.identify(stream).code == "065066067000"
    # The head is there while the writer still writes: no waiting for the end.
    read_end, write_end = os.pipe()
    os.write(write_end, b"  xyzw")
    with concurrent.futures.ThreadPoolExecutor(1) as pool:
        try:
            assert pool.submit(small_base.identify_fd, read_end).result(timeout=30).code == "088089090087"
        finally:
            os.close(write_end)
    os.close(read_end)


def test_a_descriptor_is_left_open(png, small_base):
    fd = os.open(png, os.O_RDONLY)
    try:
        assert small_base.identify_fd(fd).code == "137080078071"
        assert os.lseek(fd, 0, os.SEEK_CUR) == 0
        assert os.read(fd, 4) == b"\x89PNG"
    finally:
        os.close(fd)


def test_what_is_neither_path_bytes_nor_file_is_refused(png, small_base):
    with open(png) as text, pytest.raises(TypeError):
        small_base.identify(text)
    with pytest.raises(TypeError):
        small_base.identify(3)


def _loop(d):
    os.symlink("loop", d / "loop")
    return d / "loop"


def _through_a_file(d):
    (d / "file").write_bytes(b"")
    return d / "file" / "inside"


def _locked(d):
    (d / "locked").write_bytes(PNG)
    (d / "locked").chmod(0)
    return d / "locked"


@pytest.mark.parametrize("make, code, text, builtin", [
    (lambda d: d / "missing", errno.ENOENT, "File not found", FileNotFoundError),
    (lambda d: d, errno.EISDIR, "Is a folder", IsADirectoryError),
    (lambda d: str(d) + "/x\0y", errno.EINVAL, "Invalid filename", None),
    (_loop, errno.ELOOP, "Too many levels of symbolic links", None),
    (_through_a_file, errno.ENOTDIR, "Not a directory", NotADirectoryError),
    (_locked, errno.EACCES, "File access denied", PermissionError),
])
def test_failures_are_os_errors_with_the_cli_text(tmp_path, small_base, make, code, text, builtin):
    path = make(tmp_path)
    if builtin is PermissionError and os.access(path, os.R_OK):
        pytest.skip("this user reads files without read permission")
    for call in (kelvane.from_file, small_base.identify_path, kelvane.Base, kelvane.check_base):
        with pytest.raises(kelvane.Error) as caught:
            call(path)
        error = caught.value
        assert isinstance(error, OSError) and isinstance(error, builtin or OSError)
        assert type(error) is not kelvane.Error or builtin is None
        assert (error.errno, error.strerror, error.filename) == (code, text, path)
    with pytest.raises(kelvane.Error) as caught:
        small_base.identify_fd(-1)
    assert (caught.value.errno, caught.value.strerror) == (errno.EBADF, "Bad file descriptor")


@pytest.mark.parametrize("make", [
    lambda d: kelvane.Error(1, errno.ENOENT, "File not found", str(d / "missing")),
    lambda d: kelvane.Error(2, 0, "Базы не найдены"),
    lambda d: kelvane.Base(d / "missing"),
    lambda d: kelvane.Base(data=SMALL_BASE).identify_path(d),
    lambda d: kelvane.Base(data=SMALL_BASE).identify_fd(-1),
])
def test_errors_survive_pickling_as_multiprocessing_passes_them(tmp_path, make):
    try:
        error = make(tmp_path)
        if not isinstance(error, BaseException):
            pytest.fail("no error")
    except kelvane.Error as raised:
        error = raised
    error.note = "kept"
    copy = pickle.loads(pickle.dumps(error))
    assert type(copy) is type(error)
    assert (copy.status, copy.errno, copy.strerror, copy.filename, copy.note) == (
        error.status, error.errno, error.strerror, error.filename, "kept")
    assert str(copy) == str(error)


def test_a_closed_base_is_refused(small_base):
    small_base.close()
    with pytest.raises(ValueError):
        small_base.identify(b"abc")
    small_base.close()


def test_the_default_base_is_kelvane_base_first(tmp_path):
    named = tmp_path / "named.dat"
    named.write_bytes(SMALL_BASE)
    os.environ["KELVANE_BASE"] = str(named)
    try:
        base = kelvane.Base()
    finally:
        os.environ["KELVANE_BASE"] = os.environ["KELVANE_SHIPPED_BASE"]
    assert (base.path, len(base)) == (str(named), 3)


# A copy of the library in a prefix of its own finds the base installed beside
# it, and with none there fails with the programs' text.
@pytest.mark.skipif(os.path.exists("/etc/kelvane/Types.dat"), reason="a base in /etc/kelvane stands before it")
def test_the_default_base_is_the_one_beside_the_library(tmp_path, shipped_base):
    (tmp_path / "lib").mkdir()
    library = tmp_path / "lib" / "libkelvane.so.1"
    shutil.copy(os.environ["KELVANE_LIBRARY"], library)
    environment = dict(os.environ, KELVANE_LIBRARY=str(library), KELVANE_BASE="")
    program = ("import kelvane\n"
               "try:\n"
               "    print(kelvane.Base().path)\n"
               "except kelvane.Error as e:\n"
               "    print(e.errno, e.strerror)\n")
    run = lambda: subprocess.run([sys.executable, "-c", program], env=environment, capture_output=True,
                                 text=True, check=True, timeout=60).stdout.strip()
    assert run() == "0 Базы не найдены"
    (tmp_path / "share" / "kelvane").mkdir(parents=True)
    shutil.copy(shipped_base, tmp_path / "share" / "kelvane" / "Types.dat")
    found = run()
    assert os.path.realpath(found) == os.path.realpath(tmp_path / "share" / "kelvane" / "Types.dat")
    assert os.path.normpath(found) == found, "the path is not shown normalised"


def test_one_base_serves_many_threads(tmp_path, shipped_base):
    samples = [PNG, b"%PDF-1.7", b"MZ\x90\0", b"PK\3\4", b"", b"abc", b"\0" * 5000 + b"7z\xbc\xaf"]
    paths = []
    for i, data in enumerate(samples):
        paths.append(tmp_path / f"f{i}")
        paths[-1].write_bytes(data)
    base = kelvane.Base(shipped_base)
    expected = [(r.code, r.description) for r in map(base.identify, samples)]

    def work(round_number):
        got = []
        for i in range(len(samples)):
            target = paths[i] if (i + round_number) % 2 else samples[i]
            result = base.identify(target)
            got.append((result.code, result.description))
        return got

    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        assert all(got == expected for got in pool.map(work, range(400)))


def test_the_same_answers_and_texts_as_kelvane_cli(tmp_path, shipped_base, cli):
    names = []
    for name, data in [("png", PNG), ("pdf", b"%PDF-1.4"), ("zip", b"PK\3\4"), ("empty", b""),
                       ("none", b"\xfe\xfd\xfc\xfb"), ("short", b"ab")]:
        (tmp_path / name).write_bytes(data)
        names.append(str(tmp_path / name))
    names.append(str(tmp_path / "missing"))
    os.symlink("loop", tmp_path / "loop")
    listener = socket.socket(socket.AF_UNIX)
    listener.bind(str(tmp_path / "socket"))
    names += ["/dev/null", "/dev/zero", str(tmp_path / "loop"), str(tmp_path / "socket"), str(tmp_path / "png/x")]
    run = subprocess.run([cli, "-B", shipped_base, "--json", *names], capture_output=True, text=True, timeout=60)
    listener.close()
    assert run.returncode == 1, run.stderr
    base = kelvane.Base(shipped_base)
    answers = [json.loads(line) for line in run.stdout.splitlines()]
    assert [a["name"] for a in answers] == names
    for answer in answers:
        if "error" in answer:
            with pytest.raises(kelvane.Error) as caught:
                base.identify(answer["name"])
            assert caught.value.strerror == answer["error"]
            continue
        result = base.identify(answer["name"])
        assert (result.code, result.description, result.mime, list(result.extensions), result.line) == (
            answer["code"], answer["description"], answer["mime"], answer["extensions"], answer["line"])


def test_a_close_waits_for_the_calls_in_flight(small_base):
    """A call inside the library (here waiting on an empty pipe) keeps the
    base: close() waits for it, and calls after the close are refused."""
    read_end, write_end = os.pipe()
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        try:
            naming = pool.submit(small_base.identify_fd, read_end)
            deadline = time.monotonic() + 30
            while small_base._handle._calls == 0 and time.monotonic() < deadline:
                time.sleep(0.01)
            closing = pool.submit(small_base.close)
            with pytest.raises(concurrent.futures.TimeoutError):
                closing.result(timeout=0.3)
            os.write(write_end, b"abc")
        finally:
            os.close(write_end)
        assert naming.result(timeout=30).code == "065066067000"
        closing.result(timeout=30)
    os.close(read_end)
    with pytest.raises(ValueError, match="the base is closed"):
        small_base.identify(b"abc")


# Peak memory of naming what a child writes, measured in a process of its own.
_PEAK = """
import mmap, os, resource, subprocess, sys, kelvane
base = kelvane.Base(data=b"137080078071 PNG\\n077090000000 MZ\\n")
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
how = sys.argv[1]
if how == "stream":
    child = subprocess.Popen(["sh", "-c", "head -c 268435456 /dev/zero; printf MZ"], stdout=subprocess.PIPE)
    result = base.identify(child.stdout)
    child.wait()
else:
    with open(sys.argv[2], "rb") as f:
        result = base.identify(mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ))
print(result.code, (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) // 1024)
"""


@pytest.mark.parametrize("how, code", [("stream", "077090000000"), ("mmap", "137080078071")])
def test_streams_and_read_only_buffers_are_read_in_bounded_memory(tmp_path, how, code):
    """256 MiB of zeros through a pipe, and a read-only mmap of 256 MiB with
    the head at its start: neither is kept or copied whole."""
    sparse = tmp_path / "sparse"
    with open(sparse, "wb") as f:
        f.write(PNG)
        f.truncate(256 << 20)
    run = subprocess.run([sys.executable, "-c", _PEAK, how, str(sparse)], capture_output=True, text=True,
                         timeout=120)
    assert run.returncode == 0, run.stderr
    got, grown_mib = run.stdout.split()
    assert got == code
    assert int(grown_mib) < 32, f"{how}: the peak grew by {grown_mib} MiB"


def test_a_spooled_file_in_memory_stays_in_memory(small_base):
    with tempfile.SpooledTemporaryFile(max_size=1 << 20) as upload:
        upload.write(b"xx\0 abc")
        upload.seek(2)
        assert small_base.identify(upload).code == "065066067000"
        assert not upload._rolled
        assert upload.tell() == 2
        upload.rollover()
        assert small_base.identify(upload).code == "065066067000"


def test_sockets_and_stream_objects_are_read_as_streams(small_base):
    one, other = socket.socketpair()
    with one, other:
        other.sendall(b"\0\0xyzw and more")
        other.shutdown(socket.SHUT_WR)
        assert small_base.identify(one).code == "088089090087"

    class Failing(io.RawIOBase):
        def readable(self):
            return True

        def readinto(self, target):
            raise OSError(errno.EIO, "the disk is gone")

    with pytest.raises(OSError, match="the disk is gone"):
        small_base.identify(Failing())


def test_results_and_entries_are_frozen_values(small_base):
    first, again = small_base.identify(b"abc"), small_base.identify_buffer(bytearray(b"abc"))
    assert first == again and hash(first) == hash(again)
    assert first != small_base.identify(b"xyzw")
    assert first == kelvane.Result("065066067000", "Текст (.txt)", b"\xd2\xe5\xea\xf1\xf2 (.txt)",
                                   kelvane.OCTET_STREAM, ("txt",), 1, 1, kelvane.Kind.NONE)
    with pytest.raises(dataclasses.FrozenInstanceError):
        first.code = "000000000000"
    assert small_base.entry(1) == list(small_base)[0]


def test_from_bytes_builds_the_class_it_is_called_on():
    class Counted(kelvane.Base):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, **kwargs)
            self.extra = len(self)

    base = Counted.from_bytes(SMALL_BASE)
    assert (type(base), base.extra, base.path) == (Counted, 3, None)
    with pytest.raises(TypeError):
        kelvane.Base("Types.dat", data=SMALL_BASE)


def test_identify_many_gives_what_identify_path_gives_in_order(tmp_path, small_base):
    heads = [PNG, b"abc", b"", b"\0 xyzw", b"\xfe\xfd\xfc\xfb"]
    paths = []
    for i in range(10000):
        if i % 1009 == 7:
            paths.append(tmp_path / f"missing{i}")
        elif i % 2503 == 11:
            paths.append(str(tmp_path) + "/nul\0name")
        else:
            paths.append(tmp_path / f"f{i}")
            paths[-1].write_bytes(heads[i % len(heads)])
    paths.append(b"/dev/null")

    def alone(path):
        try:
            return small_base.identify_path(path)
        except kelvane.Error as error:
            return (type(error), error.errno, error.strerror, error.filename)

    expected = [alone(p) for p in paths]
    for threads in (None, 1, 7):
        got = [r if isinstance(r, kelvane.Result) else (type(r), r.errno, r.strerror, r.filename)
               for r in small_base.identify_many(iter(paths), threads=threads)]
        assert got == expected, threads
    assert list(small_base.identify_many([])) == []
    with pytest.raises(ValueError):
        list(small_base.identify_many(paths, threads=0))


def test_a_fifo_by_path_is_read_as_the_cli_reads_it(tmp_path, small_base, cli):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)

    def write():
        with open(fifo, "wb") as f:
            f.write(b"\0\0abc" + b"x" * 200000)

    for name in (lambda: small_base.identify_path(fifo).code,
                 lambda: subprocess.run([cli, "-B", "/dev/stdin", str(fifo)], input=SMALL_BASE,
                                        capture_output=True, timeout=60).stdout.split()[1].decode()):
        with concurrent.futures.ThreadPoolExecutor(1) as pool:
            writer = pool.submit(write)
            assert name() == "065066067088"
            writer.result(timeout=30)


def test_a_base_check_finds_what_the_cli_finds(tmp_path, cli):
    base = tmp_path / "bad.dat"
    base.write_bytes(SMALL_BASE + b"137080078071 shadowed\nshort\n" + b"".join(
        b"065066067068 filler %d\n" % i for i in range(5005)))
    run = subprocess.run([cli, "--check-base", str(base)], capture_output=True, text=True, timeout=60)
    assert run.returncode == 1, run.stderr
    expected = [kelvane.Finding(int(line.split(":")[1]), line.split(": ", 1)[1]) for line in run.stdout.splitlines()]
    assert len(expected) >= 3
    assert kelvane.check_base(base) == expected
    assert kelvane.check_base(base.read_bytes()) == expected
    assert kelvane.Base(base).check() == expected
    assert kelvane.Base.from_bytes(base.read_bytes()).check() == expected
    assert kelvane.Base.from_bytes(SMALL_BASE).check() == []


def test_a_typed_caller_passes_mypy_strict(tmp_path):
    pytest.importorskip("mypy")
    caller = os.path.join(os.path.dirname(__file__), "typed_caller.py")
    environment = dict(os.environ, MYPYPATH=os.environ["PYTHONPATH"])
    run = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir", str(tmp_path),
                          caller], capture_output=True, text=True, timeout=240, env=environment)
    assert run.returncode == 0, run.stdout + run.stderr
