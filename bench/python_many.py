"""Python naming a list of files three ways, each timed in this process over
ROUNDS rounds after one round to warm up: Base.identify_many(paths,
threads=N) with every result taken, a loop of Base.identify_path, and that
loop on N Python threads (concurrent.futures). Prints the medians in seconds
as one JSON object, with how many paths failed (bench/identify_many).
    python3 bench/python_many.py BASE LIST THREADS"""
import concurrent.futures
import json
import statistics
import sys
import time

import kelvane

ROUNDS = 7

base_path, list_path, threads = sys.argv[1], sys.argv[2], int(sys.argv[3])
with open(list_path, "rb") as f:
    paths = f.read().splitlines()
base = kelvane.Base(base_path)


def many():
    return sum(1 for r in base.identify_many(paths, threads=threads) if isinstance(r, kelvane.Error))


def one(path):
    try:
        base.identify_path(path)
        return 0
    except kelvane.Error:
        return 1


def loop():
    return sum(one(path) for path in paths)


def threaded():
    with concurrent.futures.ThreadPoolExecutor(threads) as pool:
        return sum(pool.map(one, paths, chunksize=256))


def timed(work):
    failures = work()
    times = []
    for _ in range(ROUNDS):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return statistics.median(times), failures


report = {}
for name, work in (("identify_many", many), ("loop", loop), ("threaded_loop", threaded)):
    report[name], report[name + "_failures"] = timed(work)
print(json.dumps(report))
