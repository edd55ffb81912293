"""The 52 date/time functions in formulas: results and failure texts, as tables.

A custom result is compared as its {"type_tag", "data"} dict, so the tables show the stored
text exactly. Skipped when the module is built without the date/time pack."""

import pytest

import tabrix

Sheet = getattr(tabrix, "Sheet", None)
pytestmark = pytest.mark.skipif(
    Sheet is None or not hasattr(Sheet, "register_datetime"),
    reason="this build has no Sheet.register_datetime",
)


def tv(tag, data):
    return {"type_tag": tag, "data": data}


def d(data):
    return tv("jdate", data)


def t(data):
    return tv("jtime", data)


def dt(data):
    return tv("jdatetime", data)


def z(data):
    return tv("jzoned", data)


def sp(data):
    return tv("jspan", data)


def tz(data):
    return tv("jtimezone", data)


@pytest.fixture(scope="module")
def sheet():
    s = Sheet()
    s.register_datetime()
    return s


def typed(sheet, formula):
    sheet.set_cells([("Z1", formula)])
    return sheet.get_typed("Z1")


NY_GAP = "DATETIME(2024, 3, 10, 2, 30, 0)"  # skipped by the spring-forward shift
NY_FOLD = "DATETIME(2024, 11, 3, 1, 30, 0)"  # repeated by the fall-back shift
PARIS_SUMMER = 'PARSE_ZONED("2024-07-01T12:00:00+02:00[Europe/Paris]")'
PARIS_WINTER = 'PARSE_ZONED("2024-01-15T12:00:00+01:00[Europe/Paris]")'
MOMENT = "DATETIME(2024, 6, 19, 13, 45, 10, 500000000)"

CONSTRUCTORS = [
    ("=DATE(2024, 2, 29)", d("2024-02-29")),
    ('=DATE("2024", "1", "2")', d("2024-01-02")),  # numeric texts are numbers
    ("=DATE(TRUE, 1, 1)", d("0001-01-01")),
    ("=DATE(0, 1, 1)", d("0000-01-01")),
    ("=DATE(-44, 3, 15)", d("-000044-03-15")),
    ("=DATE(9999, 12, 31)", d("9999-12-31")),
    ("=TIME(23, 59, 59, 999999999)", t("23:59:59.999999999")),
    ("=TIME(12, 0, 0, 100000000)", t("12:00:00.1")),
    ("=TIME(0, 0, 0)", t("00:00:00")),
    ("=DATETIME(2026, 4, 2, 9, 30, 0)", dt("2026-04-02T09:30:00")),
    ("=DATETIME(2026, 4, 2, 9, 30, 0, 250000000)", dt("2026-04-02T09:30:00.25")),
    ("=SPAN(1, 2, 0, 3, 4, 5, 6)", sp("P1Y2M3DT4H5M6S")),
    ("=SPAN(0, 0, 0, 0, 0, 90, 0)", sp("PT90M")),
    ("=SPAN(0, 0, 1, 2, 0, 0, 0)", sp("P1W2D")),
    ("=SPAN(0, 0, 0, 0, 0, 0, 0)", sp("PT0S")),
    ("=SPAN(0, 0, 0, -3, 0, 0, 0)", sp("-P3D")),
    ("=YEARS(2)", sp("P2Y")),
    ("=YEARS(19998)", sp("P19998Y")),
    ("=MONTHS(3)", sp("P3M")),
    ("=WEEKS(1)", sp("P1W")),
    ("=DAYS(-3)", sp("-P3D")),
    ("=HOURS(2)", sp("PT2H")),
    ("=MINUTES(90)", sp("PT90M")),
    ("=SECONDS(45)", sp("PT45S")),
    ("=SECONDS(0)", sp("PT0S")),
]

ZONES = [
    ('=TIMEZONE("Europe/Paris")', tz("Europe/Paris")),
    ('=TIMEZONE("+05:30")', tz("+05:30")),
    ('=TIMEZONE("+05:75")', tz("+06:15")),
    ('=TIMEZONE("-08")', tz("-08:00")),
    ('=TIMEZONE("+0000")', tz("UTC")),
    ('=TIMEZONE("Z")', tz("UTC")),
    (f'=ZONED({NY_GAP}, "America/New_York")', z("2024-03-10T03:30:00-04:00[America/New_York]")),
    (f'=ZONED({NY_GAP}, "America/New_York", "")', z("2024-03-10T03:30:00-04:00[America/New_York]")),
    (f'=ZONED({NY_GAP}, "America/New_York", "earlier")',
     z("2024-03-10T01:30:00-05:00[America/New_York]")),
    (f'=ZONED({NY_GAP}, "America/New_York", "Later")',
     z("2024-03-10T03:30:00-04:00[America/New_York]")),
    (f'=ZONED({NY_FOLD}, "America/New_York")', z("2024-11-03T01:30:00-04:00[America/New_York]")),
    (f'=ZONED({NY_FOLD}, "America/New_York", "EARLIER")',
     z("2024-11-03T01:30:00-04:00[America/New_York]")),
    (f'=ZONED({NY_FOLD}, "America/New_York", "later")',
     z("2024-11-03T01:30:00-05:00[America/New_York]")),
    (f'=TO_ZONED({NY_FOLD}, TIMEZONE("America/New_York"), "later")',
     z("2024-11-03T01:30:00-05:00[America/New_York]")),
    ('=ZONED(DATETIME(2024, 6, 1, 12, 0, 0), TIMEZONE("+05:30"))',
     z("2024-06-01T12:00:00+05:30[+05:30]")),
    ('=ZONED(DATETIME(2024, 6, 1, 12, 0, 0), "UTC", "reject")', z("2024-06-01T12:00:00+00:00[UTC]")),
    ('=IN_TZ(ZONED(DATETIME(2024, 6, 1, 12, 0, 0), "Europe/Paris"), "Asia/Tokyo")',
     z("2024-06-01T19:00:00+09:00[Asia/Tokyo]")),
    ('=IN_TZ(ZONED(DATETIME(2024, 6, 1, 12, 0, 0), "Europe/Paris"), "-03:30")',
     z("2024-06-01T06:30:00-03:30[-03:30]")),
    ('=TO_UTC(ZONED(DATETIME(2024, 6, 1, 12, 0, 0), "Europe/Paris"))',
     z("2024-06-01T10:00:00+00:00[UTC]")),
]

PARSERS = [
    ('=PARSE_DATE("2024-06-19")', d("2024-06-19")),
    ('=PARSE_DATE("19/06/2024", "%d/%m/%Y")', d("2024-06-19")),
    ('=PARSE_DATE("2024-06-19", "")', d("2024-06-19")),
    ("=PARSE_TIME(\"09:30\")", t("09:30:00")),
    ('=PARSE_TIME("9.30.15", "%H.%M.%S")', t("09:30:15")),
    ('=PARSE_DATETIME("2024-06-19T13:45:10.5")', dt("2024-06-19T13:45:10.5")),
    ('=PARSE_DATETIME("2024/06/19 13:45", "%Y/%m/%d %H:%M")', dt("2024-06-19T13:45:00")),
    ('=PARSE_ZONED("2024-06-19T13:45:00+02:00[Europe/Paris]")',
     z("2024-06-19T13:45:00+02:00[Europe/Paris]")),
    ('=PARSE_ZONED("2024-06-19 13:45 +0530", "%Y-%m-%d %H:%M %z")',
     z("2024-06-19T13:45:00+05:30[+05:30]")),
    ('=PARSE_SPAN("2h 30m")', sp("PT2H30M")),
    ('=PARSE_SPAN("P1W")', sp("P1W")),
    ('=PARSE_SPAN("1 day ago")', sp("-P1D")),
    ("=SPAN_TO_SECONDS(HOURS(1))", 3600),
    ('=SPAN_TO_SECONDS(PARSE_SPAN("PT1.5S"))', 1.5),
    ("=SPAN_TO_SECONDS(DAYS(-2))", -172800),
    ("=SPAN_TO_DAYS(MONTHS(1))", 31),
    ("=SPAN_TO_DAYS(MONTHS(1), DATE(2024, 2, 1))", 29),
    ("=SPAN_TO_DAYS(YEARS(1), DATE(2024, 1, 1))", 366),
    ("=SPAN_TO_DAYS(HOURS(36))", 1.5),
]

ACCESSORS = [
    ("=YEAR(DATE(2024, 6, 19))", 2024),
    ("=MONTH(DATE(2024, 6, 19))", 6),
    ("=DAY(DATE(2024, 6, 19))", 19),
    ("=QUARTER(DATE(2024, 6, 19))", 2),
    ("=QUARTER(DATE(2024, 12, 1))", 4),
    ("=DAYOFYEAR(DATE(2024, 6, 19))", 171),
    ("=DAYOFYEAR(DATE(2024, 12, 31))", 366),
    ("=DAYOFYEAR(DATE(2023, 12, 31))", 365),
    ("=WEEKOFYEAR(DATE(2021, 1, 1))", 53),
    ("=WEEKOFYEAR(DATE(2024, 12, 30))", 1),
    ("=YEAR(DATE(-44, 3, 15))", -44),
    ("=IS_LEAP_YEAR(DATE(2000, 1, 1))", True),
    ("=IS_LEAP_YEAR(DATE(1900, 1, 1))", False),
    ("=IS_LEAP_YEAR(DATE(2024, 1, 1))", True),
    ("=IS_LEAP_YEAR(DATE(2023, 1, 1))", False),
    ("=IS_LEAP_YEAR(DATE(0, 1, 1))", True),
    ("=WEEKDAY(DATE(2024, 6, 16))", 7),  # a Sunday
    ("=WEEKDAY(DATE(2024, 6, 16), FALSE)", 1),
    ("=WEEKDAY(DATE(2024, 6, 17))", 1),  # a Monday
    ("=WEEKDAY(DATE(2024, 6, 17), FALSE)", 2),
    ("=WEEKDAY(DATE(2024, 6, 17), 0)", 2),
    ("=WEEKDAY(DATE(2024, 6, 17), 2)", 1),
    ("=WEEKDAY(DATE(2024, 6, 17), Y1)", 1),  # an empty cell
    ("=WEEKDAY(DATE(2024, 6, 22), FALSE)", 7),  # a Saturday
    # a zoned value reads its civil fields in its own zone
    ('=YEAR(ZONED(DATETIME(2024, 12, 31, 23, 30, 0), "America/New_York"))', 2024),
    ('=HOUR(ZONED(DATETIME(2024, 12, 31, 23, 30, 0), "America/New_York"))', 23),
    ('=WEEKDAY(ZONED(DATETIME(2024, 12, 31, 23, 30, 0), "America/New_York"))', 2),
    (f"=HOUR({MOMENT})", 13),
    (f"=MINUTE({MOMENT})", 45),
    (f"=SECOND({MOMENT})", 10),
    (f"=NANOSECOND({MOMENT})", 500000000),
    ("=HOUR(TIME(7, 8, 9))", 7),
    (f"=TO_TIME({MOMENT})", t("13:45:10.5")),
    (f"=TO_DATE({MOMENT})", d("2024-06-19")),
    (f"=TO_DATETIME({MOMENT})", dt("2024-06-19T00:00:00")),
    (f"=TO_DATETIME({MOMENT}, TIME(8, 0, 0))", dt("2024-06-19T08:00:00")),
    ("=TO_DATETIME(DATE(2024, 6, 19), Y1)", dt("2024-06-19T00:00:00")),
    (f"=TO_DATE({PARIS_SUMMER})", d("2024-07-01")),
    (f"=TZ_NAME({PARIS_SUMMER})", "Europe/Paris"),
    (f"=TZ_OFFSET_SECONDS({PARIS_SUMMER})", 7200),
    (f"=IS_DST({PARIS_SUMMER})", True),
    (f"=TZ_OFFSET_SECONDS({PARIS_WINTER})", 3600),
    (f"=IS_DST({PARIS_WINTER})", False),
    ('=TZ_NAME(PARSE_ZONED("2024-07-01T12:00:00+00:00[UTC]"))', "UTC"),
    ('=IS_DST(PARSE_ZONED("2024-07-01T12:00:00+00:00[UTC]"))', False),
    ('=TZ_NAME(PARSE_ZONED("2024-07-01T12:00:00+05:30[+05:30]"))', "+05:30"),
    ('=TZ_NAME(PARSE_ZONED("2024-07-01T12:00:00-08:00[-08:00]"))', "-08"),
    ('=TZ_OFFSET_SECONDS(PARSE_ZONED("2024-07-01T12:00:00-08:00[-08:00]"))', -28800),
    ('=IS_DST(PARSE_ZONED("2024-07-01T12:00:00-08:00[-08:00]"))', False),
]

OUTPUT = [
    ('=FORMAT(DATE(2024, 6, 19), "%d/%m/%Y")', "19/06/2024"),
    ('=FORMAT(DATE(2024, 6, 19), "")', ""),
    ('=FORMAT(DATE(2024, 6, 19), "day %j of %Y")', "day 171 of 2024"),
    (f'=FORMAT({MOMENT}, "%Y-%m-%d %H:%M:%S")', "2024-06-19 13:45:10"),
    ('=FORMAT(TIME(21, 5, 0), "%I:%M %p")', "09:05 PM"),
    (f'=FORMAT({PARIS_SUMMER}, "%Y-%m-%d %H:%M:%S %Z")', "2024-07-01 12:00:00 CEST"),
    (f'=FORMAT({PARIS_WINTER}, "%H:%M %z")', "12:00 +0100"),
    ("=ISO(HOURS(2))", "PT2H"),
    ('=ISO(TIMEZONE("UTC"))', "UTC"),
    (f"=ISO({MOMENT})", "2024-06-19T13:45:10.5"),
    (f"=ISO({PARIS_SUMMER})", "2024-07-01T12:00:00+02:00[Europe/Paris]"),
]

DIFFERENCES = [
    ("=DAYS_BETWEEN(DATE(2024, 1, 1), DATE(2024, 3, 1))", 60),
    ("=DAYS_BETWEEN(DATE(2024, 3, 1), DATE(2024, 1, 1))", -60),
    ("=DAYS_BETWEEN(DATETIME(2024, 1, 1, 12, 0, 0), DATETIME(2024, 1, 2, 0, 0, 0))", 0.5),
    ('=HOURS_BETWEEN(PARSE_ZONED("2024-03-31T00:00:00+01:00[Europe/Paris]"), '
     'PARSE_ZONED("2024-03-31T04:00:00+02:00[Europe/Paris]"))', 3),
    ('=HOURS_BETWEEN(PARSE_ZONED("2024-06-01T12:00:00+02:00[Europe/Paris]"), '
     'PARSE_ZONED("2024-06-01T12:00:00+00:00[UTC]"))', 2),
    ("=SECONDS_BETWEEN(TIME(23, 0, 0), TIME(1, 0, 0))", -79200),
    ("=MINUTES_BETWEEN(TIME(1, 0, 0), TIME(1, 30, 30))", 30.5),
    ("=SECONDS_BETWEEN(TIME(0, 0, 0), TIME(0, 0, 0, 1))", 1e-9),
    ("=DAYS_BETWEEN(DATE(2024, 1, 1), DATE(2024, 1, 1))", 0),
    ("=DATEADD(DATE(2024, 6, 19), DAYS(12))", d("2024-07-01")),
    ("=DATEADD(DATE(2024, 1, 31), MONTHS(1))", d("2024-02-29")),
    ("=DATESUB(DATE(2024, 3, 1), DAYS(1))", d("2024-02-29")),
    ("=DATEADD(TIME(23, 30, 0), HOURS(1))", t("00:30:00")),
    ("=DATESUB(TIME(0, 15, 0), MINUTES(30))", t("23:45:00")),
    ("=DATEADD(TIME(12, 0, 0), HOURS(48))", t("12:00:00")),
    (f"=DATEADD({MOMENT}, SPAN(0, 0, 0, 1, 10, 15, 0))", dt("2024-06-21T00:00:10.5")),
    (f"=DATEADD({PARIS_SUMMER}, HOURS(-12))", z("2024-07-01T00:00:00+02:00[Europe/Paris]")),
    # a day across the spring-forward shift keeps the clock time; 24 hours does not
    ('=DATEADD(PARSE_ZONED("2024-03-30T12:00:00+01:00[Europe/Paris]"), DAYS(1))',
     z("2024-03-31T12:00:00+02:00[Europe/Paris]")),
    ('=DATEADD(PARSE_ZONED("2024-03-30T12:00:00+01:00[Europe/Paris]"), HOURS(24))',
     z("2024-03-31T13:00:00+02:00[Europe/Paris]")),
]


@pytest.mark.parametrize(
    "formula, want", CONSTRUCTORS + ZONES + PARSERS + ACCESSORS + OUTPUT + DIFFERENCES
)
def test_results(sheet, formula, want):
    got = typed(sheet, formula)
    # a number must not come back as a boolean, nor a boolean as a number
    assert got == want and isinstance(got, bool) == isinstance(want, bool)


def v(detail):
    return "#VALUE! " + detail


FAILURES = [
    # counts
    ("=NOW(1)", v("NOW: expected no args")),
    ("=TODAY(1)", v("TODAY: expected no args")),
    ("=UTCNOW(1)", v("UTCNOW: expected no args")),
    ("=DATE(2024, 1)", v("DATE: expected 3 args (year, month, day)")),
    ("=TIME(1, 2)", v("TIME: expected 3 or 4 args (hour, minute, second, [nanos])")),
    ("=DATETIME(1, 2, 3, 4, 5)",
     v("DATETIME: expected 6 or 7 args (year, month, day, hour, minute, second, [nanos])")),
    ("=SPAN(1)", v("SPAN: expected 7 args (years, months, weeks, days, hours, minutes, seconds)")),
    ("=WEEKS()", v("WEEKS: expected 1 arg")),
    ("=TIMEZONE()", v("TIMEZONE: expected 1 string arg")),
    ("=IN_TZ(1)", v("IN_TZ: expected 2 args (zoned, tz)")),
    ("=TO_UTC()", v("TO_UTC: expected 1 jzoned arg")),
    ("=TO_ZONED(1)", v("ZONED: expected 2 or 3 args (datetime, tz, [disambiguation])")),
    ("=PARSE_TIME()", v("PARSE_TIME: expected 1 or 2 string args (value, [fmt])")),
    ('=PARSE_SPAN("1d", "x")', v("PARSE_SPAN: expected 1 string arg")),
    ("=SPAN_TO_DAYS()", v("SPAN_TO_DAYS: expected 1 or 2 args (span, [relative jdate])")),
    ("=SPAN_TO_SECONDS(1, 2, 3)", v("SPAN_TO_SECONDS: expected 1 or 2 args (span, [relative jdate])")),
    ("=YEAR(1, 2)", v("YEAR: expected 1 arg(s), got 2")),
    ('=FORMAT(DATE(2024, 1, 1))', v("FORMAT: expected 2 arg(s), got 1")),
    ("=WEEKDAY()", v("WEEKDAY: expected 1 or 2 args (date, [iso=true])")),
    ("=TO_DATETIME()", v("TO_DATETIME: expected 1 or 2 args (date_like, [time])")),
    ("=DAYS_BETWEEN(DATE(2024, 1, 1))", v("DAYS_BETWEEN: expected 2 temporal args")),
    ("=DATEADD(DATE(2024, 1, 1))", v("DATEADD: expected 2 args (temporal, jspan)")),
    # constructors: numbers read before ranges for DATE, argument by argument for the rest
    ('=DATE(1.5, "x", 1)', v("DATE: arg #2 must be a number")),
    ("=DATE(40000, 1, 1)", v("DATE: year must be in -32768..=32767")),
    ("=DATE(2024, 1.5, 1)", v("DATE: month must be a whole number")),
    ("=DATE(2024, 1, 10^300)", v("DATE: day must be in -128..=127")),
    ("=DATE(2024, 1, Y1)", v("DATE: arg #3 must be a number")),
    ('=TIME(1.5, "x", 0)', v("TIME: hour must be a whole number")),
    ("=TIME(12, 0, 0, 5*10^9)", v("TIME: nanos must be in -2147483648..=2147483647")),
    ('=DATETIME(2024, 1, 1, 0, "m", 0)', v("DATETIME: arg #5 must be a number")),
    ("=SPAN(0, 0, 0, 0, 0, 0, 1.5)", v("SPAN: seconds must be a whole number")),
    ('=SPAN(0, "x", 0, 0, 0, 0, 1.5)', v("SPAN: arg #2 must be a number")),
    ("=HOURS(2.5)", v("HOURS: arg must be a whole number")),
    ('=DAYS("x")', v("DAYS: arg #1 must be a number")),
    # zones
    ('=TIMEZONE(TIMEZONE("UTC"))', v("TIMEZONE: arg must be a string")),
    ("=IN_TZ(NOW(), 5)", v("IN_TZ: arg #2 must be a jtimezone value or a string")),
    ('=IN_TZ(DATE(2024, 1, 1), "UTC")', v("IN_TZ: arg #1 must be a jzoned value")),
    ("=TO_UTC(DATETIME(2024, 1, 1, 0, 0, 0))", v("TO_UTC: arg #1 must be a jzoned value")),
    ('=ZONED(DATE(2024, 1, 1), "UTC")', v("ZONED: arg #1 must be a jdatetime value")),
    (f'=ZONED({NY_GAP}, "America/New_York", 1)', v("ZONED: disambiguation must be a string or omitted")),
    (f'=ZONED({NY_GAP}, "America/New_York", "Soon")',
     v("ZONED: disambiguation must be 'compatible', 'earlier', 'later', or 'reject' (got \"soon\")")),
    (f"=ZONED({NY_GAP}, \"America/New_York\", 'A\"B\\C')",
     v("ZONED: disambiguation must be 'compatible', 'earlier', 'later', or 'reject' "
       '(got "a\\"b\\\\c")')),
    (f'=ZONED({NY_GAP}, "America/New_York", 5 < 6)', v("ZONED: disambiguation must be a string or omitted")),
    ('=ZONED(DATETIME(2024, 1, 1, 0, 0, 0), 5)', v("ZONED: arg #2 must be a jtimezone value or a string")),
    # parsers
    ("=PARSE_DATE(20240619)", v("PARSE_DATE: arg #1 must be a string")),
    ('=PARSE_DATE("2024-06-19", 5)', v("PARSE_DATE: arg #2 (fmt) must be a string or omitted")),
    ("=PARSE_SPAN(5)", v("PARSE_SPAN: arg must be a string")),
    ("=SPAN_TO_DAYS(DAYS(1), 5)", v("SPAN_TO_DAYS: arg #2 must be a jdate value or omitted")),
    ("=SPAN_TO_SECONDS(5)", v("SPAN_TO_SECONDS: arg #1 must be a jspan value")),
    # accessors
    ("=WEEKDAY(DATE(2024, 6, 17), \"TRUE\")", v("WEEKDAY: iso arg must be a boolean")),
    ("=WEEKDAY(TIME(1, 0, 0))", v("WEEKDAY: arg #1 must be a jdate, jdatetime, or jzoned value (got jtime)")),
    ('=WEEKDAY(5, "x")', v("WEEKDAY: arg #1 must be a jdate, jdatetime, or jzoned value")),
    ("=YEAR(TIME(1, 0, 0))", v("YEAR: arg #1 must be a jdate, jdatetime, or jzoned value (got jtime)")),
    ("=HOUR(DATE(2024, 1, 1))", v("HOUR: arg #1 must be a jtime, jdatetime, or jzoned value (got jdate)")),
    ("=MINUTE(5)", v("MINUTE: arg #1 must be a jtime, jdatetime, or jzoned value")),
    ("=TZ_NAME(DATETIME(2024, 1, 1, 0, 0, 0))", v("TZ_NAME: arg #1 must be a jzoned value")),
    ("=IS_DST(5)", v("IS_DST: arg #1 must be a jzoned value")),
    (f"=TO_DATETIME({MOMENT}, 8)", v("TO_DATETIME: arg #2 must be a jtime value or omitted")),
    # output
    ('=FORMAT(HOURS(1), "%H")',
     v("FORMAT: arg #1 must be a date/time/datetime/zoned (format_custom_value: unsupported "
       "type jspan (need jdate, jtime, jdatetime, or jzoned))")),
    ('=FORMAT("2024-06-19", "%Y")', v("FORMAT: arg #1 must be a jdate, jtime, jdatetime, or jzoned value")),
    ("=FORMAT(DATE(2024, 6, 19), 5)", v("FORMAT: arg #2 (fmt) must be a string")),
    ('=ISO("2024-06-19")', v("ISO: arg #1 must be a jdate, jtime, jdatetime, jzoned, or jspan value")),
    # differences
    ("=DAYS_BETWEEN(DATE(2024, 1, 1), DATETIME(2024, 1, 1, 0, 0, 0))",
     v("DAYS_BETWEEN: both args must be the same type (got jdate and jdatetime)")),
    ("=DAYS_BETWEEN(HOURS(1), HOURS(2))", v("DAYS_BETWEEN: unsupported temporal type jspan")),
    ("=DAYS_BETWEEN(1, 2)",
     v("DAYS_BETWEEN: both args must be matching temporal values (jdate, jdatetime, jzoned, or jtime)")),
    ("=DATEADD(TIME(1, 0, 0), DAYS(1))", v("DATEADD: span has calendar units; jtime has no calendar anchor")),
    ("=DATEADD(1, DAYS(1))", v("DATEADD: arg #1 must be a jdate/jdatetime/jzoned/jtime value")),
    ("=DATEADD(DATE(2024, 1, 1), 1)", v("DATEADD: arg #2 must be a jspan value")),
    ("=DATEADD(DATE(2024, 1, 1), DATE(2024, 1, 2))", v("DATEADD: arg #2 must be a jspan value (got jdate)")),
    ("=DATESUB(HOURS(1), HOURS(1))", v("DATESUB: arg #1 must be a jdate/jdatetime/jzoned/jtime value (got jspan)")),
]


@pytest.mark.parametrize("formula, want", FAILURES)
def test_failures(sheet, formula, want):
    assert typed(sheet, formula) == want


# Failures whose detail is the date/time library's own text: only the start is fixed.
LIBRARY_FAILURES = [
    # a count beyond its unit's limit names the unit and the limit
    ("=YEARS(20000)", "#VALUE! out of range: years count 20000 is out of range (limit 19998)"),
    ("=WEEKS(-1043498)", "#VALUE! out of range: weeks count -1043498 is out of range (limit 1043497)"),
    ("=SPAN(0, 0, 0, 0, 0, 0, 10^15)", "#VALUE! out of range: seconds count 1000000000000000 is "),
    ("=SPAN(0, 0, 0, 0, 0, 0, 10^300)", "#VALUE! out of range: seconds count "),
    ("=DATE(2023, 2, 29)", "#VALUE! out of range: "),
    ("=DATE(2024, 13, 1)", "#VALUE! out of range: "),
    ("=DATE(10000, 1, 1)", "#VALUE! out of range: "),
    ("=TIME(24, 0, 0)", "#VALUE! out of range: "),
    ('=TIMEZONE("Mars/Base")', "#VALUE! TIMEZONE: "),
    ('=TIMEZONE("+26:00")', "#VALUE! TIMEZONE: "),
    ('=IN_TZ(UTCNOW(), "Mars/Base")', "#VALUE! IN_TZ: "),
    (f'=ZONED({NY_GAP}, "America/New_York", "REJECT")', "#VALUE! ZONED: ambiguous local time ("),
    (f'=ZONED({NY_FOLD}, "America/New_York", "reject")', "#VALUE! ZONED: ambiguous local time ("),
    ('=PARSE_DATE("19/06", "%d/%m")', "#VALUE! "),
    ('=PARSE_DATE("2024-02-30")', "#VALUE! "),
    ('=PARSE_TIME("09:30 ")', "#VALUE! "),
    ('=PARSE_SPAN("soon")', "#VALUE! "),
    ("=DATEADD(DATE(9999, 12, 31), DAYS(1))", "#VALUE! "),
    ("=DATESUB(DATE(-9999, 1, 1), DAYS(1))", "#VALUE! "),
]


@pytest.mark.parametrize("formula, prefix", LIBRARY_FAILURES)
def test_library_failures_are_value_errors(sheet, formula, prefix):
    got = typed(sheet, formula)
    assert isinstance(got, str) and got.startswith(prefix), got


def test_undecodable_data_is_a_value_error(sheet):
    # A stored value whose text no longer decodes: every function reports the library's text.
    sheet.set_cells_typed([("B1", {"kind": "custom", "type_tag": "jdate", "data": "2026-02-30"})])
    for formula in ["=YEAR(B1)", "=DATEADD(B1, DAYS(1))", '=FORMAT(B1, "%Y")', "=DAYS_BETWEEN(B1, B1)"]:
        got = typed(sheet, formula)
        assert got.startswith("#VALUE! ") and "must be" not in got, (formula, got)
    assert typed(sheet, "=ISO(B1)") == "2026-02-30"
    sheet.set_cells([("B1", "")])


def test_arguments_from_cells_and_typed_literals(sheet):
    sheet.set_cells([("B1", "2026-04-02"), ("B2", "5d"), ("B3", "09:30"), ("B4", "Europe/Paris")])
    assert typed(sheet, "=DATEADD(B1, B2)") == d("2026-04-07")
    assert typed(sheet, "=DATEADD(B3, B2)") == v("DATEADD: span has calendar units; jtime has no calendar anchor")
    assert typed(sheet, "=ZONED(TO_DATETIME(B1, B3), B4)") == z("2026-04-02T09:30:00+02:00[Europe/Paris]")
    # a range is flattened into several arguments
    assert typed(sheet, "=YEAR(B1:B2)") == v("YEAR: expected 1 arg(s), got 2")
    sheet.set_cells([(c, "") for c in ("B1", "B2", "B3", "B4")])


def test_error_values_fail_the_type_test(sheet):
    sheet.set_cells([("B1", "=1/0")])
    assert typed(sheet, "=YEAR(B1)") == v("YEAR: arg #1 must be a jdate, jdatetime, or jzoned value")
    assert typed(sheet, "=DATE(B1, 1, 1)") == v("DATE: arg #1 must be a number")
    assert typed(sheet, "=WEEKDAY(DATE(2024, 6, 17), B1)") == v("WEEKDAY: iso arg must be a boolean")
    sheet.set_cells([("B1", "")])


def test_clock_functions_read_the_host_clock_and_zone(sheet):
    import datetime as pydt

    before = pydt.datetime.now(pydt.timezone.utc).replace(microsecond=0)
    today_before = pydt.date.today()
    sheet.set_cells([("B1", "=ISO(UTCNOW())"), ("B2", "=ISO(NOW())"), ("B3", "=ISO(TODAY())"),
                     ("B4", "=TZ_OFFSET_SECONDS(NOW())")])
    after = pydt.datetime.now(pydt.timezone.utc) + pydt.timedelta(seconds=1)
    utc, local, today, offset = (sheet.get_typed(c) for c in ("B1", "B2", "B3", "B4"))
    assert utc.endswith("+00:00[UTC]")
    for text in (utc, local):
        # whole seconds and the offset; Python reads at most six fraction digits
        stamp = text[: text.index("[")]
        offset_text = "+00:00" if stamp.endswith("Z") else stamp[-6:]
        instant = pydt.datetime.fromisoformat(stamp[:19] + offset_text)
        assert before <= instant <= after, text
    assert offset == pydt.datetime.now().astimezone().utcoffset().total_seconds()
    assert today in {today_before.isoformat(), pydt.date.today().isoformat()}
    sheet.set_cells([(c, "") for c in ("B1", "B2", "B3", "B4")])

