"""tabrix.to_python: typed values of the date/time pack as datetime objects, exactly or not at
all."""
import datetime as dt
import zoneinfo

import pytest

import tabrix
from tabrix import Sheet, to_python

UTC = dt.timezone.utc
PARIS = zoneinfo.ZoneInfo("Europe/Paris")
NEW_YORK = zoneinfo.ZoneInfo("America/New_York")


def custom(tag, data):
    return {"type_tag": tag, "data": data}


@pytest.mark.parametrize("tag, data, want", [
    ("jdate", "2024-02-29", dt.date(2024, 2, 29)),
    ("jdate", "0001-01-01", dt.date(1, 1, 1)),
    ("jdate", "9999-12-31", dt.date(9999, 12, 31)),
    ("jtime", "09:30:00", dt.time(9, 30)),
    ("jtime", "23:59:59.5", dt.time(23, 59, 59, 500000)),
    ("jtime", "00:00:00.000001", dt.time(0, 0, 0, 1)),
    ("jdatetime", "2026-04-02T09:30:00.25", dt.datetime(2026, 4, 2, 9, 30, 0, 250000)),
    ("jzoned", "2026-04-02T09:30:00+02:00[Europe/Paris]", dt.datetime(2026, 4, 2, 9, 30, tzinfo=PARIS)),
    ("jzoned", "2026-04-02T07:30:00.123+00:00[UTC]", dt.datetime(2026, 4, 2, 7, 30, 0, 123000, tzinfo=UTC)),
    ("jzoned", "2026-04-02T12:00:00+05:30[+05:30]",
     dt.datetime(2026, 4, 2, 12, tzinfo=dt.timezone(dt.timedelta(hours=5, minutes=30)))),
    ("jzoned", "2026-04-02T12:00:00-08:00[-08:00]",
     dt.datetime(2026, 4, 2, 12, tzinfo=dt.timezone(-dt.timedelta(hours=8)))),
    ("jspan", "PT0S", dt.timedelta(0)),
    ("jspan", "-P3D", dt.timedelta(days=-3)),
    ("jspan", "P1W2DT4H5M6.5S", dt.timedelta(weeks=1, days=2, hours=4, minutes=5, seconds=6.5)),
    ("jspan", "PT90M", dt.timedelta(minutes=90)),
    ("jspan", "-PT0.000001S", dt.timedelta(microseconds=-1)),
])
def test_exact_values_convert(tag, data, want):
    got = to_python(custom(tag, data))
    assert (type(got), got) == (type(want), want)
    if isinstance(want, dt.datetime):
        assert got.tzinfo == want.tzinfo and got.utcoffset() == want.utcoffset()


def test_the_written_offset_picks_the_fold():
    # 01:30 happens twice in New York on 2026-11-01: first at -04:00, then at -05:00.
    first = to_python(custom("jzoned", "2026-11-01T01:30:00-04:00[America/New_York]"))
    second = to_python(custom("jzoned", "2026-11-01T01:30:00-05:00[America/New_York]"))
    assert (first.fold, second.fold) == (0, 1)
    assert second.astimezone(UTC) - first.astimezone(UTC) == dt.timedelta(hours=1)
    assert first.tzinfo is NEW_YORK


@pytest.mark.parametrize("value", [
    custom("jdate", "0000-01-01"),  # year 0: Python's dates start at year 1
    custom("jdate", "-000044-03-15"),
    custom("jdate", "2026-02-30"),
    custom("jtime", "12:00:00.000000001"),  # nanoseconds: no exact microsecond value
    custom("jdatetime", "2026-04-02T09:30:00.1234567"),
    custom("jzoned", "2026-04-02T09:30:00+01:00[Europe/Paris]"),  # offset the zone does not have
    custom("jzoned", "2026-04-02T09:30:00Z[Etc/Unknown]"),
    custom("jzoned", "2026-04-02T09:30:00+00:00[No/Such_Zone]"),
    custom("jspan", "P1Y"),  # years and months have no fixed length
    custom("jspan", "P2M3D"),
    custom("jspan", "2h 30m"),
    custom("jtimezone", "Europe/Paris"),
    custom("money", "5"),
    {"type_tag": "jdate", "data": "2024-01-01", "extra": 1},
    {"type_tag": "jdate"},
    5, 2.5, "2024-01-01", True, None, [1],
])
def test_other_values_come_back_unchanged(value):
    assert to_python(value) is value


def test_a_sheet_block_to_python_values():
    s = Sheet()
    s.register_datetime()
    s.set_cells([("A1", "2024-02-29"), ("B1", "=A1+DAYS(1)"), ("C1", "12:30:00"), ("D1", "n"),
                 ("A2", "7"), ("B2", "=DAYS(2)")])
    rows = [[to_python(v) for v in row] for row in s.get_range("A1:D2", typed=True)]
    assert rows == [[dt.date(2024, 2, 29), dt.date(2024, 3, 1), dt.time(12, 30), "n"],
                    [7, dt.timedelta(days=2), None, None]]


def test_exported_beside_the_native_functions():
    assert "to_python" in tabrix.__all__ and tabrix.to_python is to_python
    assert to_python.__doc__.startswith("A typed value as the Python value it stands for.")
