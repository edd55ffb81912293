"""Recalculation workloads, side by side with IronCalc when it is installed.

Run: python3 bench/bench_recalc.py [--quick] [--repeat N] [--tabrix-only] [--cpu]

--cpu measures the process's CPU time instead of wall time: both engines compute on the
calling thread, and on a shared machine CPU time varies less with the load.

Every edit forces both engines to recompute what depends on it. Each figure is the median
of the repetitions; the ratio is IronCalc's time over tabrix's (above 1: tabrix is faster).
IronCalc takes one call per cell and an evaluate() of the whole workbook.
"""
import statistics
import sys
import time

import tabrix

try:
    import ironcalc
except ImportError:  # the comparison is optional
    ironcalc = None


CLOCK = time.process_time if "--cpu" in sys.argv else time.perf_counter


def median_ms(fn, repeat, setup=None):
    times = []
    for _ in range(repeat):
        state = setup() if setup else None
        start = CLOCK()
        kept = fn(state)
        times.append(CLOCK() - start)
        del kept  # a loaded sheet is freed after the clock stops, for either engine
    return statistics.median(times) * 1000


def col_letters(n):  # 1-based
    out = ""
    while n:
        n, r = divmod(n - 1, 26)
        out = chr(65 + r) + out
    return out


def split_id(cell_id):
    i = 0
    while not cell_id[i].isdigit():
        i += 1
    col = 0
    for ch in cell_id[:i]:
        col = col * 26 + ord(ch) - 64
    return int(cell_id[i:]), col


class Tabrix:
    name = "tabrix"

    def load(self, cells):
        s = tabrix.Sheet()
        s.set_cells(cells)
        return s

    def edit(self, s, cell_id, text):
        s.set_cells([(cell_id, text)])

    def get(self, s, cell_id):
        return s.get(cell_id)


class IronCalc:
    name = "IronCalc"

    def load(self, cells):
        m = ironcalc.create("bench", "en", "UTC")
        for cell_id, text in cells:
            row, col = split_id(cell_id)
            m.set_user_input(0, row, col, text)
        m.evaluate()
        return m

    def edit(self, m, cell_id, text):
        row, col = split_id(cell_id)
        m.set_user_input(0, row, col, text)
        m.evaluate()

    def get(self, m, cell_id):
        row, col = split_id(cell_id)
        return m.get_formatted_cell_value(0, row, col)


def chain(n):
    return [("A1", "1")] + [(f"A{i}", f"=A{i - 1}+1") for i in range(2, n + 1)]


def sums(readers):
    cells = [(f"A{i}", str(i)) for i in range(1, 1001)]
    return cells + [(f"B{i}", "=SUM(A1:A1000)") for i in range(1, readers + 1)]


def sequence_rows(rows):
    last = col_letters(100)
    return [("A1", f"=SEQUENCE({rows},100)")] + [
        (f"CX{i}", f"=SUM(A{i}:{last}{i})") for i in range(1, rows + 1)
    ]


def sequence_spill_readers(rows, readers):
    return [("A1", f"=SEQUENCE({rows},100)")] + [
        (f"CX{i}", "=SUM(A1#)") for i in range(1, readers + 1)
    ]


def chain_and_values(n):
    """The chain beside a column of n values that no formula reads."""
    return chain(n) + [(f"Z{i}", str(i)) for i in range(1, n + 1)]


def values_w6(rows):
    """Four columns of values: A{i} = i, B{i} = "c{i % 50}", C{i} = i % 97, D{i} = "x{i % 7}"."""
    cells = []
    for i in range(1, rows + 1):
        cells += [(f"A{i}", str(i)), (f"B{i}", f"c{i % 50}"), (f"C{i}", str(i % 97)),
                  (f"D{i}", f"x{i % 7}")]
    return cells


def workloads(scale):
    n = 100000 // scale
    k = 1000 // scale
    f = 10000 // scale
    edits = iter(range(2, 10**9))
    new = lambda: str(next(edits))  # every edit writes a new value
    w6 = values_w6(n)
    return [
        ("W1 load: one set_cells of a chain", chain(n), None),
        ("W1 edit of A1, everything depends on it", chain(n), lambda: ("A1", new())),
        ("W2 load: values and SUM(A1:A1000)s", sums(k), None),
        ("W2 edit of A1 read by SUM(A1:A1000)s", sums(k), lambda: ("A1", new())),
        ("W3 load of SEQUENCE read by row SUMs", sequence_rows(k), None),
        (
            "W3 edit of the spilling formula",
            sequence_rows(k),
            lambda: ("A1", f"=SEQUENCE({k},100,{new()})"),
        ),
        (
            "W3b the same edit, read by SUM(A1#)s",
            sequence_spill_readers(k, k),
            lambda: ("A1", f"=SEQUENCE({k},100,{new()})"),
        ),
        ("W4 load: chain beside a column of values", chain_and_values(f), None),
        ("W4 edit of a cell no formula reads", chain_and_values(f), lambda: ("Z1", new())),
        ("W4 edit of the head of the chain", chain_and_values(f), lambda: ("A1", new())),
        (f"W6 load of {len(w6):,} values", w6, None),
        ("W6 edit of a value no formula reads", w6, lambda: ("C7", new())),
    ]


def ms(x):
    """A figure with the digits that matter, from 0.001 ms up."""
    return f"{x:8.1f}ms" if x >= 1 else f"{x:8.3f}ms"


def measure(engine, cells, edit, repeat):
    if edit is None:
        return median_ms(lambda _: engine.load(cells), repeat)
    sheet = engine.load(cells)
    return median_ms(lambda _: engine.edit(sheet, *edit()), repeat)


def first_and_later_edits(engine, cells, edits):
    """After the load: the time of the first edit of C7 and the median of the next ones, then
    the median time of writing a value into a cell that had none (G1, G2, ...)."""
    sheet = engine.load(cells)
    times = []
    for value in range(2, edits + 2):
        start = CLOCK()
        engine.edit(sheet, "C7", str(value))
        times.append(CLOCK() - start)
    added = []
    for row in range(1, edits + 1):
        start = CLOCK()
        engine.edit(sheet, f"G{row}", str(row))
        added.append(CLOCK() - start)
    return times[0] * 1000, statistics.median(times[1:]) * 1000, statistics.median(added) * 1000


def edit_scaling(engines, quick):
    """An edit that nothing reads should cost the same whatever the size of the sheet."""
    print(f"\n{'unread edit (C7) / new cell (G1..) by size':44s}", end="")
    for e in engines:
        print(f" {e.name + ' 1st':>12s} {e.name + ' next':>13s} {e.name + ' new':>12s}", end="")
    print()
    for values in (12, 10_000, 100_000) + (() if quick else (400_000,)):
        cells = values_w6(values // 4)
        line = f"{f'W6 shape, {len(cells):,} values':44s}"
        for e in engines:
            first, later, added = first_and_later_edits(e, cells, 20)
            line += f" {first:10.3f}ms {later:11.3f}ms {added:10.3f}ms"
        print(line, flush=True)


def main():
    quick = "--quick" in sys.argv
    repeat = 5
    if "--repeat" in sys.argv:
        repeat = int(sys.argv[sys.argv.index("--repeat") + 1])
    compare = ironcalc is not None and "--tabrix-only" not in sys.argv
    engines = [Tabrix()] + ([IronCalc()] if compare else [])
    print(f"{'workload':44s} {'tabrix':>10s} {'IronCalc':>10s} {'ratio':>7s}")
    for name, cells, edit in workloads(10 if quick else 1):
        figures = [measure(e, cells, edit, repeat) for e in engines]
        line = f"{name:44s} {ms(figures[0])}"
        if len(figures) > 1:
            line += f" {ms(figures[1])} {figures[1] / figures[0]:6.2f}x"
        print(line, flush=True)
    edit_scaling(engines, quick)


if __name__ == "__main__":
    main()
