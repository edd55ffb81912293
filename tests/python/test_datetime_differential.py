"""The date/time functions against Python's datetime and zoneinfo, on seeded random values.

Calendar fields, ISO weeks and day differences over the whole supported calendar; offsets,
daylight-saving flags and civil fields in several IANA zones, sampled at random and at every
transition of a few years; ZONED's "earlier" and "later" in gaps and folds against fold=0 and
fold=1."""

import datetime as pydt
import random

import pytest

import tabrix

zoneinfo = pytest.importorskip("zoneinfo")

Sheet = getattr(tabrix, "Sheet", None)
pytestmark = pytest.mark.skipif(
    Sheet is None or not hasattr(Sheet, "register_datetime"),
    reason="this build has no Sheet.register_datetime",
)

ZONES = [
    "America/New_York",
    "Europe/Paris",
    "Australia/Lord_Howe",  # a 30-minute shift
    "America/St_Johns",  # a -03:30 standard offset
    "America/Sao_Paulo",  # southern-hemisphere shifts, abolished in 2019
    "Asia/Kolkata",
    "Pacific/Apia",  # skipped 2011-12-30 entirely
]
UTC = pydt.timezone.utc


@pytest.fixture(scope="module")
def sheet():
    s = Sheet()
    s.register_datetime()
    return s


def evaluate(sheet, formulas):
    """Computes every formula in one recalculation and returns their typed values in order."""
    cells = [(f"A{i + 1}", f) for i, f in enumerate(formulas)]
    sheet.set_cells(cells)
    out = [sheet.get_typed(c) for c, _ in cells]
    sheet.set_cells([(c, "") for c, _ in cells])
    return out


def date_args(d):
    return f"{d.year}, {d.month}, {d.day}"


def random_dates(rng, n):
    lo, hi = pydt.date(1, 1, 1).toordinal(), pydt.date(9999, 12, 31).toordinal()
    return [pydt.date.fromordinal(rng.randint(lo, hi)) for _ in range(n)]


def test_calendar_fields_match_python(sheet):
    rng = random.Random(1505)
    dates = random_dates(rng, 300) + [pydt.date(y, m, d) for y in (2020, 2021, 2026) for m, d in
                                      ((1, 1), (1, 3), (12, 28), (12, 31))]
    accessors = ["DAYOFYEAR", "WEEKOFYEAR", "WEEKDAY", "YEAR", "MONTH", "DAY", "QUARTER"]
    got = evaluate(sheet, [f"={a}(DATE({date_args(d)}))" for d in dates for a in accessors])
    want = []
    for d in dates:
        iso = d.isocalendar()
        want += [d.timetuple().tm_yday, iso[1], iso[2], d.year, d.month, d.day,
                 (d.month - 1) // 3 + 1]
    assert got == want


def test_days_between_matches_date_subtraction(sheet):
    rng = random.Random(1506)
    pairs = list(zip(random_dates(rng, 200), random_dates(rng, 200)))
    got = evaluate(sheet, [f"=DAYS_BETWEEN(DATE({date_args(a)}), DATE({date_args(b)}))"
                           for a, b in pairs])
    assert got == [(b - a).days for a, b in pairs]
    # and DATEADD inverts it
    got = evaluate(sheet, [f"=ISO(DATEADD(DATE({date_args(a)}), DAYS({(b - a).days})))"
                           for a, b in pairs])
    assert got == [f"{b.year:04d}-{b.month:02d}-{b.day:02d}" for a, b in pairs]


def transitions(zone, years):
    """UTC instants (whole seconds) at which the zone's offset changes within `years`."""
    tz = zoneinfo.ZoneInfo(zone)

    def offset(t):
        return pydt.datetime.fromtimestamp(t, tz).utcoffset()

    out = []
    start = int(pydt.datetime(years[0], 1, 1, tzinfo=UTC).timestamp())
    end = int(pydt.datetime(years[-1] + 1, 1, 1, tzinfo=UTC).timestamp())
    step = 6 * 3600
    for t in range(start, end, step):
        if offset(t) != offset(t + step):
            lo, hi = t, t + step  # offset(lo) differs from offset(hi): narrow to the second
            while hi - lo > 1:
                mid = (lo + hi) // 2
                if offset(mid) == offset(lo):
                    lo = mid
                else:
                    hi = mid
            out.append(hi)
    return out


def zoned_formula(t, zone):
    utc = pydt.datetime.fromtimestamp(t, UTC).strftime("%Y-%m-%dT%H:%M:%S")
    return f'IN_TZ(PARSE_ZONED("{utc}+00:00[UTC]"), "{zone}")'


def test_offsets_flags_and_fields_match_zoneinfo(sheet):
    rng = random.Random(1507)
    lo = int(pydt.datetime(1971, 1, 1, tzinfo=UTC).timestamp())
    hi = int(pydt.datetime(2037, 1, 1, tzinfo=UTC).timestamp())
    samples = []
    for zone in ZONES:
        samples += [(rng.randint(lo, hi), zone) for _ in range(40)]
        for t in transitions(zone, [2011, 2012, 2018, 2024]):
            samples += [(t - 1, zone), (t, zone), (t + 1, zone)]
    fields = ["TZ_OFFSET_SECONDS", "IS_DST", "YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "WEEKDAY"]
    formulas = [f"={f}({zoned_formula(t, zone)})" for t, zone in samples for f in fields]
    formulas += [f"=ISO({zoned_formula(t, zone)})" for t, zone in samples]
    got = evaluate(sheet, formulas)
    want = []
    for t, zone in samples:
        local = pydt.datetime.fromtimestamp(t, zoneinfo.ZoneInfo(zone))
        want += [local.utcoffset().total_seconds(), bool(local.dst()), local.year, local.month,
                 local.day, local.hour, local.minute, local.isoweekday()]
    for t, zone in samples:
        local = pydt.datetime.fromtimestamp(t, zoneinfo.ZoneInfo(zone))
        want.append(local.isoformat() + f"[{zone}]")
    assert got == want


def ambiguous_civil_times(zone, years):
    """(civil datetime, kind) at the middle of every gap and fold of the zone in `years`."""
    tz = zoneinfo.ZoneInfo(zone)
    out = []
    for t in transitions(zone, years):
        before = pydt.datetime.fromtimestamp(t - 1, tz).utcoffset()
        after = pydt.datetime.fromtimestamp(t, tz).utcoffset()
        utc = pydt.datetime.fromtimestamp(t, UTC).replace(tzinfo=None)
        lo, hi = sorted([utc + before, utc + after])
        middle = lo + (hi - lo) / 2
        out.append((middle.replace(microsecond=0), "gap" if after > before else "fold"))
    return out


def test_zoned_choices_in_gaps_and_folds_match_fold_flags(sheet):
    cases = []
    for zone in ZONES:
        for civil, kind in ambiguous_civil_times(zone, [2011, 2018, 2024]):
            cases.append((civil, kind, zone))
    assert {kind for _, kind, _ in cases} == {"gap", "fold"}
    choices = ["earlier", "later", "compatible"]
    formulas = [
        f'=ISO(ZONED(DATETIME({civil.year}, {civil.month}, {civil.day}, {civil.hour}, '
        f'{civil.minute}, {civil.second}), "{zone}", "{choice}"))'
        for civil, _, zone in cases
        for choice in choices
    ]
    got = evaluate(sheet, formulas)
    want = []
    for civil, kind, zone in cases:
        tz = zoneinfo.ZoneInfo(zone)
        # In a fold fold=0 is the earlier instant; in a gap fold=0 reads the civil time with
        # the offset from before the shift, which is the later instant.
        first = civil.replace(tzinfo=tz, fold=0)
        second = civil.replace(tzinfo=tz, fold=1)
        earlier, later = (first, second) if kind == "fold" else (second, first)
        compatible = later if kind == "gap" else earlier
        for choice in (earlier, later, compatible):
            instant = pydt.datetime.fromtimestamp(choice.timestamp(), tz)
            want.append(instant.isoformat() + f"[{zone}]")
    assert got == want
