"""The conditional aggregates of the standard pack: a table of criteria and errors, then random
sheets (fixed seeds) compared with a small model of the criteria built on fnmatch."""

import fnmatch
import random

import pytest

from standard_support import number_of, requires_pack, standard_sheet, value_of

pytestmark = requires_pack

# A1:A6 numbers and texts, B1:B6 labels, C1:C6 amounts.
CELLS = dict(A1="5", A2="10", A3="x", A4=None, A5="TRUE", A6="=1/0",
             B1="red", B2="Red", B3="blue", B4="green", B5="r*d", B6="",
             C1="1", C2="2", C3="4", C4="8", C5="16", C6="32")


@pytest.fixture(scope="module")
def sheet():
    s = standard_sheet()
    s.set_cells([(k, v or "") for k, v in CELLS.items()])
    return s


@pytest.mark.parametrize(
    "formula, want",
    [
        ("=COUNTIF(A1:A6, 5)", "1"),
        ("=COUNTIF(A1:A6, \">5\")", "1"),
        ("=COUNTIF(A1:A6, \"<=10\")", "2"),
        ("=COUNTIF(A1:A6, \"<>5\")", "5"),  # every other cell, the empty one included
        ("=COUNTIF(A1:A6, \"=\")", "1"),  # empty cells
        ("=COUNTIF(A1:A6, \"<>\")", "5"),  # non-empty cells
        ("=COUNTIF(B1:B6, \"\")", "1"),  # empty cells and empty texts
        ("=COUNTIF(A1:A6, TRUE)", "1"),
        ("=COUNTIF(A1:A6, \"true\")", "1"),
        ("=COUNTIF(A1:A6, \"#DIV/0!\")", "1"),
        ("=COUNTIF(B1:B6, \"red\")", "2"),  # ignoring case
        ("=COUNTIF(B1:B6, \"r*\")", "3"),
        ("=COUNTIF(B1:B6, \"r~*d\")", "1"),
        ("=COUNTIF(B1:B6, \"?????\")", "1"),
        ("=COUNTIF(B1:B6, \">q\")", "3"),  # texts above q: red, Red, r*d
        ("=COUNTIF(A1:A6, A4)", "0"),  # an empty criterion is the number 0
        ("=COUNTIF(A1:A6, 1/0)", "#DIV/0!"),
        ("=SUMIF(B1:B6, \"red\", C1:C6)", "3"),
        ("=SUMIF(A1:A6, \">0\")", "15"),
        ("=SUMIF(B1:B6, \"<>blue\", A1:A6)", "#DIV/0!"),  # a matching error is the failure
        ("=SUMIF(B1:B6, \"red\", C1:C5)", "#VALUE! SUMIF: ranges must have the same shape"),
        ("=SUMIFS(C1:C6, B1:B6, \"r*\", A1:A6, \">=5\")", "3"),
        ("=SUMIFS(C1:C6, B1:B6, \"r*\", A1:A6)",
         "#VALUE! SUMIFS: expected pairs of range and criteria"),
        ("=COUNTIFS(B1:B6, \"<>blue\", C1:C6, \">2\")", "3"),
        ("=AVERAGEIF(C1:C6, \">4\")", "18.666666666666668"),
        ("=AVERAGEIF(C1:C6, \">100\")", "#DIV/0!"),
        ("=AVERAGEIFS(C1:C6, B1:B6, \"red\")", "1.5"),
        ("=MAXIFS(C1:C6, B1:B6, \"r*\")", "16"),
        ("=MINIFS(C1:C6, B1:B6, \"r*\")", "1"),
        ("=MAXIFS(C1:C6, B1:B6, \"none\")", "0"),
        ("=COUNTA(A1:A6, \"\", 1)", "7"),
        ("=COUNTBLANK(A1:B6)", "2"),
    ],
)
def test_criteria_and_errors(sheet, formula, want):
    assert value_of(sheet, formula) == want


# ---- The model: criteria as other spreadsheets read them, texts matched with fnmatch ----------

def _op_and_operand(criterion):
    for op in ("<>", "<=", ">=", "=", "<", ">"):
        if criterion.startswith(op):
            return op, criterion[len(op):]
    return "=", criterion


def _pattern(operand):
    """A criterion text as an fnmatch pattern: ~ escapes, [ is literal, case folded."""
    out, i = [], 0
    while i < len(operand):
        c = operand[i]
        if c == "~" and i + 1 < len(operand):
            out.append("[" + operand[i + 1] + "]")
            i += 2
            continue
        out.append("[[]" if c == "[" else c)
        i += 1
    return "".join(out).lower()


def model_matches(cell, criterion):
    op, operand = _op_and_operand(criterion)
    try:
        number = float(operand)
    except ValueError:
        number = None
    equal = op in ("=", "<>")
    if number is not None:
        if not isinstance(cell, float):
            return op == "<>"
        ok = {"=": cell == number, "<>": cell != number, "<": cell < number,
              "<=": cell <= number, ">": cell > number, ">=": cell >= number}[op]
        return ok
    if not isinstance(cell, str):
        return op == "<>"
    if equal:
        hit = fnmatch.fnmatchcase(cell.lower(), _pattern(operand))
        return hit if op == "=" else not hit
    a, b = cell.lower(), operand.lower()
    return {"<": a < b, "<=": a <= b, ">": a > b, ">=": a >= b}[op]


WORDS = ["ab", "abc", "b", "ba", "cab", "ABC", "a*c", "ac", "bb"]
CRITERIA = ["a*", "*b", "?b", "a?c", "*", "a~*c", "<>a*", "ab", "<>ab", ">b", "<=ab",
            ">=2", "<3", "=1", "<>2", "4", ">-1"]


@pytest.mark.parametrize("seed", range(6))
def test_sumifs_and_countifs_agree_with_a_model(sheet, seed):
    rng = random.Random(seed)
    n = 40
    labels = [rng.choice(WORDS) for _ in range(n)]
    numbers = [float(rng.randint(-2, 5)) if rng.random() < 0.8 else rng.choice(WORDS)
               for _ in range(n)]
    amounts = [float(rng.randint(0, 100)) for _ in range(n)]
    s = standard_sheet()
    s.set_cells([(f"A{i + 1}", labels[i]) for i in range(n)]
                 + [(f"B{i + 1}", str(int(x)) if isinstance(x, float) else x)
                    for i, x in enumerate(numbers)]
                 + [(f"C{i + 1}", str(int(x))) for i, x in enumerate(amounts)])
    for _ in range(12):
        c1 = rng.choice(CRITERIA)
        c2 = rng.choice(CRITERIA)
        keep = [model_matches(labels[i], c1) and model_matches(numbers[i], c2) for i in range(n)]
        got_sum = number_of(s, f'=SUMIFS(C1:C{n}, A1:A{n}, "{c1}", B1:B{n}, "{c2}")')
        got_count = number_of(s, f'=COUNTIFS(A1:A{n}, "{c1}", B1:B{n}, "{c2}")')
        assert got_sum == sum(a for a, k in zip(amounts, keep) if k), (c1, c2)
        assert got_count == sum(keep), (c1, c2)
