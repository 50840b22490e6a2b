"""Local dates as Python's zoneinfo gives them, in UTC, in zones east and west of it, with
daylight saving north and south of the equator, with a 30-minute change, and without any:
the one reading of date texts by every reader (CVDATE, a date argument, a CSV DATE column:
texts that name no day or time, and local times before 1970, read as 0), CVDATE of local times
before, inside and after both changes of the clocks (a skipped time is read with the
offset before the change, a repeated one as its first instant: zoneinfo's fold 0), the
first hour of 1970 east and west of UTC, and DATERANGE by days, weeks, months and years,
forwards and backwards, across the changes (the time of day kept, the end included).

    dates_against_zoneinfo.py ZVB
"""
import datetime as dt
import os
import sys
import tempfile
from zoneinfo import ZoneInfo

from printed_cases import check_printed

ZONES = ["UTC", "Asia/Tokyo", "America/New_York", "Europe/Berlin", "Asia/Kolkata", "Australia/Lord_Howe"]

# Date texts and the fields they name, None where they name no date (no such day or time,
# or no date at all). Every reader reads them alike: CVDATE, a date argument (DATEADD) and
# a DATE column of CSVREADER give the local instant, or 0 where there is none (also for a
# local time before 1970).
DATE_TEXTS = [
    ("1969-12-31 20:00:00", (1969, 12, 31, 20, 0, 0)),
    ("1969-12-31", (1969, 12, 31, 0, 0, 0)),
    ("1900-01-01", (1900, 1, 1, 0, 0, 0)),
    ("1970-01-01", (1970, 1, 1, 0, 0, 0)),
    ("1970-01-01 00:30:00", (1970, 1, 1, 0, 30, 0)),
    ("1970-01-02 03:04:05", (1970, 1, 2, 3, 4, 5)),
    ("2024-02-29", (2024, 2, 29, 0, 0, 0)),
    ("2023-02-29", None),
    ("2024-02-30", None),
    ("2024-04-31", None),
    ("2024-13-01", None),
    ("2024-00-10", None),
    ("2024-05-00", None),
    ("2024-05-06 24:00:00", None),
    ("2024-05-06 25:00:00", None),
    ("2024-05-06 12:60", None),
    ("2024-05-06 12:00:60", None),
    ("2024-05-06 23:59:59", (2024, 5, 6, 23, 59, 59)),
    ("2024-05-06T13:45:10", (2024, 5, 6, 13, 45, 10)),
    ("2024-05-06 13", (2024, 5, 6, 13, 0, 0)),
    ("06.05.2024", (2024, 5, 6, 0, 0, 0)),
    ("31.04.2024", None),
    ("2099-12-31 23:59:59", (2099, 12, 31, 23, 59, 59)),
    ("hello", None),
]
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


def text_instant(fields, zone):
    """The instant a date text names in the zone, or 0 where it names none."""
    if fields is None or fields[0] < 1969:
        return 0
    local = dt.datetime(*fields)
    if local.year < 1970:
        return 0
    return instant(local, zone)


def cases(zone, csv_path):
    """(zvb expression, expected printed text) pairs."""
    out = []
    # One reading of date texts for every reader. The CSV file holds the texts in order.
    wanted = [str(text_instant(fields, zone)) for _, fields in DATE_TEXTS]
    for (text, _), want in zip(DATE_TEXTS, wanted):
        out.append((f'CVDATE("{text}") + 0', want))
        out.append((f'DATEADD("S", 0, "{text}") + 0', want))
    out.append((f'SELECT(LAMBDA R -> R[0] + 0, CSVREADER("{csv_path}", ",", FALSE, ["DATE"]))',
                "[" + ", ".join(wanted) + "]"))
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
        csv_path = os.path.join(tmp, "dates.csv")
        with open(csv_path, "w") as f:
            f.write("".join(text + "\n" for text, _ in DATE_TEXTS))
        for name in ZONES:
            zone = ZoneInfo(name)
            pairs = cases(zone, csv_path)
            c, f = check_printed(zvb, pairs, tmp, name, "zoneinfo", env={"TZ": name})
            checked += c
            failed += f
    print(f"{checked} checks, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
