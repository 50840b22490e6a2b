"""Local dates as Python's zoneinfo gives them, in zones with daylight saving north and
south of the equator, with a 30-minute change, and without any: CVDATE of local times
before, inside and after both changes of the clocks (a skipped time is read with the
offset before the change, a repeated one as its first instant: zoneinfo's fold 0), the
first hour of 1970 east and west of UTC, and DATERANGE by days, weeks, months and years,
forwards and backwards, across the changes (the time of day kept, the end included).

    dates_against_zoneinfo.py ZVB
"""
import datetime as dt
import os
import subprocess
import sys
import tempfile
from zoneinfo import ZoneInfo

ZONES = ["America/New_York", "Europe/Berlin", "Asia/Kolkata", "Australia/Lord_Howe"]
YEAR = 2024


def changes(zone):
    """The instants of the year at which the zone's offset changes, with the offsets."""
    found = []
    t = int(dt.datetime(YEAR, 1, 1, tzinfo=dt.timezone.utc).timestamp())
    end = int(dt.datetime(YEAR + 1, 1, 1, tzinfo=dt.timezone.utc).timestamp())
    off = lambda s: dt.datetime.fromtimestamp(s, zone).utcoffset()
    while t < end:
        if off(t) != off(t + 3600):
            lo, hi = t, t + 3600
            while hi - lo > 1:
                mid = (lo + hi) // 2
                lo, hi = (mid, hi) if off(mid) == off(lo) else (lo, mid)
            found.append((hi, off(lo), off(hi)))
        t += 3600
    return found


def local_text(d):
    return d.strftime("%Y-%m-%d %H:%M:%S")


def instant(d, zone):
    return int(d.replace(tzinfo=zone, fold=0).timestamp())


def shown(ts, zone):
    return local_text(dt.datetime.fromtimestamp(ts, zone))


def rolled(y, m, d):
    """Year, month and day rolled over as the calendar steps roll them (2024-02-31 is
    2024-03-02)."""
    y += (m - 1) // 12
    m = (m - 1) % 12 + 1
    return dt.date(y, m, 1) + dt.timedelta(days=d - 1)


def date_range(start, end, unit, step, zone):
    """DATERANGE's calendar units: the local date steps, the time of day stays."""
    first = dt.datetime.fromtimestamp(start, zone)
    day, clock = first.date(), first.time()
    out = []
    while True:
        t = instant(dt.datetime.combine(day, clock), zone)
        if (t > end) if step > 0 else (t < end):
            return out
        out.append(t)
        if unit == "D":
            day = day + dt.timedelta(days=step)
        elif unit == "W":
            day = day + dt.timedelta(days=7 * step)
        elif unit == "M":
            day = rolled(day.year, day.month + step, day.day)
        else:
            day = rolled(day.year + step, day.month, day.day)


def cases(zone):
    """(zvb expression, expected printed text) pairs."""
    out = []
    texts = ["1970-01-01 00:00:00", "1970-01-01 00:30:00", "1970-01-02 12:00:00"]
    for at, before, after in changes(zone):
        wall = dt.datetime.fromtimestamp(at, dt.timezone(before)).replace(tzinfo=None)
        width = abs(after - before)
        # Before the change, inside its gap or overlap, at its far edge, and after it.
        for moved in (-dt.timedelta(hours=1), width / 2, width, width + dt.timedelta(hours=1)):
            texts.append(local_text(wall + moved))
    for text in texts:
        t = instant(dt.datetime.strptime(text, "%Y-%m-%d %H:%M:%S"), zone)
        out.append((f'CVDATE("{text}") + 0', str(t)))
        out.append((f'CVDATE("{text}")', shown(t, zone)))
    for at, before, after in changes(zone):
        wall = dt.datetime.fromtimestamp(at, dt.timezone(before)).replace(tzinfo=None)
        inside = wall + abs(after - before) / 2  # in the gap or the overlap
        for unit, span in (("D", dt.timedelta(days=3)), ("W", dt.timedelta(days=15)),
                           ("M", dt.timedelta(days=95)), ("Y", dt.timedelta(days=800))):
            for step in (1, -1, 2):
                lo, hi = inside - span, inside + span
                first, last = (lo, hi) if step > 0 else (hi, lo)
                a, b = local_text(first), local_text(last)
                want = date_range(instant(first, zone), instant(last, zone), unit, step, zone)
                expr = f'DATERANGE("{a}", "{b}", "{unit}", {step})'
                out.append((expr + " + 0", "[" + ", ".join(map(str, want)) + "]"))
                out.append((expr, "[" + ", ".join(shown(t, zone) for t in want) + "]"))
    return out


def main():
    zvb = sys.argv[1]
    failed = 0
    checked = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name in ZONES:
            zone = ZoneInfo(name)
            pairs = cases(zone)
            program = os.path.join(tmp, "dates.zvb")
            with open(program, "w") as f:
                for expr, _ in pairs:
                    f.write(f"PRINT {expr}\n")
            run = subprocess.run([zvb, program], capture_output=True, text=True,
                                 env=dict(os.environ, TZ=name), timeout=600)
            got = run.stdout.splitlines()
            if run.returncode != 0 or len(got) != len(pairs):
                print(f"{name}: exit {run.returncode}, {len(got)} lines for {len(pairs)}\n{run.stderr}")
                failed += 1
                continue
            for (expr, want), line in zip(pairs, got):
                checked += 1
                if line != want:
                    failed += 1
                    print(f"{name}: {expr}\n  zvb:      {line}\n  zoneinfo: {want}")
    print(f"{checked} checks, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
