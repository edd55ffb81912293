"""Date/time workload: 100,000 formulas mixing DATEADD, IN_TZ, FORMAT and DAYS_BETWEEN over
values in several IANA zones, computed on a sheet, beside the same operations done with
Python's datetime and zoneinfo in a loop.

Run: python3 bench/bench_datetime.py [--quick]
Prints the best wall time of a few repetitions of each and their ratio, then the time of an
edit of one row's input on the computed sheet (only that row's four formulas read it).
"""
import datetime as dt
import random
import sys
import time
import zoneinfo

import tabrix
from bench_sheet import best_of

ZONES = ["America/New_York", "Europe/Paris", "Asia/Tokyo", "Australia/Sydney", "America/Sao_Paulo"]


def inputs(count, seed=15):
    """`count` (zoned text, zone, other zone, days) tuples in 1990..2030."""
    rng = random.Random(seed)
    lo = int(dt.datetime(1990, 1, 1, tzinfo=dt.timezone.utc).timestamp())
    hi = int(dt.datetime(2030, 1, 1, tzinfo=dt.timezone.utc).timestamp())
    out = []
    for _ in range(count):
        zone, other = rng.sample(ZONES, 2)
        local = dt.datetime.fromtimestamp(rng.randint(lo, hi), zoneinfo.ZoneInfo(zone))
        out.append((local.isoformat() + f"[{zone}]", zone, other, rng.randint(-400, 400)))
    return out


def sheet_workload(rows):
    # Column A holds the zoned values as typed input; B..E the four operations on them.
    cells = []
    for i, (text, _, other, days) in enumerate(rows, start=1):
        cells += [
            (f"A{i}", text),
            (f"B{i}", f"=DATEADD(A{i}, DAYS({days}))"),
            (f"C{i}", f'=IN_TZ(A{i}, "{other}")'),
            (f"D{i}", f'=FORMAT(C{i}, "%Y-%m-%d %H:%M %Z")'),
            (f"E{i}", f"=DAYS_BETWEEN(A{i}, B{i})"),
        ]

    def run():
        s = tabrix.Sheet()
        s.register_datetime()
        s.set_cells(cells)
        return s
    return run


def edit_workload(rows):
    """An edit of A1 on the computed sheet, alternating between two zoned values."""
    s = sheet_workload(rows)()
    texts = [rows[1][0], rows[0][0]]

    def run():
        texts.reverse()
        s.set_cells([("A1", texts[0])])
    return run


def python_workload(rows, out=None):
    """The same four operations with datetime and zoneinfo, each result written as the sheet
    stores it (RFC 9557 text for zoned values)."""
    def run():
        zones = {}
        for text, zone, other, days in rows:
            tz = zones.get(zone) or zones.setdefault(zone, zoneinfo.ZoneInfo(zone))
            to = zones.get(other) or zones.setdefault(other, zoneinfo.ZoneInfo(other))
            a = dt.datetime.fromisoformat(text[: text.index("[")]).astimezone(tz)
            # calendar days on the wall clock, as DATEADD does for a zoned value
            b = (a.replace(tzinfo=None) + dt.timedelta(days=days)).replace(tzinfo=tz)
            b = dt.datetime.fromtimestamp(b.timestamp(), tz)  # the gap-resolved instant
            c = a.astimezone(to)
            row = (b.isoformat() + f"[{zone}]", c.isoformat() + f"[{other}]",
                   c.strftime("%Y-%m-%d %H:%M %Z"), (b.timestamp() - a.timestamp()) / 86400)
            if out is not None:
                out.append(row)
    return run


def check_same_results(rows):
    """Both sides compute the same values, so the timings compare like with like."""
    s = sheet_workload(rows)()
    want = []
    python_workload(rows, want)()
    for i, (b, c, d, e) in enumerate(want, start=1):
        got = (s.get_typed(f"B{i}")["data"], s.get_typed(f"C{i}")["data"], s.get(f"D{i}"),
               s.get_typed(f"E{i}"))
        assert got == (b, c, d, e), (rows[i - 1], got, (b, c, d, e))


def main():
    quick = "--quick" in sys.argv
    rows = inputs(2_000 if quick else 25_000)  # four formulas per row: 100,000 formulas
    repeat = 1 if quick else 3
    check_same_results(rows[:500])
    t_sheet = best_of(sheet_workload(rows), repeat)
    t_python = best_of(python_workload(rows), repeat)
    print(f"datetime formulas   {len(rows) * 4:>7} formulas  sheet {t_sheet:8.3f} s")
    print(f"datetime python     {len(rows) * 4:>7} operations python {t_python:8.3f} s")
    print(f"ratio python/sheet  {t_python / t_sheet:8.2f}")
    t_edit = best_of(edit_workload(rows), repeat * 3)
    print(f"datetime edit of A1 {len(rows) * 4:>7} formulas  sheet {t_edit:8.3f} s")


if __name__ == "__main__":
    main()
