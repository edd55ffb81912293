"""Sheet.what_if: scenarios run inside the engine agree with writing them one at a time, leave
the sheet exactly as it was, refuse bad arguments before anything runs; the same spread over
worker processes, over a Dask cluster, and through the `tabrix what-if` command."""
import copy
import io
import multiprocessing
import pathlib
import signal
from types import MappingProxyType

import pytest

import tabrix
import tabrix_cli
import tabrix_scale

ROOT = pathlib.Path(__file__).resolve().parents[2]
LOAN = ROOT / "examples/loan.csv"


def loan_sheet():
    sheet, _ = tabrix_cli.compute(str(LOAN), [])
    return sheet


def loan_in_python(principal, rate, years):
    """The loan model of examples/loan.csv: payment, total paid, total interest and the
    balance after twelve payments."""
    r, n = rate / 12, years * 12
    pay = round(principal * r / (1 - (1 + r) ** -n), 2)
    balance = principal
    for _ in range(12):
        balance -= pay - round(balance * r, 2)
    return [pay, pay * n, pay * n - principal, balance]


def test_loan_scenarios_match_a_model_written_in_python():
    grid = [(p, r, y) for p in (90000, 250000) for r in (0.01, 0.035, 0.0725) for y in (5, 30)]
    inputs = {"B1": [str(p) for p, _, _ in grid], "B2": [str(r) for _, r, _ in grid],
              "B3": [str(y) for _, _, y in grid]}
    rows = loan_sheet().what_if(inputs, ["B4", "B5", "B6", "B7"], typed=True)
    assert rows == [pytest.approx(loan_in_python(*s), abs=1e-6) for s in grid]
    # Any mapping serves.
    assert loan_sheet().what_if(MappingProxyType(inputs), ["B4", "B5", "B6", "B7"], True) == rows
    # No interest: the payment divides by zero (arithmetic on an error value gives empty).
    assert loan_sheet().what_if({"B2": ["0"]}, ["B4", "B7", "B1"]) == [
        ["#DIV/0!", None, "250000"]]


def double(args):
    return sum(a for a in args if isinstance(a, (int, float))) * 2


def state(sheet):
    """Everything a caller can see of a sheet, with the orders that matter."""
    anchors = {cell: (sheet.spill_at(cell), sheet.get_array_typed(cell))
               for cell in sheet.get_all() if sheet.spill_at(cell)}
    return (list(sheet.inputs().items()), sorted(sheet.get_all_typed().items()), anchors,
            sheet.pinned_cells(), sheet.names())


def one_at_a_time(sheet, inputs, outputs):
    """The reference: each scenario written with set_cells on a fresh copy of the sheet."""
    rows = []
    for i in range(len(next(iter(inputs.values())))):
        s = copy.copy(sheet)
        try:
            s.set_cells([(cell, texts[i]) for cell, texts in inputs.items()])
        except ValueError as e:
            assert str(e).startswith("#CIRCULAR!")
            rows.append(["#CIRCULAR!"] * len(outputs))
            continue
        rows.append([s.get(cell) for cell in outputs])
    return rows


BASE = [("A1", "2"), ("A2", "3"), ("A3", "=A1*A2"), ("A4", "=A3+A1"), ("A5", "=SUM(A1:A4)"),
        ("B1", "=SEQUENCE(A2)"), ("C1", "=B2*10"), ("D1", "x"), ("D2", '=D1&"!"')]

CASES = {
    # literals into literal cells: the fast road
    "literals": ([], {"A1": ["1", "5", "-2", "abc"], "A2": ["4", "0", "2", "1"]},
                 ["A3", "A4", "A5", "D2", "A1"]),
    # a cell that had no input, and a formula cell overwritten by literals
    "new and formula cells": ([], {"E1": ["1", "2"], "A3": ["7", "8"]}, ["A4", "A5", "E1"]),
    # formulas, deletions and a spill that changes size or gets blocked
    "formulas and spills": ([], {"A2": ["2", "=A1+3", "", "4"], "B3": ["", "y", "", ""]},
                            ["A3", "B1", "B3", "C1"]),
    # a scenario that closes a cycle, then ones that do not
    "cycle": ([], {"A1": ["1", "=A4", "3"]}, ["A3", "A4", "D2"]),
    # a typed input, a pin and a name the formulas read
    "typed, pinned, named": ([("set_cells_typed", [("D1", {"kind": "number", "value": 1.5})]),
                              ("pin_value", "F1", [["p", "q"]]),
                              ("set_name", "RATE", "=A1/10"),
                              ("set_cells", [("F3", "=RATE*A2"), ("F4", "=G1&A1")])],
                             {"D1": ["7", "y"], "A1": ["10", "20"]}, ["F3", "F4", "D2", "G1"]),
    # a Python function, evaluated afresh on every recalculation
    "python function": ([("register_function", "DOUBLE", double),
                         ("set_cells", [("E1", "=DOUBLE(A3, 1)"), ("E2", "=E1+A2")])],
                        {"A2": ["1", "2", "3"]}, ["E1", "E2"]),
}


@pytest.mark.parametrize("setup, inputs, outputs", CASES.values(), ids=CASES.keys())
def test_scenarios_agree_with_set_cells_and_leave_the_sheet_as_it_was(setup, inputs, outputs):
    sheet = tabrix.Sheet()
    sheet.set_cells(BASE)
    for method, *args in setup:
        getattr(sheet, method)(*args)
    before, twin = state(sheet), copy.copy(sheet)
    assert sheet.what_if(inputs, outputs) == one_at_a_time(sheet, inputs, outputs)
    assert state(sheet) == before
    # What the sheet keeps for its next recalculation still describes it.
    for s in (sheet, twin):
        s.set_cells([("A1", "6"), ("A2", "2")])
    assert state(sheet) == state(twin)


def test_typed_rows_hold_what_get_typed_gives():
    sheet = tabrix.Sheet()
    sheet.set_cells([("A1", "1"), ("B1", "=A1/2"), ("B2", "=A1>0"), ("B3", '=A1&""'),
                     ("B4", "=1/A1"), ("B5", "=C1")])
    rows = sheet.what_if({"A1": ["4", "3", "0", "x"]}, ["B1", "B2", "B3", "B4", "B5"], True)
    assert rows == [[2, True, "4", 0.25, None], [1.5, True, "3", pytest.approx(1 / 3), None],
                    [0, False, "0", "#DIV/0!", None],
                    [None, True, "x", None, None]]


BAD = [
    # (inputs, outputs, exception, message)
    ({"A1": ["1"], "A2": ["1", "2"]}, ["A3"], ValueError, "A2 has 2 texts, A1 has 1"),
    ({"a1": ["1"]}, ["A3"], ValueError, "'a1' is not written canonically: write 'A1'"),
    ({"A01": ["1"]}, ["A3"], ValueError, "'A01' is not written canonically: write 'A1'"),
    ({"Total": ["1"]}, ["A3"], ValueError, "'Total' is not a cell id"),
    ({"A1": ["1", 2]}, ["A3"], TypeError, "A1, scenario 1: expected str, got 'int'"),
    ({"A1": "12"}, ["A3"], TypeError, "a str is not accepted as a sequence"),
    ({"A1": []}, ["A3"], ValueError, "the scenario list is empty"),
    ({}, ["A3"], ValueError, "names no input cell"),
    ([("A1", ["1"])], ["A3"], TypeError, "expected a mapping"),
    ({"A1": ["1"]}, ["A1:A3"], ValueError, "'A1:A3' is not a cell id"),
    ({"A1": ["1"]}, ["RATE"], ValueError, "'RATE' is not a cell id"),
    ({"A1": ["1"]}, "A3", TypeError, "a str is not accepted as a sequence"),
    ({"A1": ["1"]}, [], ValueError, "names no output cell"),
    ({"A1": ["1"]}, [3], TypeError, "argument 'outputs'"),
]


@pytest.mark.parametrize("inputs, outputs, error, message", BAD)
def test_bad_arguments_raise_before_anything_runs(inputs, outputs, error, message):
    calls = []
    sheet = tabrix.Sheet()
    sheet.register_function("SEEN", lambda args: calls.append(1) or 0)
    sheet.set_cells([("A1", "1"), ("A3", "=A1+SEEN()")])
    before, calls[:] = state(sheet), []
    with pytest.raises(error, match=message):
        sheet.what_if(inputs, outputs)
    assert (calls, state(sheet)) == ([], before)


def test_processes_must_be_positive():
    with pytest.raises(ValueError, match="at least 1"):
        tabrix.Sheet().what_if({"A1": ["1"]}, ["A1"], processes=0)


@pytest.mark.parametrize("texts", [
    ["1", "2"] * 1000,  # literals: the fast road
    ["=1", "=2"] * 100,  # formulas: every scenario recalculates
], ids=["fast", "ordinary"])
def test_ctrl_c_stops_the_run_and_restores_the_sheet(texts):
    sheet = tabrix.Sheet()
    sheet.set_cells([("A1", "0")] + [(f"B{i}", f"=A1+B{i - 1}") for i in range(2, 3000)])
    before = state(sheet)

    def interrupt(*_):
        raise KeyboardInterrupt

    previous = signal.signal(signal.SIGALRM, interrupt)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.05)
        with pytest.raises(KeyboardInterrupt):
            sheet.what_if({"A1": texts}, ["B2999"])
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert state(sheet) == before


# ---------------------------------------------------------------------------------------------
# Beyond one process


def scenario_table(n):
    return {"B1": [str(100000 + 1000 * i) for i in range(n)],
            "B2": [str(0.01 + 0.0001 * i) for i in range(n)]}


def test_processes_give_the_rows_of_one_process_and_end_their_workers():
    sheet = loan_sheet()
    # A Python function travels with the pickled sheet.
    sheet.register_function("DOUBLE", double)
    sheet.set_cells([("H1", "=DOUBLE(B4)")])
    inputs = scenario_table(2000)
    outputs = ["B4", "B7", "H1"]
    assert sheet.what_if(inputs, outputs, processes=2) == sheet.what_if(inputs, outputs)
    assert multiprocessing.active_children() == []


def test_dask_scatters_the_sheet_and_gathers_rows_in_order():
    distributed = pytest.importorskip("distributed")
    sheet = loan_sheet()
    inputs = scenario_table(500)
    # Worker processes: what a worker holds may be copied to another while chunks compute.
    with distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=True,
                                  dashboard_address=":0") as cluster:
        with distributed.Client(cluster, timeout=60) as client:
            rows = tabrix_scale.run_dask(client, sheet, inputs, ["B4", "B6"], typed=True,
                                         chunks=7)
            with pytest.raises(ValueError, match="'b4' is not written canonically"):
                tabrix_scale.run_dask(client, sheet, inputs, ["b4"])
    assert rows == sheet.what_if(inputs, ["B4", "B6"], typed=True)


@pytest.mark.parametrize("count, parts, bounds", [
    (10, 3, [(0, 4), (4, 7), (7, 10)]),
    (2, 5, [(0, 1), (1, 2)]),
    (1, 1, [(0, 1)]),
])
def test_chunks_cover_the_scenarios_in_order(count, parts, bounds):
    assert tabrix_scale.chunk_bounds(count, parts) == bounds


# ---------------------------------------------------------------------------------------------
# The command


def test_command_writes_inputs_then_outputs(tmp_path, capsys):
    scenarios = tmp_path / "s.csv"
    scenarios.write_text("B1,B2,B3\n250000,0.05,30\n180000,0,15\n")
    out = tmp_path / "r.csv"
    status = tabrix_cli.main(["what-if", str(LOAN), str(scenarios), "--outputs", "B4,B6",
                              "--out", str(out)])
    assert (status, capsys.readouterr()) == (0, ("", ""))
    pay, _, interest, _ = loan_in_python(250000, 0.05, 30)
    lines = out.read_text().splitlines()
    assert lines[0] == "B1,B2,B3,B4,B6"
    assert lines[2] == "180000,0,15,#DIV/0!,"
    assert [float(x) for x in lines[1].split(",")[3:]] == pytest.approx([pay, interest])


@pytest.mark.parametrize("table, options, message", [
    ("B1,B2\n1,2\n3\n", ["--outputs", "B4"], "line 3: 1 fields, the header has 2"),
    ("", ["--outputs", "B4"], "no header row"),
    ("B1\n", ["--outputs", "B4"], "the scenario list is empty"),
    ("B1,B1\n1,2\n", ["--outputs", "B4"], "names an input cell twice"),
    ("B1\n1\n", ["--outputs", "Total"], "'Total' is not a cell id"),
    ("B1\n1\n", ["--outputs", "B4", "--processes", "0"], "at least 1"),
])
def test_command_refuses_bad_tables_in_one_line(tmp_path, capsys, table, options, message):
    scenarios = tmp_path / "s.csv"
    scenarios.write_text(table)
    assert tabrix_cli.main(["what-if", str(LOAN), str(scenarios), *options]) == 1
    out, err = capsys.readouterr()
    assert out == "" and err.count("\n") == 1 and message in err


class Terminal(io.StringIO):
    def isatty(self):
        return True


@pytest.mark.parametrize("stream, drawn", [(Terminal(), True), (io.StringIO(), False)])
def test_progress_shows_on_a_terminal_only(stream, drawn):
    text = tabrix_scale.what_if_table(loan_sheet(), "B1\n" + "1000\n" * 2500, ",", ["B4"],
                                      progress_stream=stream)
    assert text.count("\n") == 2501
    shown = stream.getvalue()
    assert (shown.endswith("] 2500/2500\n") and shown.count("\r") == 2) == drawn
    assert drawn or shown == ""
