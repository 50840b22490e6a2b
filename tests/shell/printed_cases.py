"""Checks zvb against a reference by printed text: each case is a zvb expression and the
line the reference says PRINT gives for it. Shared by the shell tests that compare
zvBasic with Python."""
import os
import subprocess


def check_printed(zvb, pairs, folder, label, reference, env=None):
    """Runs one program that prints every expression, in `folder`, and compares its
    lines with the expected ones; prints each difference. Returns (checked, failed)."""
    program = os.path.join(folder, "cases.zvb")
    with open(program, "w") as f:
        for expr, _ in pairs:
            f.write(f"PRINT {expr}\n")
    run = subprocess.run([zvb, program], capture_output=True, text=True,
                         env=dict(os.environ, **(env or {})), timeout=600)
    got = run.stdout.splitlines()
    if run.returncode != 0 or len(got) != len(pairs):
        print(f"{label}: exit {run.returncode}, {len(got)} lines for {len(pairs)}\n{run.stderr}")
        return 0, 1
    failed = 0
    for (expr, want), line in zip(pairs, got):
        if line != want:
            failed += 1
            print(f"{label}: {expr}\n  zvb: {line}\n  {reference}: {want}")
    return len(pairs), failed
