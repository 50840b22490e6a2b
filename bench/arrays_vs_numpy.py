#!/usr/bin/python3
"""Runs bench/array_ops and the same computations in NumPy; prints both times and
the ratio (zvBasic time / NumPy time). Needs Debian's python3-numpy.

Times are processor time of the process (all its threads), not wall-clock time, so
that a machine busy with other work does not skew the ratio.

    /usr/bin/python3 bench/arrays_vs_numpy.py [build/bench/array_ops]
"""
import json
import subprocess
import sys
import time
import timeit

import numpy as np

exe = sys.argv[1] if len(sys.argv) > 1 else "build/bench/array_ops"
out = subprocess.run([exe, "--benchmark_format=json", "--benchmark_repetitions=5",
                      "--benchmark_report_aggregates_only=true"],
                     check=True, capture_output=True, text=True).stdout
zvb = {b["run_name"]: b["cpu_time"] for b in json.loads(out)["benchmarks"]
       if b.get("aggregate_name") == "median"}

a = (np.arange(1_000_000) % 1000) * 0.5
# The same inputs as bench/array_ops.cpp: scattered numbers for the sorts (GRADE is a
# stable sort of indices) and a 256x256 matrix for the product.
scattered = (np.arange(1_000_000, dtype=np.uint64) * 2654435761 % 4294967296) / 4294967296.0
square = ((np.arange(256 * 256) % 17) * 0.25).reshape(256, 256)
numpy_cases = {
    "sum_a_times_2_plus_1": lambda: np.sum(a * 2 + 1),
    "mean": lambda: np.mean(a),
    "cumsum": lambda: np.cumsum(a),
    "sort_1m": lambda: np.sort(scattered),
    "grade_1m": lambda: np.argsort(scattered, kind="stable"),
    "matmul_256": lambda: square @ square,
}

print(f"{'computation':<24}{'zvBasic ms':>12}{'NumPy ms':>12}{'ratio':>8}")
for name, fn in numpy_cases.items():
    runs = timeit.repeat(fn, number=20, repeat=5, timer=time.process_time)
    np_ms = min(runs) / 20 * 1000
    z_ms = zvb[name]
    print(f"{name:<24}{z_ms:>12.3f}{np_ms:>12.3f}{z_ms / np_ms:>8.1f}")
