"""The standard pack beside the `formulas` package (another engine, test-only) on formulas
where both follow the usual spreadsheet semantics.

Where they differ, this engine keeps its own reading, and the cases are listed below:
- COUNTIF/SUMIF text criteria: matched ignoring case here (as other spreadsheets do);
  `formulas` matches case-sensitively.
- SEARCH with wildcards: `formulas` does not read "*" and "?" in SEARCH.
- Numeric texts and booleans in ranges count in MEDIAN, STDEV and the other statistics here,
  as the engine's SUM counts them; other spreadsheets skip them in ranges.
- CHAR and CODE use Unicode code points here, not a legacy code page.
- TRIM cuts runs of inner spaces to one here, as other spreadsheets do; `formulas` keeps them.
(QUOTIENT and COMBIN, which `formulas` lacks, are compared with Python's math instead.)
"""

import pytest

from standard_support import requires_pack, standard_sheet, value_of

pytestmark = requires_pack
formulas = pytest.importorskip("formulas")

SHARED = [
    "=MROUND(10, 3)", "=CEILING(-2.5, 2)", "=FLOOR(-2.5, -2)", "=TRUNC(-4.567, 2)",
    "=ROUNDUP(3.21, 1)", "=ROUNDDOWN(-3.29, 1)", "=MOD(-7, 3)",
    "=POWER(2, 0.5)", "=LOG(100, 10)", "=LN(10)", "=SIGN(-3)", "=FACT(10)",
    "=GCD(24, 36)", "=LCM(4, 6)", "=PRODUCT(2, 3, 4)", "=SUMSQ(1, 2, 3)",
    "=SUMPRODUCT({1,2,3}, {4,5,6})",
    "=LEFT(\"spreadsheet\", 6)", "=RIGHT(\"spreadsheet\", 5)", "=MID(\"spreadsheet\", 3, 4)",
    "=TRIM(\"  ab  \")", "=SUBSTITUTE(\"a-b-c\", \"-\", \"+\", 2)",
    "=REPLACE(\"abcdef\", 2, 3, \"X\")", "=FIND(\"c\", \"abcabc\", 4)", "=REPT(\"ab\", 3)",
    "=EXACT(\"a\", \"A\")", "=PROPER(\"hello wORLD\")", "=VALUE(\"12.5\")",
    "=VLOOKUP(2, {1,\"a\";2,\"b\";3,\"c\"}, 2, FALSE)", "=VLOOKUP(2.5, {1,\"a\";2,\"b\";3,\"c\"}, 2)",
    "=HLOOKUP(3, {1,2,3;\"a\",\"b\",\"c\"}, 2, FALSE)", "=MATCH(25, {10,20,30})",
    "=MATCH(\"b\", {\"a\",\"b\"}, 0)", "=INDEX({1,2;3,4}, 2, 2)", "=CHOOSE(3, 1, 2, 3)",
    "=MEDIAN(1, 2, 3, 10)", "=STDEV(2, 4, 4, 4, 5, 5, 7, 9)", "=VARP(1, 2, 3, 4)",
    "=LARGE({3,9,5}, 2)", "=SMALL({3,9,5}, 2)", "=RANK(5, {3,9,5})",
    "=PERCENTILE({1,2,3,4}, 0.3)", "=QUARTILE({1,2,3,4,5}, 3)", "=CORREL({1,2,3}, {2,4,7})",
    "=SUMIF({1,5,9}, \">4\")", "=COUNTIF({1,5,9}, \"<>5\")", "=AVERAGEIF({1,2,3,4}, \">=2\")",
    "=AND(TRUE, 1)", "=OR(FALSE, 0)", "=XOR(TRUE, TRUE)", "=NOT(0)",
    "=IFERROR(1/0, 7)", "=ISNUMBER(1)", "=ISTEXT(1)",
]


def _theirs(formula):
    value = formulas.Parser().ast(formula)[1].compile()()
    value = getattr(value, "tolist", lambda: value)()
    while isinstance(value, list):
        value = value[0]
    return value


@pytest.fixture(scope="module")
def sheet():
    return standard_sheet()


@pytest.mark.parametrize("formula", SHARED)
def test_agrees_with_formulas(sheet, formula):
    theirs = _theirs(formula)
    ours = value_of(sheet, formula)
    if type(theirs).__name__ in ("bool", "bool_"):
        assert ours == ("TRUE" if theirs else "FALSE")
    elif isinstance(theirs, (int, float)):
        assert float(ours) == pytest.approx(float(theirs), rel=1e-12)
    else:
        assert ours == str(theirs)
