#!/usr/bin/env python3
"""Names the types of the files of a tree on a Dask cluster and counts them.

    examples/dask_types.py TREE [--scheduler ADDRESS | --workers N] [--base PATH]
                                [--partition-files N] [--json]

The tree is walked on the workers, as kelvane-cli -r walks it (every regular
file at any depth, links not followed): a task walks some folders, breadth
first, until it has found --partition-files files, names them there with the
module kelvane (Base.identify_many), and gives back the folders it did not
reach, which are shared out as tasks in turn (four for each worker thread).
Files found past a share of the cluster come back in partitions, named as
tasks of their own, so that a flat folder of a hundred thousand files keeps
every worker thread busy. Where each task runs is the scheduler's choice.

Each worker opens the base once (a worker plugin of this run, under a name of
its own, so that runs of several clients on one cluster keep their bases
apart), and the counts come back and are summed: by type, the description of
the entry that matched or "Неизвестный формат", and by error text for the
files that could not be named. The base is PATH, or where kelvane-cli would
look when given none; every worker must reach it and the files at the same
paths (shared storage).

Without --scheduler, a local cluster of N worker processes (default 2) is
started on the loopback for the run. --json prints one JSON object: "files",
"types", "errors", and per worker "files" and "bases_opened".
"""
import argparse
import collections
import json
import math
import os
import sys
import uuid

import distributed
from distributed.diagnostics.plugin import WorkerPlugin

import kelvane


class KelvaneBase(WorkerPlugin):
    """The base of one worker for one run, opened when the worker joins."""

    def __init__(self, name, path=None):
        self.name = name
        self.path = path
        self.base = None
        self.opened = 0

    def setup(self, worker):
        self.base = kelvane.Base(self.path)
        self.opened += 1

    def teardown(self, worker):
        if self.base is not None:
            self.base.close()


def name_files(plugin_name, paths):
    """Counts, on a worker, the types and the errors of paths."""
    worker = distributed.get_worker()
    plugin = worker.plugins[plugin_name]
    types, errors = collections.Counter(), collections.Counter()
    for named in plugin.base.identify_many(paths, threads=1):
        if isinstance(named, kelvane.Error):
            errors[named.strerror] += 1
        else:
            types[str(named)] += 1
    return worker.address, plugin.opened, types, errors


def scan_folders(plugin_name, folders, threads, most):
    """Walks folders on a worker, breadth first, until they are done or most
    files are found, and names a share of those files there: a quarter of
    what each of the cluster's threads would have of them, from 64 to most.
    Returns the counts, the folders not yet walked, and the rest of the files
    in partitions of that share. A folder that can't be read is counted among
    the errors."""
    files, pending = [], collections.deque(folders)
    errors = collections.Counter()
    while pending and len(files) < most:
        folder = pending.popleft()
        try:
            with os.scandir(folder) as entries:
                for entry in entries:
                    if entry.is_dir(follow_symlinks=False):
                        pending.append(entry.path)
                    elif entry.is_file(follow_symlinks=False):
                        files.append(entry.path)
        except OSError as error:
            errors[error.strerror] += 1
    share = min(most, max(64, math.ceil(len(files) / (4 * threads))))
    address, opened, types, named_errors = name_files(plugin_name, files[:share])
    errors.update(named_errors)
    rest = [files[i:i + share] for i in range(share, len(files), share)]
    return address, opened, types, errors, list(pending), rest


def count_types(client, tree, base=None, partition_files=10000):
    """Names the files under tree on the client's cluster; returns the counts
    by type and by error, and per worker its files and bases opened."""
    threads = max(1, sum(client.nthreads().values()))
    plugin_name = f"kelvane-base-{uuid.uuid4().hex}"
    client.register_worker_plugin(KelvaneBase(plugin_name, base), name=plugin_name)
    types, errors = collections.Counter(), collections.Counter()
    per_worker = {}

    def record(address, opened, part_types, part_errors):
        types.update(part_types)
        errors.update(part_errors)
        done = per_worker.setdefault(address, {"files": 0, "bases_opened": opened})
        done["files"] += sum(part_types.values()) + sum(part_errors.values())

    def walk(folders):
        return client.submit(scan_folders, plugin_name, folders, threads, partition_files, pure=False)

    # Paths as bytes, so that names that are not UTF-8 travel as they are.
    tasks = distributed.as_completed([walk([os.fsencode(tree)])])
    try:
        for future in tasks:
            outcome = future.result()
            if len(outcome) == 4:
                record(*outcome)
                continue
            address, opened, folder_types, folder_errors, folders, rest = outcome
            record(address, opened, folder_types, folder_errors)
            for part in rest:
                tasks.add(client.submit(name_files, plugin_name, part, pure=False))
            # The folders left, shared out so that every thread has some.
            group = max(1, math.ceil(len(folders) / (4 * threads)))
            for start in range(0, len(folders), group):
                tasks.add(walk(folders[start:start + group]))
    finally:
        client.unregister_worker_plugin(plugin_name)
    return types, errors, per_worker


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("tree")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", help="the address of a running cluster's scheduler")
    where.add_argument("--workers", type=int, default=2, help="worker processes of a local cluster (default 2)")
    parser.add_argument("--base", help="the base every worker reads (default: where kelvane-cli looks)")
    parser.add_argument("--partition-files", type=int, default=10000, help="the most paths of a task (default 10000)")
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
