"""Lookups and criteria over ranges large enough for the recalculation to keep them and build
indexes (a second lookup over a range probes its index), against a plain Python scan, while
cells of the ranges are edited, turned into formulas and spilled over. Every recalculation is
also checked against the full pass (TABRIX_RECALC_CHECK)."""

import random

import pytest

from standard_support import Sheet, requires_pack

pytestmark = requires_pack

ROWS = 80
# Cell inputs and the value each one reads as: a number, a text or a boolean (None: empty).
POOL = [("1", 1.0), ("2", 2.0), ("-0", 0.0), ("0", 0.0), ("a", "a"), ("A", "a"), ("b", "b"),
        ("TRUE", True), ("FALSE", False), ("", None)]
# Needles as formula literals, with the value they stand for.
NEEDLES = [("1", 1.0), ("0", 0.0), ("2", 2.0), ('"A"', "a"), ('"b"', "b"), ("TRUE", True),
           ("FALSE", False), ("3", 3.0)]


def kind(v):
    return type(v).__name__


def equal(cell, needle):
    """The exact match of lookups and "=" criteria: same kind, equal value, texts ignoring
    case (the pool holds ASCII only)."""
    return cell is not None and kind(cell) == kind(needle) and cell == needle


def formulas(k):
    """Formulas over A1:A80 (keys), B1:B80 (numbers) and C1:C80 (keys), with their model."""
    nl, n = NEEDLES[k % len(NEEDLES)]
    ml, m = NEEDLES[(k * 3 + 1) % len(NEEDLES)]
    a, b, c = (f"{col}1:{col}{ROWS}" for col in "ABC")

    def first(col, v):
        return next((i for i, x in enumerate(col) if equal(x, v)), None)

    def last(col, v):
        hits = [i for i, x in enumerate(col) if equal(x, v)]
        return hits[-1] if hits else None

    def show(x):
        if x is None:
            return "#N/A"
        return str(int(x)) if isinstance(x, float) and x == int(x) else str(x)

    return [
        (f'=XLOOKUP({nl}, {a}, {b}, "nf")',
         lambda A, B, C: "nf" if first(A, n) is None else show(B[first(A, n)])),
        (f"=XMATCH({nl}, {a}, 0, -1)", lambda A, B, C: show(None if last(A, n) is None
                                                             else last(A, n) + 1)),
        (f"=MATCH({nl}, {c}, 0)", lambda A, B, C: show(None if first(C, n) is None
                                                        else first(C, n) + 1)),
        (f"=VLOOKUP({nl}, A1:B{ROWS}, 2, FALSE)",
         lambda A, B, C: show(None if first(A, n) is None else B[first(A, n)])),
        (f"=COUNTIF({a}, {nl})", lambda A, B, C: show(sum(equal(x, n) for x in A))),
        (f"=SUMIFS({b}, {a}, {nl}, {c}, {ml})",
         lambda A, B, C: show(sum(B[i] for i in range(ROWS)
                                  if equal(A[i], n) and equal(C[i], m)))),
    ]


class Grid:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.a = [self.rng.choice(POOL) for _ in range(ROWS)]
        self.c = [self.rng.choice(POOL) for _ in range(ROWS)]
        self.b = [float(self.rng.randrange(100)) for _ in range(ROWS)]

    def inputs(self):
        for i in range(ROWS):
            yield f"A{i + 1}", self.a[i][0]
            yield f"B{i + 1}", str(int(self.b[i]))
            yield f"C{i + 1}", self.c[i][0]


@pytest.mark.parametrize("seed", range(6))
def test_indexed_lookups_follow_edits(seed, monkeypatch):
    monkeypatch.setenv("TABRIX_RECALC_CHECK", "1")
    grid = Grid(seed)
    s = Sheet()
    s.register_standard()
    s.set_cells(list(grid.inputs()))
    cases = [f for k in range(12) for f in formulas(k)]
    s.set_cells([(f"F{i + 1}", f) for i, (f, _) in enumerate(cases)])

    def check(A):
        C = [v for _, v in grid.c]
        for i, (f, model) in enumerate(cases):
            assert s.get(f"F{i + 1}") == model(A, grid.b, C), f

    check([v for _, v in grid.a])
    for _ in range(8):
        # A few plain edits of keys, then one key computed by a formula.
        for _ in range(3):
            i = grid.rng.randrange(ROWS)
            grid.a[i] = grid.rng.choice(POOL)
            s.set_cells([(f"A{i + 1}", grid.a[i][0])])
        j = grid.rng.randrange(ROWS)
        text, value = grid.rng.choice(POOL[:-1])
        literal = '"' + text + '"' if isinstance(value, str) else text
        s.set_cells([(f"A{j + 1}", f"=IF(TRUE, {literal})")])
        grid.a[j] = (f"=IF(TRUE, {literal})", value)
        check([v for _, v in grid.a])


def test_a_spill_into_a_kept_range_is_seen():
    """Keys spilled into the searched column during the pass that creates them."""
    s = Sheet()
    s.register_standard()
    s.set_cells([(f"A{i}", str(i)) for i in range(1, 61)] + [(f"B{i}", str(i * 10)) for i in
                                                             range(1, 81)])
    lookups = [(f"D{k}", f'=XLOOKUP({k + 100}, A1:A{ROWS}, B1:B{ROWS}, "nf")') for k in range(1, 6)]
    s.set_cells(lookups)
    assert [s.get(f"D{k}") for k in range(1, 6)] == ["nf"] * 5
    s.set_cells([("A70", "=SEQUENCE(5, 1, 101)")])  # A70:A74 = 101 ... 105
    assert [s.get(f"D{k}") for k in range(1, 6)] == [str(v * 10) for v in range(70, 75)]
    s.set_cells([("A72", "x")])  # blocks the spill
    assert [s.get(f"D{k}") for k in range(1, 6)] == ["nf"] * 5
