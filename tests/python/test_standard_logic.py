"""The logic and information groups of the standard pack, through formulas on a sheet."""

import pytest

from standard_support import array_of, requires_pack, standard_sheet, value_of

pytestmark = requires_pack


@pytest.fixture(scope="module")
def sheet():
    return standard_sheet()


@pytest.mark.parametrize(
    "formula, want",
    [
        ("=AND(TRUE, 1, \"x\")", "TRUE"),  # a non-empty text is true, as everywhere in the engine
        ("=AND(A1:A3)", "TRUE"),  # empty cells are skipped
        ("=AND(A5)", "#VALUE!"),  # nothing left to test
        ("=AND(1, A4)", "#N/A"),  # an error value is the failure
        ("=OR(FALSE, 0, \"\")", "FALSE"),
        ("=OR(FALSE, A1:A3)", "TRUE"),
        ("=XOR(TRUE, TRUE, TRUE)", "TRUE"),
        ("=XOR(1, 1)", "FALSE"),
        ("=NOT(0)", "TRUE"),
        ("=NOT(A5)", "TRUE"),
        ("=NOT(1/0)", "#DIV/0!"),
        ("=NOT()", "#VALUE! NOT: expected 1 arg"),
        # IFERROR and IFNA see a failing argument as its error value.
        ("=IFERROR(1/0, \"x\")", "x"),
        ("=IFERROR(A4, \"x\")", "x"),
        ("=IFERROR(5, \"x\")", "5"),
        ("=IFERROR(NOSUCH(1), 0)", "0"),
        ("=IFERROR(1/0, 1/0)", "#DIV/0!"),
        ("=IFNA(A4, \"missing\")", "missing"),
        ("=IFNA(1/0, \"missing\")", "#DIV/0!"),
        ("=IFNA(MATCH(9, {1,2}, 0), -1)", "-1"),
        # The inner #N/A is a value, and + with a value that has no number joins texts.
        ("=IFERROR(IFERROR(1/0, A4) + 1, \"outer\")", "#N/A1"),
        ("=IFS(A1 > 5, \"big\", A1 > 0, \"small\")", "small"),
        ("=IFS(FALSE, 1)", "#N/A"),
        ("=IFS(TRUE, 1, FALSE)", "#VALUE! IFS: expected pairs of condition and value"),
        ("=IFS(A4, 1, TRUE, 2)", "#N/A"),  # the error of a condition is the failure
        ("=SWITCH(\"b\", \"a\", 1, \"B\", 2)", "2"),  # texts match ignoring case
        ("=SWITCH(1, \"1\", \"text\", 1, \"number\")", "number"),  # kinds never mix
        ("=SWITCH(3, 1, \"a\", 2, \"b\", \"other\")", "other"),
        ("=SWITCH(3, 1, \"a\")", "#N/A"),
        ("=CHOOSE(2, \"a\", \"b\", \"c\")", "b"),
        ("=CHOOSE(2.9, \"a\", \"b\", \"c\")", "b"),
        ("=CHOOSE(4, \"a\", \"b\", \"c\")", "#VALUE!"),
        ("=CHOOSE(0, \"a\")", "#VALUE!"),
    ],
)
def test_logic(sheet, formula, want):
    assert value_of(sheet, formula, A1="1", A2=None, A3="TRUE", A4="=MATCH(9, {1}, 0)", A5=None) == want


@pytest.mark.parametrize(
    "formula, want",
    [
        # value: number, numeric text, text, boolean, empty, #DIV/0!, #N/A
        ("=ISNUMBER(A1:G1)", ["TRUE", "FALSE", "FALSE", "FALSE", "FALSE", "FALSE", "FALSE"]),
        ("=ISTEXT(A1:G1)", ["FALSE", "TRUE", "TRUE", "FALSE", "FALSE", "FALSE", "FALSE"]),
        ("=ISLOGICAL(A1:G1)", ["FALSE", "FALSE", "FALSE", "TRUE", "FALSE", "FALSE", "FALSE"]),
        ("=ISBLANK(A1:G1)", ["FALSE", "FALSE", "FALSE", "FALSE", "TRUE", "FALSE", "FALSE"]),
        ("=ISERROR(A1:G1)", ["FALSE", "FALSE", "FALSE", "FALSE", "FALSE", "TRUE", "TRUE"]),
        ("=ISERR(A1:G1)", ["FALSE", "FALSE", "FALSE", "FALSE", "FALSE", "TRUE", "FALSE"]),
        ("=ISNA(A1:G1)", ["FALSE", "FALSE", "FALSE", "FALSE", "FALSE", "FALSE", "TRUE"]),
        ("=N(A1:G1)", ["2.5", "0", "0", "1", "0", "#DIV/0!", "#N/A"]),
        ("=T(A1:G1)", ["", "5", "x", "", "", "#DIV/0!", "#N/A"]),
    ],
)
def test_information_over_a_row_of_every_kind(sheet, formula, want):
    cells = dict(A1="2.5", B1='="5"', C1="x", D1="TRUE", E1=None, F1="=1/0", G1="=MATCH(9, {1}, 0)")
    assert array_of(sheet, formula, **cells) == [want]


@pytest.mark.parametrize(
    "formula, want",
    [
        ("=ISERROR(1/0)", "TRUE"),
        ("=ISERR(MATCH(9, {1}, 0))", "FALSE"),
        ("=ISNA(VLOOKUP(9, {1,2}, 2, FALSE))", "TRUE"),
        ("=ISERROR({1,2}+{1,2,3})", "TRUE"),
        ("=ISNUMBER(1/0)", "#DIV/0!"),  # only the three error tests receive failures
        # #NUM!, written or computed, is an error but not #N/A.
        ("=ISERROR(#NUM!)", "TRUE"),
        ("=ISERR(SQRT(-1))", "TRUE"),
        ("=ISNA(#NUM!)", "FALSE"),
        ("=IFERROR(#NUM!, \"x\")", "x"),
        ("=IFNA(SQRT(-1), \"x\")", "#NUM!"),
        ("=N(\"7\")", "0"),
        ("=T(7)", ""),
    ],
)
def test_error_tests_receive_failures(sheet, formula, want):
    assert value_of(sheet, formula) == want
