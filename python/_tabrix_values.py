"""Typed values of the date/time pack as Python's own date and time objects.

The extension module imports this file and exports `to_python` as `tabrix.to_python`. It
reads only the canonical data texts the pack writes; anything it cannot turn into an equal
Python value (a year outside 1..9999, nanoseconds, a span with years or months, a zone the
system does not know) is handed back unchanged, so a conversion never loses information.
"""

import datetime
import re

import zoneinfo

_DATE = r"(\d{4})-(\d{2})-(\d{2})"
# Hours, minutes, seconds and at most six fraction digits: microseconds are Python's limit.
_TIME = r"(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,6}))?"
_OFFSET = r"([+-])(\d{2}):(\d{2})"
_PATTERNS = {
    "jdate": re.compile(_DATE),
    "jtime": re.compile(_TIME),
    "jdatetime": re.compile(_DATE + "T" + _TIME),
    "jzoned": re.compile(_DATE + "T" + _TIME + _OFFSET + r"\[([^\]]+)\]"),
    # Weeks, days and clock units; a span with years or months has no fixed length.
    "jspan": re.compile(r"(-)?P(?:(\d+)W)?(?:(\d+)D)?"
                        r"(?:T(?:(\d+)H)?(?:(\d+)M)?(?:(\d+)(?:\.(\d{1,6}))?S)?)?"),
}


def _micros(fraction):
    return int((fraction or "").ljust(6, "0"))


def _date(y, m, d):
    return datetime.date(int(y), int(m), int(d))


def _time(h, mi, s, frac):
    return datetime.time(int(h), int(mi), int(s), _micros(frac))


def _zone(annotation):
    """The tzinfo a zoned value's annotation names: UTC, a fixed offset, or an IANA zone."""
    if annotation == "UTC":
        return datetime.timezone.utc
    fixed = re.fullmatch(_OFFSET + r"(?::(\d{2}))?", annotation)
    if fixed:
        sign_, h, m, s = fixed.groups()
        delta = datetime.timedelta(hours=int(h), minutes=int(m), seconds=int(s or 0))
        return datetime.timezone(-delta if sign_ == "-" else delta)
    return zoneinfo.ZoneInfo(annotation)


def _zoned(y, mo, d, h, mi, s, frac, sign, oh, om, annotation):
    zone = _zone(annotation)
    offset = datetime.timedelta(hours=int(oh), minutes=int(om))
    offset = -offset if sign == "-" else offset
    local = datetime.datetime(int(y), int(mo), int(d), int(h), int(mi), int(s), _micros(frac))
    # The written offset tells which of two equal wall times (a fold) is meant. It is rounded
    # to whole minutes, as are the offsets compared with it.
    for fold in (0, 1):
        candidate = local.replace(tzinfo=zone, fold=fold)
        actual = candidate.utcoffset()
        if actual is not None and _round_minutes(actual) == offset:
            return candidate
    raise ValueError("offset does not fit the zone")


def _round_minutes(delta):
    seconds = delta.total_seconds()
    sign = -1 if seconds < 0 else 1
    return datetime.timedelta(minutes=sign * int((abs(seconds) + 30) // 60))


def _span(sign, w, d, h, mi, s, frac):
    delta = datetime.timedelta(weeks=int(w or 0), days=int(d or 0), hours=int(h or 0),
                               minutes=int(mi or 0), seconds=int(s or 0),
                               microseconds=_micros(frac))
    return -delta if sign else delta


_BUILDERS = {
    "jdate": _date,
    "jtime": _time,
    "jdatetime": lambda y, mo, d, h, mi, s, frac: datetime.datetime.combine(
        _date(y, mo, d), _time(h, mi, s, frac)),
    "jzoned": _zoned,
    "jspan": _span,
}


def to_python(value):
    """A typed value as the Python value it stands for.

    Dates, date-times, times, zoned date-times and spans of the date/time pack become
    datetime.date, datetime.datetime (naive, or aware with a zoneinfo zone), datetime.time
    and datetime.timedelta when the Python type holds them exactly; every other value,
    custom or not, is returned unchanged.
    """
    if not isinstance(value, dict) or set(value) != {"type_tag", "data"}:
        return value
    tag, data = value["type_tag"], value["data"]
    pattern = _PATTERNS.get(tag) if isinstance(tag, str) else None
    match = pattern.fullmatch(data) if pattern is not None and isinstance(data, str) else None
    if match is None:
        return value
    try:
        return _BUILDERS[tag](*match.groups())
    except (ValueError, OverflowError, KeyError):  # KeyError: ZoneInfoNotFoundError
        return value
