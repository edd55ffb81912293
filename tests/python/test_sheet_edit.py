"""Structural edits in place: insert, delete and move rows and columns, and copy_range.

On random sheets every edit must agree with a model that moves the canonical ids of the saved
form and rewrites its formulas and name definitions with the module's rewriters, then loads
the result into a fresh sheet: same inputs, names, pins and values.
"""
import json
import random

import pytest

import tabrix
from tabrix import Sheet
from test_sheet_keep import random_sheet, fresh_like, text, values


def canonical(cell):
    try:
        p = tabrix.parse_cell_id(cell)
    except ValueError:
        return None
    return (p["row"], p["col"]) if tabrix.cell_id(p["row"], p["col"]) == cell else None


def model_edit(form, axis, index_map, formula, definition):
    """The saved form after an edit, by hand: `index_map` sends a 0-based row (or column) to its
    new index or None when deleted."""
    def moved(cell):
        rc = canonical(cell)
        if rc is None:
            return cell
        row, col = rc
        if axis == "rows":
            row = index_map(row)
        else:
            col = index_map(col)
        return None if row is None or col is None else tabrix.cell_id(row, col)

    out = dict(form)
    out["inputs"] = []
    for cell, value in form["inputs"]:
        to = moved(cell)
        if to is not None:
            if isinstance(value, str) and value.startswith("="):
                value = formula(value)
            out["inputs"].append([to, value])
    out["names"] = [[n, definition(d)] for n, d in form["names"]]
    out["pins"] = [[moved(a), rows] for a, rows in form["pins"] if moved(a) is not None]
    return out


def edits(rng):
    """(method name, arguments, model) triples of random edits over the small grid."""
    axis = rng.choice(["rows", "cols"])
    at, count = rng.randint(1, 7), rng.randint(1, 3)
    i0 = at - 1
    lines = (lambda v: (None, v)) if axis == "rows" else (lambda v: (v, None))
    kind = rng.choice(["insert", "delete", "move"])
    if kind == "insert":
        rw = lambda f: tabrix.adjust_refs_for_insertion(f, *lines([i0] * count))
        return f"insert_{axis}", (at, count), (axis, lambda i: i + count if i >= i0 else i, rw, rw)
    if kind == "delete":
        gone = list(range(i0, i0 + count))
        rw = lambda f: tabrix.adjust_refs_for_deletion(f, *lines(gone))
        return (f"delete_{axis}", (at, count),
                (axis, lambda i: i if i < i0 else None if i < i0 + count else i - count, rw, rw))
    to = rng.randint(1, 7)
    src_end, final = i0 + count - 1, to - 1
    n = count

    def move_map(i):
        if i0 <= i <= src_end:
            return i + final - i0
        if final < i0 and final <= i < i0:
            return i + n
        if final > i0 and src_end < i < final + n:
            return i - n
        return i

    name = "row" if axis == "rows" else "column"
    cell_rw = getattr(tabrix, f"adjust_refs_for_{name}_block_move")
    name_rw = getattr(tabrix, f"adjust_refs_for_{name}_block_move_data_following")
    return (f"move_{axis}", (at, count, to),
            (axis, move_map, lambda f: cell_rw(f, i0, src_end, final), lambda f: name_rw(f, i0, src_end, final)))


@pytest.mark.parametrize("seed", range(16))
def test_edits_agree_with_the_rewriters_by_hand(seed):
    rng = random.Random(1000 + seed)
    driver = random_sheet(seed, steps=40)
    s = driver.sheet
    for _ in range(4):
        method, args, model = edits(rng)
        expected = model_edit(s.to_dict(), *model)
        cycle = None
        try:
            summary = getattr(s, method)(*args)
            assert set(summary) == {"cells_moved", "cells_removed", "formulas_rewritten"}
        except ValueError as e:  # a cycle the sheet had: the edit is stored all the same
            cycle = str(e)
            assert cycle.startswith("#CIRCULAR! Cycle detected involving: ")
        fresh = fresh_like(driver)
        loaded = load_reporting(fresh, json.loads(text(expected)))
        # A cycle the edit reported is reported by loading its result the same way.
        assert loaded == cycle if cycle else loaded is None or loaded.startswith("#CIRCULAR!"), (method, args)
        assert text(s.to_dict()) == text(expected), (method, args)
        assert values(s) == values(fresh), (method, args)


def load_reporting(sheet, form):
    """Loads a saved form; the text of the cycle it reports, or None. (An edit made while a
    pin closes a cycle does not report it, as pin_value does not; loading reports it.)"""
    try:
        sheet.load_dict(form)
    except ValueError as e:
        return str(e)
    return None


def model_copy(form, r0, c0, r1, c1, tr, tc):
    """The saved form after pasting rows r0..r1, columns c0..c1 (0-based) at (tr, tc)."""
    d_row, d_col = tr - r0, tc - c0

    def in_rect(rc, top, left):
        return rc is not None and top <= rc[0] <= top + r1 - r0 and left <= rc[1] <= left + c1 - c0

    sources = {}  # target id -> [input, pin]
    for key, items in ((0, form["inputs"]), (1, form["pins"])):
        for cell, value in items:
            rc = canonical(cell)
            if in_rect(rc, r0, c0):
                to = tabrix.cell_id(rc[0] + d_row, rc[1] + d_col)
                if key == 0 and isinstance(value, str) and value.startswith("="):
                    value = tabrix.shift_formula_refs(value, d_row, d_col, 4294967295, 4294967294)
                sources.setdefault(to, [None, None])[key] = value
    inputs, pins = dict(form["inputs"]), dict(form["pins"])
    for table in (inputs, pins):
        for cell in list(table):
            if in_rect(canonical(cell), tr, tc) and cell not in sources:
                del table[cell]
    for to in sorted(sources, key=canonical):
        for table, value in zip((inputs, pins), sources[to]):
            if value is None:
                table.pop(to, None)
            else:
                table[to] = value
    return {**form, "inputs": [list(p) for p in inputs.items()], "pins": [list(p) for p in pins.items()]}


@pytest.mark.parametrize("seed", range(16))
def test_copy_range_agrees_with_the_shift_by_hand(seed):
    rng = random.Random(2000 + seed)
    driver = random_sheet(seed, steps=40)
    s = driver.sheet
    for _ in range(3):
        r0, r1 = sorted(rng.randint(0, 6) for _ in range(2))
        c0, c1 = sorted(rng.randint(0, 5) for _ in range(2))
        tr, tc = rng.randint(0, 7), rng.randint(0, 6)
        source = f"{tabrix.cell_id(r0, c0)}:{tabrix.cell_id(r1, c1)}"
        expected = model_copy(s.to_dict(), r0, c0, r1, c1, tr, tc)
        cycle = None
        try:
            s.copy_range(source, tabrix.cell_id(tr, tc))
        except ValueError as e:  # a cycle, made or met: the paste is stored all the same
            cycle = str(e)
            assert cycle.startswith("#CIRCULAR! Cycle detected involving: ")
        assert text(s.to_dict()) == text(expected), (source, tr, tc)
        fresh = fresh_like(driver)
        loaded = load_reporting(fresh, json.loads(text(expected)))
        # A cycle the edit reported is reported by loading its result the same way.
        assert loaded == cycle if cycle else loaded is None or loaded.startswith("#CIRCULAR!"), (source, tr, tc)
        assert values(s) == values(fresh), (source, tr, tc)


def test_insert_delete_and_move_on_a_small_sheet():
    s = Sheet()
    s.set_cells([("A1", "1"), ("A2", "2"), ("A3", "=SUM(A1:A2)"), ("B3", "=A3#"), ("b9", "=A2")])
    s.set_name("TOP", "=A1")
    s.pin_value("C2", [["p"]])
    assert s.insert_rows(2, 2) == {"cells_moved": 4, "cells_removed": 0, "formulas_rewritten": 3}
    assert s.inputs() == {"A1": "1", "A4": "2", "A5": "=SUM(A1:A4)", "B5": "=A5#", "b9": "=A4"}
    assert s.pinned_cells() == ["C4"] and s.get("A5") == "3"
    assert s.delete_rows(1, 1) == {"cells_moved": 4, "cells_removed": 1, "formulas_rewritten": 4}
    assert s.inputs() == {"A3": "2", "A4": "=SUM(A1:A3)", "B4": "=A4#", "b9": "=A3"}
    assert s.names() == {"TOP": "=#REF!"} and s.get("A4") == "2"
    s.set_cells([("C1", "=TOP")])
    assert s.get("C1") == "#REF!"  # the lost reference shows its error
    assert s.move_cols("A", 1, "C")["cells_moved"] == 5  # A to C; B and C close up
    inputs = s.inputs()
    assert (inputs["C3"], inputs["A4"], inputs["b9"], inputs["B1"]) == ("2", "=C4#", "=C3", "=TOP")
    assert inputs["C4"] == "=SUM(A1:A3)" and s.get_typed("C4") == 0  # a bounded range stays put
    assert s.move_rows(3, 1, 3) == {"cells_moved": 0, "cells_removed": 0, "formulas_rewritten": 0}


def test_delete_a_spill_anchor_and_columns_by_letters():
    s = Sheet()
    s.set_cells([("B1", "=SEQUENCE(2)"), ("C1", "=B1#"), ("D1", "=SUM(B:C)")])
    s.delete_cols("B", 1)
    assert s.inputs() == {"B1": "=#REF!#", "C1": "=SUM(B:B)"}
    assert s.get("B1") == "#REF!"


def test_copy_range_pastes_with_shifted_references():
    s = Sheet()
    s.set_cells([("A1", "=B1+$B$1"), ("A2", "x"), ("B1", "5"), ("D2", "old"), ("D3", "keep")])
    s.set_cells_typed([("B2", {"kind": "number", "value": 7})])
    s.pin_value("B2", [["pin"]])
    summary = s.copy_range("A1:B2", "C1")
    assert summary == {"cells_moved": 5, "cells_removed": 0, "formulas_rewritten": 1}
    assert s.get_input("C1") == "=D1+$B$1" and s.get_input("C2") == "x"
    assert s.get_input("D2") == {"kind": "number", "value": 7.0}  # replaced in place
    assert list(s.inputs())[:5] == ["A1", "A2", "B1", "D2", "D3"]
    assert s.pinned_cells() == ["B2", "D2"] and s.get_input("D3") == "keep"
    # A target cell whose source is empty is cleared; a reference off the grid is lost.
    s.set_cells([("F5", "z")])
    assert s.copy_range("E4:F5", "E4")["cells_moved"] == 1
    s.set_cells([("A9", "=A1+$A$1")])
    assert s.copy_range("A9", "A5")["formulas_rewritten"] == 1
    assert s.get_input("A5") == "=#REF!+$A$1"
    assert s.copy_range("Z1:Z2", "F4") == {"cells_moved": 0, "cells_removed": 1, "formulas_rewritten": 0}
    assert s.get_input("F5") is None


def test_copy_range_reports_a_cycle_it_makes():
    s = Sheet()
    s.set_cells([("A1", "=B1"), ("C1", "=A1")])
    with pytest.raises(ValueError, match="^#CIRCULAR! Cycle detected involving: A1, B1, C1$"):
        s.copy_range("A1", "B1")
    assert s.get_input("B1") == "=C1"


LAST_ROW, LAST_COL = 4294967295, 4294967294


@pytest.mark.parametrize("call, error, message", [
    (lambda s: s.insert_rows(0, 1), ValueError, "at must be a row from 1 to 4294967295"),
    (lambda s: s.insert_rows(1, 0), ValueError, "count must be from 1 to 1048576"),
    (lambda s: s.insert_rows(1, 1048577), ValueError, "count must be from 1 to 1048576"),
    (lambda s: s.insert_rows(5, 10), ValueError, "the insertion would push cells past the last row"),
    (lambda s: s.delete_rows(LAST_ROW, 2), ValueError, "at + count - 1 must not pass the last row (4294967295)"),
    (lambda s: s.delete_cols(LAST_COL + 1, 1), ValueError, "at must be a column from 1 to 4294967294"),
    (lambda s: s.insert_cols("", 1), ValueError, 'at: InvalidColumn: ""'),
    (lambda s: s.insert_cols("A1", 1), ValueError, 'at: InvalidColumn: "A1"'),
    (lambda s: s.move_rows(1, 2, LAST_ROW), ValueError, "to + count - 1 must not pass the last row (4294967295)"),
    (lambda s: s.move_cols(0, 1, 2), ValueError, "start must be a column from 1 to 4294967294"),
    (lambda s: s.copy_range("A:B", "C1"), ValueError, "source: the range must have an end row"),
    (lambda s: s.copy_range("A1:B2", "x"), ValueError, "target: UnknownShape: input does not match any supported range form"),
    (lambda s: s.copy_range("", "C1"), ValueError, "source: Empty: range string is empty"),
    (lambda s: s.copy_range("A1:A2", "A4294967295"), ValueError, "target: the block would leave the grid"),
    (lambda s: s.copy_range("A1", "A3000000000"), ValueError,
     "target: more than 2147483647 rows or columns from the source"),
    (lambda s: s.insert_rows(-1, 1), OverflowError,
     "argument 'at': value of 32-bit unsigned integer out of range"),
    (lambda s: s.insert_rows("1", 1), TypeError,
     "argument 'at': 'str' object cannot be interpreted as an integer"),
    (lambda s: s.copy_range(["A1"], "B1"), TypeError,
     "argument 'source': 'list' object is not an instance of 'str'"),
])
def test_bad_arguments_change_nothing(call, error, message):
    s = Sheet()
    s.set_cells([("A1", "=A4294967290"), ("A4294967290", "1")])
    before = text(s.to_dict())
    with pytest.raises(error) as info:
        call(s)
    assert str(info.value) == message
    assert text(s.to_dict()) == before
