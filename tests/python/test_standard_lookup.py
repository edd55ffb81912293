"""The lookup and array group of the standard pack. The fixture is a small table:

    A       B      C
 1  10      apple  TRUE
 2  20      Pear   FALSE
 3  30      plum   TRUE
 4  30      kiwi   (empty)
"""

import pytest

from standard_support import array_of, requires_pack, standard_sheet, value_of

pytestmark = requires_pack

TABLE = dict(A1="10", A2="20", A3="30", A4="30", B1="apple", B2="Pear", B3="plum", B4="kiwi",
             C1="TRUE", C2="FALSE", C3="TRUE", C4=None)


@pytest.fixture(scope="module")
def sheet():
    s = standard_sheet()
    s.set_cells([(k, v or "") for k, v in TABLE.items()])
    return s


@pytest.mark.parametrize(
    "formula, want",
    [
        ("=MATCH(20, A1:A4, 0)", "2"),
        ("=MATCH(25, A1:A4)", "2"),  # largest not above, in ascending order
        ("=MATCH(30, A1:A4, 1)", "4"),  # the last of equal values
        ("=MATCH(5, A1:A4, 1)", "#N/A"),
        ("=MATCH(\"PEAR\", B1:B4, 0)", "2"),  # ignoring case
        ("=MATCH(\"p*m\", B1:B4, 0)", "3"),
        ("=MATCH(\"?ear\", B1:B4, 0)", "2"),
        ("=MATCH(\"20\", A1:A4, 0)", "#N/A"),  # a text never matches a number
        ("=MATCH(25, {40,30,20,10}, -1)", "2"),
        ("=MATCH(1, A1:B2, 0)", "#N/A"),  # not a single row or column
        ("=MATCH(1/0, A1:A4, 0)", "#DIV/0!"),
        ("=XMATCH(30, A1:A4)", "3"),
        ("=XMATCH(30, A1:A4, 0, -1)", "4"),
        ("=XMATCH(25, A1:A4, -1)", "2"),
        ("=XMATCH(25, A1:A4, 1)", "3"),
        ("=XMATCH(\"p*\", B1:B4)", "#N/A"),  # wildcards only with match mode 2
        ("=XMATCH(\"p*\", B1:B4, 2)", "2"),
        ("=XMATCH(20, A1:A4, 0, 2)", "2"),
        ("=XMATCH(25, A1:A4, -1, 2)", "2"),
        ("=XMATCH(25, {40,30,20,10}, 1, -2)", "2"),
        ("=XMATCH(1, A1:A4, 3)", "#VALUE! match_mode must be 0, -1, 1 or 2"),
        ("=XMATCH(1, A1:A4, 0, 0)", "#VALUE! search_mode must be 1, -1, 2 or -2"),
        ("=XLOOKUP(\"plum\", B1:B4, A1:A4)", "30"),
        ("=XLOOKUP(\"fig\", B1:B4, A1:A4)", "#N/A"),
        ("=XLOOKUP(\"fig\", B1:B4, A1:A4, \"none\")", "none"),
        ("=XLOOKUP(25, A1:A4, B1:B4, 0, 1)", "plum"),
        ("=XLOOKUP(1, A1:A4, B1:B3)",
         "#VALUE! XLOOKUP: lookup and return arrays must have matching lengths"),
        ("=VLOOKUP(20, A1:C4, 2, FALSE)", "Pear"),
        ("=VLOOKUP(25, A1:C4, 2)", "Pear"),
        ("=VLOOKUP(30, A1:C4, 3, TRUE)", None),  # the last 30, whose C is empty
        ("=VLOOKUP(99, A1:C4, 4, FALSE)", "#REF!"),
        ("=VLOOKUP(20, A1:C4, 0, FALSE)", "#VALUE!"),
        ("=VLOOKUP(21, A1:C4, 2, FALSE)", "#N/A"),
        ("=HLOOKUP(\"k*\", B1:B4, 1, FALSE)", "#N/A"),
        ("=HLOOKUP(20, TRANSPOSE(A1:B4), 2, FALSE)", "Pear"),
        ("=INDEX(A1:C4, 2, 2)", "Pear"),
        ("=INDEX(B1:B4, 3)", "plum"),
        ("=INDEX({1,2,3}, 2)", "2"),
        ("=INDEX(A1:C4, 5, 1)", "#REF!"),
        ("=INDEX(A1:C4, -1, 1)", "#REF!"),
        ("=ROWS(A1:C4)", "4"),
        ("=COLUMNS(A1:C4)", "3"),
        ("=TAKE(A1:A4, 0)", "#VALUE!"),
        ("=DROP(A1:A4, 4)", "#VALUE!"),
        ("=CHOOSEROWS(A1:A4, 5)", "#VALUE!"),
        ("=CHOOSEROWS(A1:A4, -10^19)", "#VALUE!"),
        ("=CHOOSECOLS(A1:C4, 0)", "#VALUE!"),
        ("=TOCOL(C4, 1)", "#VALUE!"),
        ("=TOCOL(A1:A4, 4)", "#VALUE!"),
        ("=WRAPROWS(A1:B2, 2)", "#VALUE!"),
        ("=WRAPROWS(A1:A4, 0)", "#NUM!"),
        ("=WRAPROWS(A1:A4, 200000)", "#SIZE! WRAPROWS exceeds 100000 cells"),
        ("=EXPAND(A1:A4, 2)", "#VALUE!"),
        ("=EXPAND(A1, 1000, 1000)", "#SIZE! EXPAND exceeds 100000 cells"),
        ("=SORTBY(A1:A4, B1:B3)", "#VALUE! SORTBY: by_array must match array"),
        ("=SORTBY(A1:A4, B1:B4, 2)", "#VALUE! SORTBY: order must be 1 or -1"),
        # A row key after a column key once read past the end of the shorter key.
        ("=SORTBY({1,2,3;4,5,6}, {1,2,3}, 1, {1;2}, 1)",
         "#VALUE! SORTBY: by_arrays must all be rows or all columns"),
        ("=SORTBY({1,2;3,4;5,6}, {1;2;3}, 1, {1,2}, 1)",
         "#VALUE! SORTBY: by_arrays must all be rows or all columns"),
        ("=VSTACK(SEQUENCE(60000), SEQUENCE(50000))", "#SIZE! VSTACK exceeds 100000 cells"),
    ],
)
def test_lookup_values_and_errors(sheet, formula, want):
    assert value_of(sheet, formula) == want


@pytest.mark.parametrize(
    "formula, want",
    [
        ("=XLOOKUP(20, A1:A4, B1:C4)", [["Pear", "FALSE"]]),
        ("=XLOOKUP(\"Pear\", TRANSPOSE(B1:B2), TRANSPOSE(A1:B2))", [["20"], ["Pear"]]),
        ("=INDEX(A1:C4, 0, 2)", [["apple"], ["Pear"], ["plum"], ["kiwi"]]),
        ("=INDEX(A1:C2, 2, 0)", [["20", "Pear", "FALSE"]]),
        ("=TAKE(A1:B4, -2, 1)", [["30"], ["30"]]),
        ("=DROP(A1:B4, 3, -1)", [["30"]]),
        ("=CHOOSEROWS(B1:B4, -1, {1,1})", [["kiwi"], ["apple"], ["apple"]]),
        ("=CHOOSECOLS(A1:C1, 3, 1)", [["TRUE", "10"]]),
        ("=VSTACK({1,2}, 3)", [["1", "2"], ["3", "#N/A"]]),
        ("=HSTACK({1;2}, {3})", [["1", "3"], ["2", "#N/A"]]),
        ("=TOCOL(A3:C4, 1)", [["30"], ["plum"], ["TRUE"], ["30"], ["kiwi"]]),
        ("=TOROW({1,2;3,4}, 0, TRUE)", [["1", "3", "2", "4"]]),
        ("=TOCOL({1,2;3,4}/{1,0;1,1}, 2)", [["1"], ["3"], ["4"]]),
        ("=WRAPROWS(A1:A4, 3)", [["10", "20", "30"], ["30", "#N/A", "#N/A"]]),
        ("=WRAPCOLS(A1:A3, 2, 0)", [["10", "30"], ["20", "0"]]),
        ("=EXPAND({1,2}, 2, 3, \"-\")", [["1", "2", "-"], ["-", "-", "-"]]),
        ("=SORTBY(B1:B4, A1:A4, -1, B1:B4, 1)", [["kiwi"], ["plum"], ["Pear"], ["apple"]]),
        ("=SORTBY(A1:C1, {3,1,2})", [["apple", "TRUE", "10"]]),
    ],
)
def test_array_results_spill(sheet, formula, want):
    assert array_of(sheet, formula) == want


# Approximate and binary searches at both ends of a sorted vector: a search that stops one
# element short of the end, or that reports the first element for a key below it, shows here.
# E1:E4 and the row G1:J1 hold 1..4, with "a".."d" beside and below them.
ENDS = dict(E1="1", E2="2", E3="3", E4="4", F1="a", F2="b", F3="c", F4="d",
            G1="1", H1="2", I1="3", J1="4", G2="a", H2="b", I2="c", J2="d")


@pytest.mark.parametrize(
    "formula, want",
    [
        ("=MATCH(99, E1:E4)", "4"),
        ("=MATCH(4, E1:E4, 1)", "4"),
        ("=MATCH(0, E1:E4)", "#N/A"),
        ("=MATCH(0, {4,3,2,1}, -1)", "4"),
        ("=MATCH(99, {4,3,2,1}, -1)", "#N/A"),
        ("=VLOOKUP(99, E1:F4, 2, TRUE)", "d"),
        ("=VLOOKUP(4, E1:F4, 2)", "d"),
        ("=VLOOKUP(0, E1:F4, 2, TRUE)", "#N/A"),
        ("=HLOOKUP(99, G1:J2, 2, TRUE)", "d"),
        ("=HLOOKUP(0, G1:J2, 2, TRUE)", "#N/A"),
        ("=XMATCH(99, E1:E4, -1, 2)", "4"),
        ("=XMATCH(4, E1:E4, 0, 2)", "4"),
        ("=XMATCH(0, E1:E4, -1, 2)", "#N/A"),
        ("=XMATCH(0, E1:E4, 1, 2)", "1"),
        ("=XMATCH(99, E1:E4, 1, 2)", "#N/A"),
        ("=XMATCH(0, {4,3,2,1}, 1, -2)", "4"),
        ("=XMATCH(99, {4,3,2,1}, -1, -2)", "1"),
        ("=XMATCH(0, {4,3,2,1}, -1, -2)", "#N/A"),
        ("=XLOOKUP(99, E1:E4, F1:F4, \"none\", -1, 2)", "d"),
        ("=XLOOKUP(4, E1:E4, F1:F4, \"none\", 0, 2)", "d"),
        ("=XLOOKUP(0, E1:E4, F1:F4, \"none\", -1, 2)", "none"),
        ("=XLOOKUP(0, G1:J1, G2:J2, \"none\", 1, 2)", "a"),
    ],
)
def test_sorted_searches_reach_both_ends(formula, want):
    s = standard_sheet()
    s.set_cells(list(ENDS.items()))
    assert value_of(s, formula) == want
