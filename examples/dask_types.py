#!/usr/bin/env python3
"""Names the types of the files of a tree on a Dask cluster and counts them.

    examples/dask_types.py TREE [--scheduler ADDRESS | --workers N] [--base PATH]
                                [--partition-files N] [--json]

The client walks TREE as kelvane-cli -r walks it (every regular file at any
depth, entries in the order of their names' bytes, links not followed) and
hands the paths out in partitions of up to --partition-files, as it finds
them, round the workers. Each worker opens the base once, when it joins (a
worker plugin), and names the files of its partitions with the module kelvane;
the counts come back and are summed: by type, the description of the entry
that matched or "Неизвестный формат", and by error text for the files that
could not be named. The base is PATH, or where kelvane-cli would look when
given none; every worker must reach it and the files at the same paths.

Without --scheduler, a local cluster of N worker processes (default 2) is
started on the loopback for the run. --json prints one JSON object: "files",
"types", "errors", and per worker "files" and "bases_opened".
"""
import argparse
import collections
import json
import os
import sys

import distributed
from distributed.diagnostics.plugin import WorkerPlugin

import kelvane


class KelvaneBase(WorkerPlugin):
    """The base of one worker, opened when the worker joins."""

    name = "kelvane-base"

    def __init__(self, path=None):
        self.path = path
        self.base = None
        self.opened = 0

    def setup(self, worker):
        self.base = kelvane.Base(self.path)
        self.opened += 1

    def teardown(self, worker):
        if self.base is not None:
            self.base.close()


def name_files(paths):
    """Counts, on a worker, the types and the errors of paths."""
    worker = distributed.get_worker()
    plugin = worker.plugins[KelvaneBase.name]
    types, errors = collections.Counter(), collections.Counter()
    for path in paths:
        try:
            types[str(plugin.base.identify_path(path))] += 1
        except kelvane.Error as error:
            errors[error.strerror] += 1
    return worker.address, plugin.opened, types, errors


def walk(tree, errors):
    """The regular files under tree, depth first, by the bytes of their names;
    a folder that can't be read is counted among the errors."""
    try:
        with os.scandir(tree) as entries:
            found = sorted(entries, key=lambda entry: entry.name)
    except OSError as error:
        errors[error.strerror] += 1
        return
    for entry in found:
        if entry.is_dir(follow_symlinks=False):
            yield from walk(entry.path, errors)
        elif entry.is_file(follow_symlinks=False):
            yield entry.path


def partitions(paths, size):
    part = []
    for path in paths:
        part.append(path)
        if len(part) == size:
            yield part
            part = []
    if part:
        yield part


def count_types(client, tree, base=None, partition_files=10000):
    """Names the files under tree on the client's cluster; returns the counts
    by type and by error, and per worker its files and bases opened."""
    client.register_worker_plugin(KelvaneBase(base), name=KelvaneBase.name)
    workers = sorted(client.scheduler_info()["workers"])
    types, errors = collections.Counter(), collections.Counter()
    per_worker = {}
    futures = []
    # Paths as bytes, so that names that are not UTF-8 travel as they are.
    for i, part in enumerate(partitions(walk(os.fsencode(tree), errors), partition_files)):
        futures.append(client.submit(name_files, part, workers=[workers[i % len(workers)]],
                                     allow_other_workers=True, pure=False))
    for future in distributed.as_completed(futures):
        address, opened, part_types, part_errors = future.result()
        types.update(part_types)
        errors.update(part_errors)
        done = per_worker.setdefault(address, {"files": 0, "bases_opened": opened})
        done["files"] += sum(part_types.values()) + sum(part_errors.values())
    return types, errors, per_worker


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("tree")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", help="the address of a running cluster's scheduler")
    where.add_argument("--workers", type=int, default=2, help="worker processes of a local cluster (default 2)")
    parser.add_argument("--base", help="the base every worker reads (default: where kelvane-cli looks)")
    parser.add_argument("--partition-files", type=int, default=10000, help="paths a partition (default 10000)")
    parser.add_argument("--json", action="store_true", help="print the counts as one JSON object")
    args = parser.parse_args(argv)
    if args.scheduler:
        client = distributed.Client(args.scheduler)
        cluster = None
    else:
        cluster = distributed.LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                                           host="127.0.0.1", dashboard_address=None)
        client = distributed.Client(cluster)
    try:
        types, errors, per_worker = count_types(client, args.tree, args.base, args.partition_files)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    if args.json:
        json.dump({"files": sum(types.values()) + sum(errors.values()), "types": dict(types),
                   "errors": dict(errors), "workers": per_worker}, sys.stdout, ensure_ascii=False)
        print()
        return 0
    for count, name in sorted(((n, t) for t, n in types.items()), key=lambda c: (-c[0], c[1])):
        print(f"{count:8d}  {name}")
    for count, text in sorted(((n, t) for t, n in errors.items()), key=lambda c: (-c[0], c[1])):
        print(f"{count:8d}  error: {text}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
