#!/usr/bin/python3
"""Writes a JSON document of about 10 MB, runs bench/json_codec on it and times
Python's json module parsing and writing the same document; prints both times and
the ratio (zvBasic time / Python time, below 1: zvBasic is faster).

    /usr/bin/python3 bench/json_vs_python.py [build-bench/bench/json_codec]
"""
import json
import os
import subprocess
import sys
import tempfile
import timeit

exe = sys.argv[1] if len(sys.argv) > 1 else "build-bench/bench/json_codec"

records = []
size = 0
i = 0
while size < 10_000_000:
    rec = {"id": i, "name": f"user{i}", "email": f"user{i}@example.com", "score": i * 0.37 + 0.001,
           "active": i % 2 == 0, "tags": ["alpha", "b\n\"q\"", "caf\u00e9"],
           "pos": {"x": i / 7.0, "y": [i, i + 1, -i], "z": None}, "big": 1e300 / (i + 1)}
    records.append(rec)
    size += len(json.dumps(rec, separators=(",", ":"), ensure_ascii=False)) + 1
    i += 1
text = json.dumps(records, separators=(",", ":"), ensure_ascii=False)

with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False, encoding="utf-8") as f:
    f.write(text)
    path = f.name
try:
    out = subprocess.run([exe, "--benchmark_format=json", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True,
                         env=dict(os.environ, ZVB_JSON_DOC=path)).stdout
finally:
    os.unlink(path)
zvb = {b["run_name"]: b["real_time"] for b in json.loads(out)["benchmarks"]
       if b.get("aggregate_name") == "median"}

value = json.loads(text)
python_cases = {
    "BM_JsonParse": lambda: json.loads(text),
    "BM_JsonStringify": lambda: json.dumps(value, separators=(",", ":"), ensure_ascii=False),
}

print(f"document: {len(text.encode('utf-8')) / 1e6:.1f} MB, {len(records)} records")
print(f"{'operation':<20}{'zvBasic ms':>12}{'Python ms':>12}{'ratio':>8}")
for name, fn in python_cases.items():
    py_ms = min(timeit.repeat(fn, number=1, repeat=5)) * 1000
    z_ms = zvb[name]
    print(f"{name:<20}{z_ms:>12.1f}{py_ms:>12.1f}{z_ms / py_ms:>8.2f}")
