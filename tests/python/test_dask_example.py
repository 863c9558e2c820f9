"""examples/dask_types.py on a local cluster of two worker processes over a
generated tree: the same counts by type as kelvane-cli -r --json with the same
base, the paths spread over both workers, each of which opened the base
once."""
import collections
import json
import os
import subprocess
import sys

import kelvane

HEADS = [b"\x89PNG\r\n\x1a\n", b"%PDF-1.7", b"PK\3\4", b"MZ\x90\0", b"GIF89a", b"\xff\xd8\xff\xe0",
         b"", b"ab", b"\xfe\xfd\xfc\xfb", b"\0\0\0  7z\xbc\xaf"]


def make_tree(root):
    """Sixty files in nested folders, of ten kinds; a name that is not UTF-8,
    a link and a FIFO, which neither walk names."""
    for i in range(60):
        folder = os.path.join(root, f"d{i % 3}", f"e{i % 4}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"f{i}"), "wb") as f:
            f.write(HEADS[i % len(HEADS)] + bytes(i))
    with open(os.path.join(os.fsencode(root), b"d0", b"\xff\xfe"), "wb") as f:
        f.write(HEADS[0])
    os.symlink(os.path.join(root, "d0", "e0", "f0"), os.path.join(root, "link"))
    os.mkfifo(os.path.join(root, "fifo"))


def cli_counts(cli, base, tree):
    run = subprocess.run([cli, "-B", base, "-r", "--json", "-j", "1", tree], capture_output=True, timeout=120)
    assert run.returncode == 0, run.stderr
    types, errors = collections.Counter(), collections.Counter()
    for line in run.stdout.decode().splitlines():
        answer = json.loads(line)
        if "error" in answer:
            errors[answer["error"]] += 1
        else:
            types[answer["description"] or kelvane.UNKNOWN_FORMAT] += 1
    return types, errors


def test_counts_on_two_workers_are_kelvane_clis(tmp_path, shipped_base, cli):
    tree = str(tmp_path / "tree")
    make_tree(tree)
    example = os.path.join(os.environ["KELVANE_EXAMPLES"], "dask_types.py")
    run = subprocess.run([sys.executable, example, tree, "--workers", "2", "--base", shipped_base,
                          "--partition-files", "7", "--json"], capture_output=True, timeout=240)
    assert run.returncode == 0, run.stderr.decode()
    counts = json.loads(run.stdout)
    types, errors = cli_counts(cli, shipped_base, tree)
    assert counts["types"] == dict(types)
    assert counts["errors"] == dict(errors)
    assert counts["files"] == sum(types.values()) == 61
    # Seven kinds of the base (the name that is not UTF-8 is a PNG), three of none.
    assert len(types) == 8 and types[kelvane.UNKNOWN_FORMAT] == 18, types
    workers = counts["workers"]
    assert len(workers) == 2
    assert all(w["files"] > 0 and w["bases_opened"] == 1 for w in workers.values()), workers
    assert sum(w["files"] for w in workers.values()) == 61
