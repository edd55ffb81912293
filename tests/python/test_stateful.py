"""Stateful random testing of Sheet: seeded sequences of writes, names, pins and reads.

A driver applies random operations (set_cells, set_cells_typed, set_name, remove_name,
pin_value, unpin_value) with formulas drawn from a small grammar, keeps a model of what the
sheet was told, and after every step checks properties that hold for every sheet:

- the readers agree with each other (get / get_all, get_typed / get_all_typed, get_array /
  the cells of the region, spill_at / owner_of, names / get_name, pinned_cells / is_pinned);
- a second recalculation with an empty change list changes no value (the grammar has no
  volatile function and no range beyond 100000 cells, whose reads may lag by design) and
  succeeds when the first did; after a cycle, which stops a recalculation before anything is
  evaluated and clears the spills, values and even the cells of the cycle may differ;
- a failed write stores nothing, and a cycle leaves the inputs stored: the cells it names
  hold inputs or pins;
- replaying the model's inputs, names and pins on a fresh sheet gives the same values;
- every recalculation agrees with the full pass run from the same state (values bit for bit,
  spills, cycles and the number of passes), which the engine checks itself when
  TABRIX_RECALC_CHECK is set.

A second driver writes only formulas an independent model (sheet_model.py) can evaluate and
compares every cell with the model after every write.

The seeds are fixed, so a failure reproduces; the message names the seed and the step and
lists the calls made.
"""
import math
import os
import random

import pytest

import tabrix
from sheet_model import Formulas, Model, literal, render, text_of
from tabrix import Sheet

COLS = "ABCDE"
ROWS = range(1, 7)
GRID = [f"{c}{r}" for r in ROWS for c in COLS]
# Ids no formula reaches, or only some: lower case, leading zero, far away, no digits.
ODD_IDS = ["a1", "B01", "F9", "AA3", "A0", "X"]
NAMES = ["RATE", "BASE", "Loop_a", "LOOP_B", "_ITEMS"]
BAD_NAMES = ["", "1abc", "a1", "sum", "true", "my-name", "AVG"]
CYCLE_PREFIX = "#CIRCULAR! Cycle detected involving: "
UNKNOWN = object()  # pin_value and unpin_value do not report a cycle they meet


CALLS = ["SUM", "AVERAGE", "MIN", "MAX", "COUNT", "ABS", "ROUND", "IF", "CONCAT", "LEN", "UPPER",
         "SEQUENCE", "TRANSPOSE", "FILTER", "SORT", "UNIQUE", "TWICE", "URL_HOST", "NOPE"]
LITERALS = ["1", "2", "-3.5", "x", "TRUE", "1e3", "inf", " 1", "nan"]
# Drawn as well when the driver registers the standard and date/time packs.
PACK_CALLS = ["IFERROR", "SUMIF", "ISNUMBER", "YEAR", "DATEADD", "DAYS"]
PACK_LITERALS = ["2026-03-28", "12:30"]


class Grammar:
    """Random formulas over the small grid, mostly well-formed."""

    def __init__(self, rng, packs=False):
        self.rng = rng
        self.calls = CALLS + PACK_CALLS if packs else CALLS
        self.literals = LITERALS + PACK_LITERALS if packs else LITERALS

    def cell(self):
        c, r = self.rng.choice(COLS), self.rng.choice(ROWS)
        return self.rng.choice(["", "$"]) + c + self.rng.choice(["", "$"]) + str(r)

    def ref(self):
        r = self.rng
        kind = r.randrange(7)
        if kind == 0:
            return f"{self.cell()}:{self.cell()}"
        if kind == 1:
            a, b = sorted(r.sample(COLS, 2))
            return f"{a}:{b}"
        if kind == 2:
            return f"{r.choice(ROWS)}:{r.choice(ROWS)}"
        if kind == 3:
            return self.cell() + "#"
        if kind == 4:
            return r.choice(NAMES)
        return self.cell()

    def atom(self, depth):
        r = self.rng
        kind = r.randrange(10)
        if kind == 0:
            return r.choice(["1", "2.5", ".5", "0", "100"])
        if kind == 1:
            return r.choice(['"x"', "'2'", '""', '"é"'])
        if kind == 2:
            return r.choice(["TRUE", "FALSE"])
        if kind == 3 and depth < 3:
            return self.call(depth + 1)
        if kind == 4 and depth < 3:
            return "(" + self.expr(depth + 1) + ")"
        if kind == 5:
            return "{" + ";".join(",".join(r.choice("123") for _ in range(2))
                                  for _ in range(r.randint(1, 2))) + "}"
        return self.ref()

    def call(self, depth):
        r = self.rng
        name = r.choice(self.calls)
        if name == "SEQUENCE":
            return f"SEQUENCE({r.randint(0, 3)},{r.randint(1, 3)})"
        if name == "FILTER":
            rng = self.ref()
            return f"FILTER({rng},{rng}>1)"
        args = [self.expr(depth + 1) for _ in range(r.randint(0, 3))]
        return f"{name}({','.join(args)})"

    def expr(self, depth=0):
        r = self.rng
        out = self.atom(depth)
        for _ in range(r.choice([0, 0, 1, 2])):
            out += r.choice(["+", "-", "*", "/", "&", "^", "%", "=", "<", ">="]) + self.atom(depth)
        if r.random() < 0.1:
            out = "-" + out
        return out

    def input_text(self):
        r = self.rng
        roll = r.random()
        if roll < 0.55:
            text = "=" + self.expr()
            if r.random() < 0.05:  # a syntax error now and then
                pos = r.randrange(len(text) + 1)
                text = text[:pos] + r.choice(["(", ",", "!", '"', "}"]) + text[pos:]
            return text
        if roll < 0.85:
            return r.choice(self.literals)
        return ""


def text_rows(rng):
    rows, cols = rng.randint(1, 3), rng.randint(1, 3)
    return [[rng.choice(["p", "", "7"]) for _ in range(cols)] for _ in range(rows)]


def same(a, b):
    """Equality of typed values with NaN equal to itself."""
    if isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b):
        return True
    return type(a) is type(b) and a == b


def diff(before, after):
    """The entries that differ between two tuples of dicts, for failure messages."""
    out = []
    for b, a in zip(before, after):
        out += [(k, b.get(k), a.get(k)) for k in sorted(b.keys() | a.keys()) if b.get(k) != a.get(k)]
    return out


def twice(args):
    return sum(a for a in args if isinstance(a, (int, float)) and not isinstance(a, bool)) * 2


def packs_for(seed, packs):
    """The packs a driver registers after TWICE: the URL pack on odd seeds and, with `packs`,
    the standard pack on every third and the date/time pack on half of them, in the order a
    saved sheet installs them; the grammar then calls their functions either way (#NAME?
    without them)."""
    chosen = [("register_datetime", packs and seed % 4 >= 2), ("register_url", seed % 2),
              ("register_standard", packs and seed % 3 == 2)]
    return [register for register, on in chosen if on]


def new_sheet(packs):
    s = Sheet()
    s.register_function("TWICE", twice)
    for register in packs:
        getattr(s, register)()
    return s


class Driver:
    def __init__(self, seed, packs=False):
        self.rng = random.Random(seed)
        self.grammar = Grammar(self.rng, packs)
        self.packs = packs_for(seed, packs)
        self.sheet = new_sheet(self.packs)
        # What the sheet was told: inputs in insertion order (raw str or typed payload), names
        # by upper-cased key and pins by anchor.
        self.inputs = {}
        self.names = {}
        self.pins = {}
        self.cycle = None  # the cycle text the last recalculation reported, if any
        self.log = []  # the calls made, to show with a failure

    # --- operations -----------------------------------------------------------------------

    def ids(self):
        return GRID + ODD_IDS

    def store_input(self, cell, value):
        if value == "" or value == {"kind": "empty"} or value == {"kind": "raw", "value": ""}:
            self.inputs.pop(cell, None)
        else:
            self.inputs[cell] = value

    def recalculating(self, name, *args, refusals=()):
        """Runs a recalculating method. Only a cycle may fail it, or for set_name a refusal
        whose message starts with one of `refusals`; returns False for a refusal."""
        self.log.append((name, args))
        try:
            getattr(self.sheet, name)(*args)
            self.cycle = None
        except ValueError as e:
            if not str(e).startswith(CYCLE_PREFIX):
                assert str(e).startswith(refusals), str(e)
                return False
            self.cycle = str(e)
        return True

    def op_set_cells(self):
        changes = [(self.rng.choice(self.ids()) if self.rng.random() < 0.1 else
                    self.rng.choice(GRID), self.grammar.input_text())
                   for _ in range(self.rng.randint(1, 3))]
        self.recalculating("set_cells", changes)
        for cell, text in changes:
            self.store_input(cell, text)

    def payload(self):
        r = self.rng
        return r.choice([
            {"kind": "raw", "value": self.grammar.input_text()},
            {"kind": "empty"},
            {"kind": "string", "value": r.choice(["=1+1", "", "12", "s"])},
            {"kind": "number", "value": r.choice([1, 2.5, -0.0, float("nan"), float("inf")])},
            {"kind": "boolean", "value": r.choice([True, False])},
            {"kind": "custom", "type_tag": "t", "data": r.choice(["d", ""])},
        ])

    def op_set_cells_typed(self):
        changes = [(self.rng.choice(GRID), self.payload()) for _ in range(self.rng.randint(1, 3))]
        if self.rng.random() < 0.15:  # one bad payload: nothing of the change is stored
            changes.insert(self.rng.randrange(len(changes) + 1),
                           ("C3", self.rng.choice([{"kind": "text"}, 5, {"kind": "number"}])))
            before = self.sheet.get_all()
            with pytest.raises(ValueError, match="^cell C3: ValueError: "):
                self.sheet.set_cells_typed(changes)
            assert self.sheet.get_all() == before
            return
        self.recalculating("set_cells_typed", changes)
        for cell, payload in changes:
            self.store_input(cell, payload)

    def op_set_name(self):
        r = self.rng
        if r.random() < 0.15:
            with pytest.raises(ValueError, match="^(Name must not be empty|Invalid name )"):
                self.sheet.set_name(r.choice(BAD_NAMES), "1")
            return
        if r.random() < 0.05:
            with pytest.raises(ValueError, match=r"^Unexpected token: Eof \(\)$"):
                self.sheet.set_name(r.choice(NAMES), "=SUM(")
            return
        name = r.choice(NAMES)
        definition = r.choice(["=" + self.grammar.ref(), "=" + self.grammar.expr(), "0.05",
                               "TRUE", ""])
        # A definition that does not parse is refused ("_ITEMS" cannot be written in a formula).
        if self.recalculating("set_name", name, definition, refusals=("Unexpected", "Expected")):
            self.names[name.upper()] = definition

    def op_remove_name(self):
        name = self.rng.choice(NAMES)
        self.recalculating("remove_name", name)
        self.names.pop(name.upper(), None)

    def op_pin_value(self):
        cell = self.rng.choice(GRID)
        if self.rng.random() < 0.1:
            with pytest.raises(ValueError, match="^InvalidShape: "):
                self.sheet.pin_value(cell, self.rng.choice([[], [[]], [["a"], ["b", "c"]]]))
            return
        rows = text_rows(self.rng)
        self.log.append(("pin_value", (cell, rows)))
        self.sheet.pin_value(cell, rows)  # a cycle found afterwards is not reported
        self.pins[cell] = rows
        self.cycle = UNKNOWN

    def op_unpin_value(self):
        cell = self.rng.choice(list(self.pins) or GRID) if self.rng.random() < 0.8 else "A1"
        self.log.append(("unpin_value", (cell,)))
        self.sheet.unpin_value(cell)
        self.pins.pop(cell, None)
        self.cycle = UNKNOWN

    OPS = [(op_set_cells, 40), (op_set_cells_typed, 15), (op_set_name, 12), (op_remove_name, 6),
           (op_pin_value, 10), (op_unpin_value, 7)]

    def step(self):
        funcs, weights = zip(*self.OPS)
        self.rng.choices(funcs, weights)[0](self)

    # --- checks ---------------------------------------------------------------------------

    def check_readers(self):
        s = self.sheet
        all_text, all_typed = s.get_all(), s.get_all_typed()
        assert all_text.keys() == all_typed.keys()
        for cell in set(self.ids()) | all_text.keys():
            text, typed = s.get(cell), s.get_typed(cell)
            assert text == all_text.get(cell), cell
            assert same(typed, all_typed.get(cell)) or (typed is None and cell not in all_typed)
            assert (text is None) == (typed is None), cell
            region, owner = s.spill_at(cell), s.owner_of(cell)
            assert (region is not None) == (s.get_array(cell) is not None), cell
            if region is not None:
                assert owner == cell, cell
                self.check_region(cell, region)
            if owner is not None:
                anchor = s.spill_at(owner)
                assert anchor is not None, (cell, owner)
        names = s.names()
        assert names == self.names
        for name in NAMES:
            assert s.get_name(name) == names.get(name.upper())
        assert s.pinned_cells() == sorted(self.pins)
        assert all(s.is_pinned(c) == (c in self.pins) for c in GRID)

    def check_region(self, anchor, region):
        s = self.sheet
        rows, cols = region["rows"], region["cols"]
        array, typed = s.get_array(anchor), s.get_array_typed(anchor)
        assert len(array) == rows and all(len(row) == cols for row in array), anchor
        assert len(typed) == rows and all(len(row) == cols for row in typed), anchor
        origin = tabrix.parse_cell_id(anchor)
        for i in range(rows):
            for j in range(cols):
                target = tabrix.cell_id(origin["row"] + i, origin["col"] + j)
                assert s.owner_of(target) == anchor, (anchor, target)
                assert (s.get(target) or "") == array[i][j], (anchor, target)
                assert same(s.get_typed(target), typed[i][j]), (anchor, target)

    def check_second_recalculation(self):
        s = self.sheet
        before = s.get_all(), {c: s.spill_at(c) for c in GRID}
        self.log.append(("set_cells", ([],)))
        try:
            s.set_cells([])
            cycle = None
        except ValueError as e:
            cycle = str(e)
        # After a success the second run succeeds too and changes nothing. After a cycle it may
        # differ: that pass removed the spills, whose routing took part in the cycle.
        first, self.cycle = self.cycle, cycle
        if first is None:
            assert cycle is None, cycle
            after = s.get_all(), {c: s.spill_at(c) for c in GRID}
            assert after == before, diff(before, after)
        if cycle is None:
            return
        # A cycle ends the recalculation before anything is evaluated, so values stay from
        # earlier passes by design; the inputs it names must still be stored.
        involved = cycle[len(CYCLE_PREFIX):].split(", ")
        assert all(c in self.inputs or c in self.pins for c in involved), cycle

    def check_replay(self):
        """The fresh sheet shows the same values. Spills are the one exception: references are
        routed by the spills of the pass before, so spills that block or feed each other may
        need more recalculations from scratch than one allows, or settle in another state.
        Then the fresh sheet must settle within four more recalculations, and where it settles
        elsewhere a spill must be blocked ("#SPILL!") in one of the two states."""
        fresh, values = self.replay(), self.sheet.get_all()
        replayed = fresh.get_all()
        for _ in range(4):
            if replayed == values:
                return
            fresh.set_cells([])
            settled, replayed = replayed == fresh.get_all(), fresh.get_all()
            if settled:
                break
        assert replayed == values or (
            settled and "#SPILL!" in list(replayed.values()) + list(values.values())
        ), diff((replayed,), (values,))

    def replay(self):
        """A fresh sheet told the model's final state, all at once."""
        fresh = new_sheet(self.packs)
        for name, definition in self.names.items():
            try:
                fresh.set_name(name, definition)
            except ValueError as e:
                assert str(e).startswith(CYCLE_PREFIX)
        for cell, rows in self.pins.items():
            fresh.pin_value(cell, rows)
        try:
            fresh.set_cells_typed([(c, v if isinstance(v, dict) else {"kind": "raw", "value": v})
                                   for c, v in self.inputs.items()])
        except ValueError as e:
            assert str(e).startswith(CYCLE_PREFIX)
        return fresh


# TABRIX_STATEFUL_SEEDS=1000 runs more sequences for a deeper local search.
@pytest.mark.parametrize("seed", range(int(os.environ.get("TABRIX_STATEFUL_SEEDS", 30))))
def test_random_operations_keep_the_sheet_consistent(seed, monkeypatch):
    # Every recalculation is also run by the full pass from the same state; a disagreement
    # raises the engine's fatal error.
    monkeypatch.setenv("TABRIX_RECALC_CHECK", "1")
    driver = Driver(seed, packs=True)
    for step in range(300):
        driver.step()
        try:
            driver.check_readers()
            driver.check_second_recalculation()
            if step % 25 == 24 and driver.cycle is None:
                driver.check_replay()
        except AssertionError as e:
            calls = "\n".join(f"  {name}{args!r}" for name, args in driver.log)
            raise AssertionError(f"seed {seed}, step {step}: {e}\ncalls:\n{calls}") from e



class OracleDriver:
    """Writes cells of a 4 x 4 grid with literals and model formulas; after every write each
    cell must show what the model computes, and a cycle must be reported exactly when the
    model finds one (the values then stay from earlier passes and are not compared)."""

    GRID = [f"{c}{r}" for r in range(1, 5) for c in "ABCD"]
    LITERALS = ["1", "2", "-3.5", "0", "1e3", "x", "TRUE", "false", "inf", "nan", " 1", ""]

    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.formulas = Formulas(self.rng, self.GRID)
        self.sheet = Sheet()
        self.inputs = {}  # cell -> literal value or formula tree
        self.cycle = []  # the cells the last write's cycle names
        self.log = []

    def change(self):
        cell = self.rng.choice(self.GRID)
        if self.rng.random() < 0.5:
            # Mostly references to earlier cells, so that most writes leave no cycle.
            earlier = self.GRID[:self.GRID.index(cell)]
            self.formulas.grid = earlier if earlier and self.rng.random() < 0.9 else self.GRID
            tree = self.formulas.scalar()
            return cell, "=" + render(tree), tree
        text = self.rng.choice(self.LITERALS)
        return cell, text, literal(text)

    def step(self):
        changes = [self.change() for _ in range(self.rng.randint(1, 3))]
        if self.cycle:  # break the last cycle at one of the cells it names
            changes.insert(0, (self.rng.choice(self.cycle), "1", 1.0))
        self.log.append([(cell, text) for cell, text, _ in changes])
        try:
            self.sheet.set_cells([(cell, text) for cell, text, _ in changes])
            self.cycle = []
        except ValueError as e:
            assert str(e).startswith(CYCLE_PREFIX), str(e)
            self.cycle = str(e)[len(CYCLE_PREFIX):].split(", ")
        cycle = bool(self.cycle)
        for cell, text, value in changes:
            if text == "":
                self.inputs.pop(cell, None)
            else:
                self.inputs[cell] = value
        model = Model(self.inputs)
        assert cycle == model.has_cycle(), "cycle reported" if cycle else "cycle missed"
        if cycle:
            return False
        for cell in self.GRID:
            want = model.value(cell)
            assert self.sheet.get(cell) == (None if want is None else text_of(want)), cell
        return True


@pytest.mark.parametrize("seed", range(int(os.environ.get("TABRIX_STATEFUL_SEEDS", 30))))
def test_random_formulas_agree_with_the_model(seed):
    driver = OracleDriver(seed)
    compared = 0
    for step in range(200):
        try:
            compared += driver.step()
        except AssertionError as e:
            writes = "\n".join(f"  {w!r}" for w in driver.log)
            raise AssertionError(f"seed {seed}, step {step}: {e}\nwrites:\n{writes}") from e
    assert compared >= 100, f"only {compared} of 200 steps were free of cycles"
