"""Whole numbers past 2^53 through every family of builtins that takes or makes them,
against Python's exact integers: a builtin that reads an integer must not round it
through a double (9007199254740993 has none of its own), and one that makes integers
must make the very ones asked for. Each case is a zvb expression and the text Python
computes for it.

    integers_against_python.py ZVB
"""
import json
import os
import sys
import tempfile

from printed_cases import check_printed

INT64_MIN, INT64_MAX = -2 ** 63, 2 ** 63 - 1
NUMBERS = [2 ** 53 + 1, -(2 ** 53) - 1, 2 ** 62 + 3, 9223372036854775295, INT64_MAX, INT64_MIN + 3,
           10 ** 18 + 7, -(10 ** 17) - 9]


def wrap(n):
    """n as a 64-bit two's complement integer."""
    n &= 2 ** 64 - 1
    return n - 2 ** 64 if n >= 2 ** 63 else n


def zvb_text(x):
    """How zvb prints a value of these cases."""
    if isinstance(x, list):
        return "[" + ", ".join(zvb_text(e) for e in x) + "]"
    if isinstance(x, bool):
        return "TRUE" if x else "FALSE"
    return str(x)


def cases(csv_path):
    out = []
    for n in NUMBERS:
        lit = str(n)
        out += [
            (f"INT({lit})", n), (f"CLNG({lit})", n),
            (f"IOTA(3, {lit}, -1)", [n, n - 1, n - 2]),
            (f"RANGE({lit}, {lit} - 3, -1)", [n, n - 1, n - 2]),
            (f"GCD({lit}, 1)", 1), (f"GCD({lit}, {lit})", abs(n)), (f"LCM({lit}, 1)", abs(n)),
            (f"SHL({lit}, 1)", wrap(n << 1)), (f"SHR({lit}, 3)", n >> 3),
            (f"ROTL({lit}, 0)", n), (f"ROTR({lit}, 64)", n),
            (f"STR$({lit})", lit), (f"HEX$({lit})", format(n & (2 ** 64 - 1), "X")),
            (f'FORMAT$("{{:d}}|{{}}", {lit}, {lit})', f"{n}|{n}"),
            (f'FORMAT$("{{:x}}", {lit})', format(n & (2 ** 64 - 1), "x")),
            (f'JSON.STRINGIFY$([{lit}])', json.dumps([n], separators=(",", ":"))),
            (f'JSON.PARSE$("[{lit}]")', [n]),
            (f"SORT([{lit}, {lit} - 1, {lit} + 0])", sorted([n, n - 1, n])),
            (f"GRADE([{lit}, {lit} - 1])", [1, 0]),
            (f"UNIQUE([{lit}, {lit} - 1, {lit}])", [n, n - 1]),
            (f"COUNT([{lit}, {lit} - 1, {lit}], {lit})", 2),
            (f"INDEXOF([{lit} - 1, {lit}], {lit})", 1),
            (f"DIFF([{lit}, {lit} - 1], [{lit} - 1])", [n]),
            (f"TALLY([{lit}, {lit}, {lit} - 1])", [[n, 2], [n - 1, 1]]),
            (f"TYPEOF(INT({lit}), IOTA(1, {lit})[0])", ["INT64", "INT64"]),
        ]
    # INTEGER columns take a whole decimal integer exactly; so do AUTO columns.
    out.append((f'CSVREADER("{csv_path}", ",", FALSE, ["INTEGER", "AUTO"])', [[n, n] for n in NUMBERS]))
    # IOTA with a step of the whole range, and its first element always START.
    out.append(("IOTA(2, 0, 9223372036854775807)", [0, INT64_MAX]))
    out.append(("IOTA(2, 9223372036854775295)", [9223372036854775295, 9223372036854775296]))
    return out


def main():
    zvb = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        csv_path = os.path.join(tmp, "numbers.csv")
        with open(csv_path, "w") as f:
            f.write("".join(f"{n},{n}\n" for n in NUMBERS))
        pairs = [(expr, zvb_text(want)) for expr, want in cases(csv_path)]
        checked, failed = check_printed(zvb, pairs, tmp, "integers", "python")
    print(f"{checked} checks, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
