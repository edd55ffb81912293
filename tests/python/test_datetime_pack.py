"""Sheet.register_datetime(): what it installs, in which order, and how it fails."""

import pytest

import tabrix

Sheet = getattr(tabrix, "Sheet", None)
pytestmark = pytest.mark.skipif(
    Sheet is None or not hasattr(Sheet, "register_datetime"),
    reason="this build has no Sheet.register_datetime",
)

FUNCTIONS = """
DATE TODAY PARSE_DATE
YEARS MONTHS WEEKS DAYS HOURS MINUTES SECONDS SPAN PARSE_SPAN SPAN_TO_SECONDS SPAN_TO_DAYS
TIME PARSE_TIME
DATETIME PARSE_DATETIME
TIMEZONE ZONED TO_ZONED PARSE_ZONED IN_TZ TO_UTC NOW UTCNOW
YEAR MONTH DAY WEEKDAY DAYOFYEAR WEEKOFYEAR QUARTER IS_LEAP_YEAR HOUR MINUTE SECOND NANOSECOND
TZ_NAME TZ_OFFSET_SECONDS IS_DST TO_DATE TO_TIME TO_DATETIME FORMAT ISO
DAYS_BETWEEN HOURS_BETWEEN MINUTES_BETWEEN SECONDS_BETWEEN DATEADD DATESUB
""".split()


class Tagged:
    """A host type that claims every text starting with "@"."""

    def __init__(self, tag):
        self.type_tag = tag

    def parse_literal(self, text):
        return {"type_tag": self.type_tag, "data": text} if text.startswith("@") else None

    def display(self, value):
        return value["data"]

    def edit_repr(self, value):
        return value["data"]

    def compare(self, op, a, b):
        return None


def names(sheet):
    return [f["name"] for f in sheet.list_functions()]


def test_installs_the_functions_after_the_builtins_in_order():
    assert len(FUNCTIONS) == len(set(FUNCTIONS)) == 52
    s = Sheet()
    builtins = names(s)
    assert s.register_datetime() is None
    assert names(s) == builtins + FUNCTIONS


def test_installs_the_types_in_claiming_order():
    s = Sheet()
    s.register_datetime()
    s.set_cells([
        ("A1", "2026-04-02T09:30:00+02:00[Europe/Paris]"),
        ("A2", "2026-04-02T09:30"),
        ("A3", "2026-04-02"),
        ("A4", "09:30"),
        ("A5", "5d"),
        ("A6", "Paris"),
    ])
    assert [s.get_typed(c) for c in ("A1", "A2", "A3", "A4", "A5", "A6")] == [
        {"type_tag": "jzoned", "data": "2026-04-02T09:30:00+02:00[Europe/Paris]"},
        {"type_tag": "jdatetime", "data": "2026-04-02T09:30:00"},
        {"type_tag": "jdate", "data": "2026-04-02"},
        {"type_tag": "jtime", "data": "09:30:00"},
        {"type_tag": "jspan", "data": "P5D"},
        "Paris",
    ]
    # jtimezone values come from TIMEZONE only
    assert s.try_parse("jtimezone", "UTC", "") is None


def test_second_registration_fails_on_jzoned_and_changes_nothing():
    s = Sheet()
    s.register_datetime()
    before = names(s)
    with pytest.raises(ValueError, match=r"^custom type tag already registered: jzoned$"):
        s.register_datetime()
    assert names(s) == before
    s.set_cells([("A1", "2026-04-02T09:30:00+02:00[Europe/Paris]"), ("A2", "=HOUR(A1)")])
    assert s.get("A2") == "9"


def test_host_type_registered_first_stops_the_pack_at_its_tag():
    s = Sheet()
    builtins = names(s)
    s.register_type(Tagged("jdate"))
    with pytest.raises(ValueError, match=r"^custom type tag already registered: jdate$"):
        s.register_datetime()
    # jzoned and jdatetime stayed, no function was registered
    assert names(s) == builtins
    s.set_cells([("A1", "2026-04-02T09:30"), ("A2", "2026-04-02"), ("A3", "09:30")])
    assert s.get_typed("A1") == {"type_tag": "jdatetime", "data": "2026-04-02T09:30:00"}
    assert s.get_typed("A2") == "2026-04-02"  # the host's jdate handler declines it
    assert s.get_typed("A3") == "09:30"  # jtime was never registered


def test_host_handler_registered_first_claims_first():
    s = Sheet()
    s.register_type(Tagged("at"))
    s.register_datetime()
    s.set_cells([("A1", "@2026-04-02"), ("A2", "2026-04-02")])
    assert s.get_typed("A1") == {"type_tag": "at", "data": "@2026-04-02"}
    assert s.get_typed("A2") == {"type_tag": "jdate", "data": "2026-04-02"}


def test_host_function_with_a_pack_name_stops_the_pack_there():
    s = Sheet()
    builtins = names(s)
    s.register_function("hour", lambda args: 1)
    with pytest.raises(ValueError, match=r"^custom function name collides with existing: HOUR$"):
        s.register_datetime()
    at = FUNCTIONS.index("HOUR")
    assert names(s) == builtins + ["hour"] + FUNCTIONS[:at]


def test_registration_does_not_recalculate():
    s = Sheet()
    s.set_cells([("A1", "=DATE(2024, 1, 2)")])
    before = s.get("A1")
    s.register_datetime()
    assert s.get("A1") == before
    s.set_cells([("B1", "x")])
    assert s.get_typed("A1") == {"type_tag": "jdate", "data": "2024-01-02"}


def test_signature_and_arguments():
    assert Sheet.register_datetime.__text_signature__ == "($self)"
    with pytest.raises(TypeError, match=r"^register_datetime\(\) takes at most 0 arguments \(1 given\)$"):
        Sheet().register_datetime(1)


def test_saved_form_lists_and_reinstalls_the_pack():
    s = Sheet()
    s.register_datetime()
    s.set_cells([("A1", "2026-04-02"), ("A2", "=DATEADD(A1, DAYS(1))")])
    saved = s.to_dict()
    assert saved["packs"] == ["datetime"]
    t = Sheet()
    t.load_dict(saved)
    assert t.get_typed("A2") == {"type_tag": "jdate", "data": "2026-04-03"}
    assert Sheet().to_dict()["packs"] == []
