"""examples/dask_types.py on a local cluster of two worker processes over a
generated tree: the same counts by type as kelvane-cli -r --json with the same
base, each worker having opened the base once; and two clients at once on one
cluster, each with a base of its own, both getting their own base's counts."""
import collections
import json
import os
import subprocess
import sys
import textwrap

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
    assert 1 <= len(workers) <= 2
    assert all(w["files"] > 0 and w["bases_opened"] == 1 for w in workers.values()), workers
    assert sum(w["files"] for w in workers.values()) == 61


# A cluster of two worker processes that stays up until its standard input
# closes; its scheduler's address is its first line of output.
CLUSTER = textwrap.dedent("""
    import sys
    import distributed
    with distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=True, host="127.0.0.1",
                                  dashboard_address=None) as cluster:
        print(cluster.scheduler_address, flush=True)
        sys.stdin.read()
    """)


def test_two_clients_on_one_cluster_keep_their_bases_apart(tmp_path, cli):
    tree = str(tmp_path / "tree")
    make_tree(tree)
    # The same signatures, told apart by their descriptions.
    bases = []
    for mark in ("first", "second"):
        bases.append(str(tmp_path / f"{mark}.dat"))
        with open(bases[-1], "wb") as f:
            f.write(b"".join(b"%03d%03d%03d%03d %s %d\n" % (*(h + b"\0\0\0\0").replace(b" ", b"")[:4].upper(),
                                                            mark.encode(), i) for i, h in enumerate(HEADS[:6])))
    cluster = subprocess.Popen([sys.executable, "-c", CLUSTER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    try:
        address = cluster.stdout.readline().strip()
        assert address.startswith("tcp://"), address
        example = os.path.join(os.environ["KELVANE_EXAMPLES"], "dask_types.py")
        runs = [subprocess.Popen([sys.executable, example, tree, "--scheduler", address, "--base", base,
                                  "--partition-files", "3", "--json"], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE) for base in bases]
        outputs = [run.communicate(timeout=240) for run in runs]
    finally:
        cluster.stdin.close()
        cluster.wait(timeout=60)
    for run, (out, err), base in zip(runs, outputs, bases):
        assert run.returncode == 0, err.decode()
        types, errors = cli_counts(cli, base, tree)
        counts = json.loads(out)
        assert (counts["types"], counts["errors"]) == (dict(types), dict(errors)), base
        assert counts["files"] == 61
