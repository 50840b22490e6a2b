#!/usr/bin/python3
"""Runs bench/ordering and the same work in NumPy (SORT as np.sort, GRADE as
np.argsort(kind="stable")) and in Python's sets and dicts (DIFF as the set difference,
UNIQUE as dict.fromkeys, COUNT as list.count, TALLY as collections.Counter); prints
both times, the ratio (zvBasic time / peer time) and the goal: within 1.5x of NumPy,
within 2x of Python. Needs Debian's python3-numpy.

Times are processor time of the process, not wall-clock time, so that a machine busy
with other work does not skew the ratio, and each is the best of several runs made in
turns with the peer's.

    /usr/bin/python3 bench/ordering_vs_python.py [build-bench/bench/ordering]
"""
import collections
import json
import subprocess
import sys
import time

import numpy as np

exe = sys.argv[1] if len(sys.argv) > 1 else "build/bench/ordering"
ROUNDS = 3


def zvb_ms(key):
    """The best of three repetitions of one benchmark of bench/ordering."""
    out = subprocess.run([exe, f"--benchmark_filter=^{key}$", "--benchmark_format=json",
                          "--benchmark_repetitions=3"], check=True, capture_output=True, text=True).stdout
    return min(b["cpu_time"] for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration")


def scattered(count):
    """splitmix64 from 0 as doubles in [0, 1), as bench/ordering.cpp makes them."""
    with np.errstate(over="ignore"):
        z = (np.arange(count, dtype=np.uint64) + np.uint64(1)) * np.uint64(0x9E3779B97F4A7C15)
        z = (z ^ (z >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)
        z = (z ^ (z >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)
        z ^= z >> np.uint64(31)
    return (z >> np.uint64(11)).astype(np.float64) * 2.0 ** -53


def numbers(count, shape):
    xs = scattered(count)
    if shape == 3:
        xs = np.floor(xs * 10)
    if shape in (1, 2):
        xs = np.sort(xs)
    if shape == 2:
        xs = xs[::-1].copy()
    return xs


def best_ms(fn, runs):
    best = None
    for _ in range(runs):
        t = time.process_time()
        fn()
        dt = time.process_time() - t
        best = dt if best is None or dt < best else best
    return best * 1000


def compare(key, peer, runs):
    """zvBasic's and the peer's best times, measured in turns, ROUNDS times each, so that
    a change in the machine's load meets both."""
    z_best = p_best = None
    for _ in range(ROUNDS):
        z = zvb_ms(key)
        p = best_ms(peer, runs)
        z_best = z if z_best is None else min(z_best, z)
        p_best = p if p_best is None else min(p_best, p)
    return z_best, p_best


SHAPES = ["random", "sorted", "reversed", "few"]
print(f"{'computation':<26}{'zvBasic ms':>12}{'peer ms':>12}{'ratio':>8}  goal", flush=True)


def row(label, key, peer, runs, goal):
    z_ms, peer_ms = compare(key, peer, runs)
    ratio = z_ms / peer_ms
    print(f"{label:<26}{z_ms:>12.3f}{peer_ms:>12.3f}{ratio:>8.2f}  {'met' if ratio <= goal else 'MISSED'} ({goal}x)",
          flush=True)


for count in (1000000, 10000000):
    runs = 5 if count == 1000000 else 2
    for shape in range(4):
        xs = numbers(count, shape)
        row(f"sort {SHAPES[shape]} {count}", f"sort/{count}/{shape}", lambda: np.sort(xs), runs, 1.5)
        row(f"grade {SHAPES[shape]} {count}", f"grade/{count}/{shape}",
            lambda: np.argsort(xs, kind="stable"), runs, 1.5)
for count in (100000, 400000, 1600000):
    a = list(range(1, count + 1))
    b = list(range(0, 2 * count, 2))
    row(f"diff {count}", f"diff/{count}", lambda: set(a) - set(b), 5, 2)
    u = [i % (count // 2) for i in range(count)]
    row(f"unique {count}", f"unique/{count}", lambda: list(dict.fromkeys(u)), 5, 2)
    row(f"count {count}", f"count/{count}", lambda: a.count(7), 5, 2)
    t = [(i * 7) % (count // 16) for i in range(count)]
    row(f"tally {count}", f"tally/{count}", lambda: list(collections.Counter(t).items()), 5, 2)
