"""Lookups and conditional aggregates of the standard pack over 100,000 rows, beside IronCalc
on the same sheet when it is installed (pip install ironcalc).

Run: python3 bench/bench_standard.py [--keys N] [--aggregates N]

The data: A{i} = i (the key), B{i} = "c{i % 50}", C{i} = i % 97, D{i} = "x{i % 7}". Each
workload loads the data into a new sheet (not timed), then adds its formulas in one edit and
computes them: the time printed is the best of a few runs of that edit alone, in CPU time of
the calling thread. W7 is 100 exact
XLOOKUPs, W8 100 SUMIFS with two criteria.
The edit column is the best time of setting G1, which no formula reads, on the computed
sheet (tabrix only). A range holds at most 100,000 cells in this engine, so the VLOOKUP table is two columns of
50,000 rows; the other workloads read whole columns of 100,000 rows. Values are checked against
each other so that both engines do the same work.
"""
import argparse
import re
import time

import tabrix

try:
    import ironcalc
except ImportError:  # the comparison is optional
    ironcalc = None

ROWS = 100_000
# Both engines compute on the calling thread: its CPU time is their work, and unlike the wall
# clock it does not count what other processes of a busy machine take.
clock = time.thread_time


def data_cells():
    for i in range(1, ROWS + 1):
        yield f"A{i}", str(i)
        yield f"B{i}", f"c{i % 50}"
        yield f"C{i}", str(i % 97)
        yield f"D{i}", f"x{i % 7}"


def xlookup(k):
    return f"=XLOOKUP({k * 97}, A1:A{ROWS}, C1:C{ROWS})"


def sumifs(k):
    return f'=SUMIFS(C1:C{ROWS}, B1:B{ROWS}, "c{k % 50}", D1:D{ROWS}, "x{k % 7}")'


# (label, formula of k, count; None takes --keys or --aggregates)
WORKLOADS = [
    ("W7 XLOOKUP", xlookup, 100),
    ("XLOOKUP", xlookup, None),
    ("MATCH", lambda k: f"=MATCH({k * 97}, A1:A{ROWS}, 0)", None),
    # A table of two columns holds at most 50,000 rows within the 100,000-cell range limit.
    ("VLOOKUP", lambda k: f"=VLOOKUP({k * 47}, A1:B{ROWS // 2}, 2, FALSE)", None),
    ("W8 SUMIFS", sumifs, 100),
    ("COUNTIFS", lambda k: f'=COUNTIFS(B1:B{ROWS}, "c{k % 50}", D1:D{ROWS}, ">x{k % 7}")', None),
]


def reads_only(formula):
    """A formula that reads the same ranges and fails before evaluating anything: adding it
    costs what planning the recalculation costs, so the difference is the functions' work."""
    return "=IF(1/0, " + ", ".join(re.findall(r"[A-Z]+1:[A-Z]+\d+", formula)) + ")"


def load_tabrix(formulas):
    s = tabrix.Sheet()
    s.register_standard()
    s.set_cells(list(data_cells()))
    s.set_cells([(f"F{k + 1}", f) for k, f in enumerate(formulas)])
    return s


def run_tabrix(formulas):
    s = tabrix.Sheet()
    s.register_standard()
    s.set_cells(list(data_cells()))
    edit = [(f"F{k + 1}", f) for k, f in enumerate(formulas)]
    start = clock()
    s.set_cells(edit)
    elapsed = clock() - start
    return elapsed, [s.get(f"F{k + 1}") for k in range(len(formulas))]


def edit_tabrix(formulas, repeat):
    """The best time of an edit of G1, a cell no formula reads, on the computed sheet."""
    s = load_tabrix(formulas)
    times = []
    for n in range(repeat):
        start = clock()
        s.set_cells([("G1", str(n))])
        times.append(clock() - start)
    return min(times)


def run_ironcalc(formulas):
    m = ironcalc.create("bench", "en", "UTC")
    for cell, value in data_cells():
        col = ord(cell[0]) - ord("A") + 1
        m.set_user_input(0, int(cell[1:]), col, value)
    m.evaluate()
    start = clock()
    for k, f in enumerate(formulas):
        m.set_user_input(0, k + 1, 6, f)
    m.evaluate()
    elapsed = clock() - start
    return elapsed, [m.get_formatted_cell_value(0, k + 1, 6) for k in range(len(formulas))]


def _norm(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return text


def best(run, formulas, repeat):
    times, values = [], None
    for _ in range(repeat):
        t, values = run(formulas)
        times.append(t)
    return min(times), values


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--keys", type=int, default=1000, help="lookup formulas per workload")
    parser.add_argument("--aggregates", type=int, default=100, help="SUMIFS/COUNTIFS formulas")
    parser.add_argument("--repeat", type=int, default=2)
    parser.add_argument("--only", nargs="*", help="workload labels to run (default: all)")
    args = parser.parse_args()
    engines = [("tabrix", run_tabrix)] + ([("IronCalc", run_ironcalc)] if ironcalc else [])
    print(f"{'workload':<24}" + "".join(f"{name:>12}" for name, _ in engines) + "     ratio"
          + "   tabrix edit  reads only  functions")
    for label, make, count in WORKLOADS:
        if args.only and label not in args.only:
            continue
        if count is None:
            count = args.aggregates if label.endswith("IFS") else args.keys
        formulas = [make(k) for k in range(1, count + 1)]
        results = {name: best(run, formulas, args.repeat) for name, run in engines}
        seconds = {n: max(results[n][0], 1e-9) for n in results}
        if len(results) == 2:
            ours, theirs = results["tabrix"][1], results["IronCalc"][1]
            mismatch = sum(_norm(a) != _norm(b) for a, b in zip(ours, theirs))
            assert mismatch == 0, f"{label}: {mismatch} values differ"
        line = f"{label + f' x{count}':<24}" + "".join(f"{seconds[n]:>11.3f}s" for n, _ in engines)
        if len(seconds) == 2:
            line += f"  {seconds['IronCalc'] / seconds['tabrix']:>7.2f}x"
        else:
            line += " " * 10
        line += f"{edit_tabrix(formulas, args.repeat * 3):>13.4f}s"
        plan = best(run_tabrix, [reads_only(f) for f in formulas], args.repeat)[0]
        line += f"{plan:>11.3f}s{seconds['tabrix'] - plan:>10.3f}s"
        print(line, flush=True)


if __name__ == "__main__":
    main()
