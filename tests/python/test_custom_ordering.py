"""Custom values (the date/time pack's, and a Python type's) in every function that tests
equality or order: a lookup finds what "=" finds, a sort orders what "<" orders, and criteria
texts compare through the type's parser. Expected values come from Python's own datetime."""

import datetime
import random

import pytest

from standard_support import Sheet, requires_pack

pytestmark = requires_pack

DATES = {"A1": "2024-02-29", "A2": "2023-12-31", "A3": "2024-01-15", "A4": "2024-02-29"}
CELLS = dict(
    DATES,
    B1="1", B2="2", B3="3", B4="4",
    C1="09:30", C2="08:00", C3="12:00",
    D1="2024-02-29", D2="2024-01-15", D3="2024-02-01", D4="08:00",
    E1="P1M", E2="P31D", E3="P1D",
    # A row for HLOOKUP: dates over numbers.
    F1="2024-03-01", G1="2024-01-01", H1="2024-02-01", F2="10", G2="20", H2="30",
)


@pytest.fixture(scope="module")
def sheet():
    s = Sheet()
    s.register_standard()
    s.register_datetime()
    s.set_cells(list(CELLS.items()))
    return s


def shown(sheet, formula):
    sheet.set_cells([("Z1", formula)])
    rows = sheet.get_array("Z1")
    return [r[0] for r in rows] if rows is not None else sheet.get("Z1")


@pytest.mark.parametrize(
    "formula, want",
    [
        ("=D1=A1", "TRUE"),
        ("=XLOOKUP(D1, A1:A4, B1:B4)", "1"),
        ("=XLOOKUP(D2, A1:A4, B1:B4)", "3"),
        ("=XLOOKUP(D1, A1:A4, B1:B4, \"none\", 0, -1)", "4"),  # from the last
        ("=XLOOKUP(D3, A1:A4, B1:B4, \"none\", -1)", "3"),  # next smaller: 2024-01-15
        ("=XLOOKUP(D3, A1:A4, B1:B4, \"none\", 1)", "1"),  # next larger: 2024-02-29
        ("=XLOOKUP(D3, A1:A4, B1:B4)", "#N/A"),
        ("=XLOOKUP(D3, SORT(A1:A4), SORT(A1:A4), \"none\", -1, 2)", "2024-01-15"),
        ("=XMATCH(D1, A1:A4, 0, -1)", "4"),
        ("=XMATCH(D2, SORT(A1:A4), 0, 2)", "2"),
        ("=MATCH(D2, A1:A4, 0)", "3"),
        ("=MATCH(D3, SORT(A1:A4), 1)", "2"),  # largest not above, in ascending order
        ("=MATCH(D3, SORT(A1:A4, 1, FALSE), -1)", "2"),  # smallest not below, descending
        ("=MATCH(D3, A1:A4, 0)", "#N/A"),
        ("=MATCH(1, A1:A4, 0)", "#N/A"),  # a number never equals a date
        ("=VLOOKUP(D2, A1:B4, 2, FALSE)", "3"),
        ("=VLOOKUP(D3, SORT(A1:B4), 2, TRUE)", "3"),
        ("=HLOOKUP(D3, F1:H2, 2, FALSE)", "30"),
        ("=HLOOKUP(D2, G1:H2, 2, TRUE)", "20"),  # largest not above, in a sorted row
        ("=SWITCH(D2, A1, \"leap\", A3, \"mid\", \"none\")", "mid"),
        ("=COUNTIF(A1:A4, D1)", "2"),
        ("=COUNTIF(A1:A4, \"2024-02-29\")", "2"),
        ("=COUNTIF(A1:A4, \">=2024-01-01\")", "3"),
        ("=COUNTIF(A1:A4, \"<2024-01-01\")", "1"),
        ("=COUNTIF(A1:A4, \"<>2024-02-29\")", "2"),
        ("=COUNTIF(A1:A4, \">5\")", "0"),  # a date is neither above nor below a number
        ("=COUNTIF(A1:A4, \"<>5\")", "4"),
        ("=COUNTIFS(A1:A4, \">=2024-01-01\", B1:B4, \">1\")", "2"),
        ("=SUMIF(A1:A4, \"2024-02-29\", B1:B4)", "5"),
        ("=SUMIFS(B1:B4, A1:A4, \">2024-01-15\")", "5"),
        ("=AVERAGEIF(A1:A4, \">2024-01-01\", B1:B4)", str((1 + 3 + 4) / 3)),
        ("=AVERAGEIFS(B1:B4, A1:A4, D1)", "2.5"),
        ("=MAXIFS(B1:B4, A1:A4, \"<=2024-01-15\")", "3"),
        ("=MINIFS(B1:B4, A1:A4, \">=2024-02-29\")", "1"),
        ("=XLOOKUP(D4, C1:C3, B1:B3)", "2"),
        ("=COUNTIF(C1:C3, \">09:00\")", "2"),
        ("=MATCH(E2, E1:E3, 0)", "1"),  # P31D equals P1M (January 1970)
        ("=COUNTIF(E1:E3, \">P2D\")", "2"),
        ("=COUNTIF(E1:E3, E1)", "2"),
        ("=ROWS(UNIQUE(E1:E3))", "2"),
    ],
)
def test_functions_compare_custom_values(sheet, formula, want):
    assert shown(sheet, formula) == want


@pytest.mark.parametrize(
    "formula, cells",
    [
        ("=SORT(A1:A4)", ["A2", "A3", "A1", "A4"]),
        ("=SORT(A1:A4, 1, FALSE)", ["A1", "A4", "A3", "A2"]),
        ("=SORT(C1:C3)", ["C2", "C1", "C3"]),
        ("=SORT(E1:E3)", ["E3", "E1", "E2"]),  # P1M and P31D are equal: input order kept
        ("=SORT(E1:E3, 1, FALSE)", ["E1", "E2", "E3"]),
        ("=SORTBY(A1:A4, A1:A4, -1)", ["A1", "A4", "A3", "A2"]),
        ("=UNIQUE(A1:A4)", ["A1", "A2", "A3"]),
        ("=UNIQUE(E1:E3)", ["E1", "E3"]),
    ],
)
def test_sort_and_unique_order_custom_values(sheet, formula, cells):
    assert shown(sheet, formula) == [sheet.get(c) for c in cells]


def test_random_dates_against_python():
    """SORT, UNIQUE, COUNTIF, XLOOKUP and MATCH over random dates, checked with datetime."""
    rng = random.Random(7)
    base = datetime.date(2020, 1, 1)
    days = [base + datetime.timedelta(days=rng.randrange(60)) for _ in range(40)]
    probe = base + datetime.timedelta(days=30)
    s = Sheet()
    s.register_standard()
    s.register_datetime()
    s.set_cells([(f"A{i + 1}", d.isoformat()) for i, d in enumerate(days)] +
                [(f"B{i + 1}", str(i + 1)) for i in range(len(days))] +
                [("D1", probe.isoformat())])
    n = len(days)
    assert shown(s, f"=SORT(A1:A{n})") == sorted(d.isoformat() for d in days)
    assert shown(s, f"=UNIQUE(A1:A{n})") == list(dict.fromkeys(d.isoformat() for d in days))
    for op, test in [(">=", probe.__le__), ("<", probe.__gt__), ("<>", probe.__ne__)]:
        want = sum(1 for d in days if test(d))
        assert shown(s, f'=COUNTIF(A1:A{n}, "{op}{probe.isoformat()}")') == str(want)
    want = str(days.index(probe) + 1) if probe in days else "#N/A"
    assert shown(s, f"=XLOOKUP(D1, A1:A{n}, B1:B{n})") == want
    ordered = sorted(days)
    below = [i for i, d in enumerate(ordered) if d <= probe]
    assert shown(s, f"=MATCH(D1, SORT(A1:A{n}), 1)") == str(below[-1] + 1)


class Version:
    """Versions "v1.10": the data "1.10" orders by its numbers, not by its bytes, and "1.01"
    equals "1.1". Counts the compare calls."""

    type_tag = "ver"
    calls = 0

    @staticmethod
    def parse_literal(text):
        if text.startswith("v") and text[1:].replace(".", "").isdigit():
            return {"type_tag": "ver", "data": text[1:]}
        return None

    @staticmethod
    def display(value):
        return "v" + value["data"]

    @staticmethod
    def edit_repr(value):
        return "v" + value["data"]

    @classmethod
    def compare(cls, op, lhs, rhs):
        cls.calls += 1
        if not (isinstance(lhs, dict) and isinstance(rhs, dict)):
            return None
        a = tuple(int(p) for p in lhs["data"].split("."))
        b = tuple(int(p) for p in rhs["data"].split("."))
        return {"=": a == b, "<>": a != b, "<": a < b, ">": a > b, "<=": a <= b, ">=": a >= b}[op]


@pytest.fixture
def versions():
    s = Sheet()
    s.register_standard()
    s.register_type(Version())
    s.set_cells([("A1", "v1.10"), ("A2", "v1.9"), ("A3", "v1.01"), ("A4", "v2.0"),
                 ("B1", "a"), ("B2", "b"), ("B3", "c"), ("B4", "d"), ("D1", "v1.1")])
    return s


@pytest.mark.parametrize(
    "formula, want",
    [
        ("=XLOOKUP(D1, A1:A4, B1:B4)", "c"),  # 1.01 = 1.1
        ("=MATCH(D1, A1:A4, 0)", "3"),
        ("=COUNTIF(A1:A4, \">v1.9\")", "2"),  # the criterion text parsed as a version
        ("=COUNTIF(A1:A4, D1)", "1"),
        ("=SUMIF(A1:A4, \"<v2\", A1:A4)", "0"),  # versions are not numbers
        ("=ROWS(UNIQUE(A1:A4))", "4"),
    ],
)
def test_python_type_with_compare(versions, formula, want):
    assert shown(versions, formula) == want


def test_python_type_sorts_by_its_compare(versions):
    assert shown(versions, "=SORT(A1:A4)") == ["1.01", "1.9", "1.10", "2.0"]
    assert shown(versions, "=SORT(A1:A4, 1, FALSE)") == ["2.0", "1.10", "1.9", "1.01"]


def test_plain_lookup_asks_no_handler_without_custom_values(versions):
    versions.set_cells([("C1", "1"), ("C2", "2"), ("C3", "3")])
    Version.calls = 0
    assert shown(versions, "=XLOOKUP(2, C1:C3, B1:B3)") == "b"
    assert shown(versions, "=COUNTIF(C1:C3, \">1\")") == "2"
    assert shown(versions, "=SORT(C1:C3)") == ["1", "2", "3"]
    assert Version.calls == 0


def test_a_failing_compare_matches_nothing_and_sorts_by_data():
    """A handler error is what "=" reports; a lookup or criterion treats it as no match (as an
    error cell of A1:A2=D1 is not TRUE), and a sort falls back to the type tag and data."""

    class Broken:
        type_tag = "broken"
        parse_literal = staticmethod(lambda t: {"type_tag": "broken", "data": t[1:]}
                                     if t.startswith("!") else None)
        display = edit_repr = staticmethod(lambda v: v["data"])

        @staticmethod
        def compare(op, lhs, rhs):
            raise ValueError("cannot compare")

    s = Sheet()
    s.register_standard()
    s.register_type(Broken())
    s.set_cells([("A1", "!b"), ("A2", "!a"), ("B1", "1"), ("B2", "2"), ("D1", "!a")])
    assert shown(s, "=A2=D1") == "ValueError: cannot compare"
    assert shown(s, '=XLOOKUP(D1, A1:A2, B1:B2, "none")') == "none"
    assert shown(s, "=COUNTIF(A1:A2, D1)") == "0"
    assert shown(s, '=COUNTIF(A1:A2, "<>!a")') == "0"  # "<>" fails as well: not TRUE
    assert shown(s, "=SORT(A1:A2)") == ["a", "b"]
