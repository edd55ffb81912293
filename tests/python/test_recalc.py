"""Recalculation keeps results of formulas whose inputs did not change, but what a caller
can observe stays as if every formula ran again: Python functions and handlers are called on
every recalculation, in the same order and number, also beside the packs written in C++,
whose results may be kept."""
import pytest

from tabrix import Sheet

# The packs registered before the Python function or handler.
PACKS = [(), ("register_datetime",), ("register_standard", "register_url")]


def sheet_with(packs):
    s = Sheet()
    for register in packs:
        getattr(s, register)()
    return s


@pytest.mark.parametrize("packs", PACKS)
def test_python_functions_run_on_every_recalculation(packs):
    calls = []

    def log(*args):
        calls.append(args)
        return len(calls)

    s = sheet_with(packs)
    s.register_function("PYLOG", log)
    s.set_cells([("A1", "1"), ("B1", "=PYLOG(A1)"), ("C1", "=B1+PYLOG(2)"), ("D1", "5")])
    assert calls == [([1],), ([2],)]
    for n in range(3):  # D1 is read by nothing; both calls happen again, in order
        s.set_cells([("D1", str(n))])
    assert calls == [([1],), ([2],)] * 4
    assert s.get("C1") == str(7 + 8)  # B1 and C1 see the latest calls


@pytest.mark.parametrize("packs", PACKS)
def test_handlers_see_every_literal_and_operator_on_every_recalculation(packs):
    seen = []

    class Tally:
        type_tag = "tally"

        @staticmethod
        def parse_literal(raw):
            seen.append(("parse", raw))
            return {"type_tag": "tally", "data": raw[1:]} if raw.startswith("t") else None

        display = edit_repr = staticmethod(lambda value: value["data"])

        @staticmethod
        def binary_op(op, lhs, rhs):
            seen.append(("op", op))
            return None

        compare = staticmethod(lambda op, lhs, rhs: None)

        @staticmethod
        def as_number(value):
            return float(value["data"])

    s = sheet_with(packs)
    s.register_type(Tally())
    s.set_cells([("A1", "t4"), ("B1", "=A1+1"), ("C1", "x")])
    one_pass = [("parse", "t4"), ("parse", "x"), ("op", "+")]
    assert seen == one_pass
    s.set_cells([("C1", "y")])  # B1 reads nothing that changed, and is computed again
    assert seen == one_pass + [("parse", "t4"), ("parse", "y"), ("op", "+")]
    assert s.get("B1") == "5"


def test_kept_results_follow_changes_through_chains_and_spills():
    s = Sheet()
    s.set_cells([("A1", "1"), ("A2", "=A1*2"), ("B1", "=SEQUENCE(A2)"), ("C1", "=SUM(B1#)"),
                 ("D1", "=-A1*0")])
    # A1, then A2, B1:B4, C1 and D1: 0 and -0 differ, and SUM of an anchor without a spill
    # (a #REF! value, which has no number) is -0.
    cases = [
        ("2", ["4", "1", "2", "3", "4", "10", "-0"]),
        ("2", ["4", "1", "2", "3", "4", "10", "-0"]),
        ("-1", ["-2", "#VALUE! SEQUENCE: rows and cols must be >= 1", None, None, None, "-0", "0"]),
        ("1", ["2", "1", "2", None, None, "3", "-0"]),
    ]
    for a1, expected in cases:
        s.set_cells([("A1", a1)])
        got = [s.get(c) for c in ("A2", "B1", "B2", "B3", "B4", "C1", "D1")]
        assert got == expected, a1


@pytest.mark.skipif(not hasattr(Sheet, "register_standard"), reason="no standard pack")
def test_a_typed_value_replaced_by_a_same_looking_one_of_another_kind():
    # Each typed input shows the same text as the one before it, but is of another kind: the
    # readers of A1 must see the new kind, not keep what they computed from the old one.
    s = Sheet()
    s.register_standard()
    s.set_cells([("B1", "=ISTEXT(A1)"), ("C1", "=ISNUMBER(A1)"), ("D1", "=ISLOGICAL(A1)"),
                 ("E1", "=A1")])
    steps = [
        ({"kind": "number", "value": 5}, "number", 5),
        ({"kind": "string", "value": "5"}, "text", "5"),
        ({"kind": "number", "value": 5}, "number", 5),
        ({"kind": "raw", "value": "5"}, "number", 5),
        ({"kind": "string", "value": "5"}, "text", "5"),
        ({"kind": "boolean", "value": True}, "logical", True),
        ({"kind": "string", "value": "TRUE"}, "text", "TRUE"),
        ({"kind": "boolean", "value": True}, "logical", True),
        ({"kind": "number", "value": 1}, "number", 1),
    ]
    for payload, kind, typed in steps:
        s.set_cells_typed([("A1", payload)])
        flags = [s.get(c) for c in ("B1", "C1", "D1")]
        assert flags == [str(kind == k).upper() for k in ("text", "number", "logical")], payload
        assert (type(s.get_typed("E1")), s.get_typed("E1")) == (type(typed), typed), payload


def test_texts_stop_at_32_mib():
    half = "x" * (1 << 24)
    s = Sheet()
    s.set_cells([("A1", half), ("A2", "=A1&A1"), ("A3", "=A2&A1"), ("A4", '=CONCAT(A2, "y")'),
                 ("A5", '=A2+""'), ("B1", '={"a";"b"}&A2')])
    too_long = "#SIZE! text exceeds 33554432 bytes"
    assert len(s.get("A2")) == 1 << 25 and len(s.get("A5")) == 1 << 25  # the bound itself
    assert [s.get("A3"), s.get("A4"), s.get("B1"), s.get("B2")] == [too_long] * 4
