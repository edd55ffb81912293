"""Scenarios per second of Sheet.what_if against a Python loop of set_cells + get on tabrix and
the same loop on IronCalc (when installed), and of processes=2 and a Dask LocalCluster
(when distributed is installed) against one process.

Run: python3 bench/bench_what_if.py [--quick] [--cpu]

--cpu measures the comparisons of engines in CPU time of this process instead of wall time
(every engine computes on the calling thread, and on a shared machine CPU time varies less
with the load); processes and Dask are always timed by the wall clock.

Models: the loan of examples/loan.csv (3 inputs, 4 outputs, 43 formulas), and a projection of
100 product lines over 100 months (10,000 formulas) asked two ways: "one line" changes the
growth of one product line (its 100 formulas and the grand total are reached), "global"
changes the price every formula reads (everything is reached). Each figure is the best of
three runs; the loops run fewer scenarios than what_if, and rates are per scenario.
"""
import pathlib
import random
import sys
import time

import tabrix
import tabrix_cli
import tabrix_scale

try:
    import ironcalc
except ImportError:  # the comparison is optional
    ironcalc = None

# Dask is imported when its run starts: worker processes are spawned, and each imports this
# script again, which must stay light.
def dask_module():
    try:
        import distributed
    except ImportError:
        return None
    return distributed

ROOT = pathlib.Path(__file__).resolve().parents[1]
QUICK = "--quick" in sys.argv
ENGINE_CLOCK = time.process_time if "--cpu" in sys.argv else time.perf_counter


def loan_model():
    cells = tabrix_cli.delimited_cells((ROOT / "examples/loan.csv").read_text())
    rng = random.Random(1)

    def scenarios(n):
        return {"B1": [str(rng.randrange(50, 500) * 1000) for _ in range(n)],
                "B2": [str(rng.randrange(10, 90) / 1000) for _ in range(n)],
                "B3": [str(rng.choice([10, 15, 20, 25, 30])) for _ in range(n)]}
    return cells, scenarios, ["B4", "B5", "B6", "B7"]


LINES, MONTHS = 100, 100


def col(n):  # 1-based column letters
    out = ""
    while n:
        n, r = divmod(n - 1, 26)
        out = chr(65 + r) + out
    return out


def projection():
    """Row 1: price (A1); column A of rows 2..101: each line's monthly growth; columns B..CW:
    units of that line per month; CX: the line's revenue; A103: the grand total."""
    cells = [("A1", "9.5")]
    for line in range(LINES):
        r = line + 2
        cells.append((f"A{r}", "0.01"))
        cells.append((f"B{r}", f"={100 + line}*A$1"))
        for m in range(2, MONTHS + 1):
            cells.append((f"{col(m + 1)}{r}", f"={col(m)}{r}*(1+$A{r})"))
        cells.append((f"{col(MONTHS + 2)}{r}", f"=SUM(B{r}:{col(MONTHS + 1)}{r})"))
    cells.append(("A103", f"=SUM({col(MONTHS + 2)}2:{col(MONTHS + 2)}{LINES + 1})"))
    return cells


def one_line():
    rng = random.Random(2)

    def scenarios(n):
        return {"A50": [str(rng.randrange(0, 300) / 10000) for _ in range(n)]}
    return projection(), scenarios, [f"{col(MONTHS + 2)}50", "A103"]


def global_price():
    rng = random.Random(3)

    def scenarios(n):
        return {"A1": [str(rng.randrange(500, 1500) / 100) for _ in range(n)]}
    return projection(), scenarios, ["A103"]


def tabrix_sheet(cells):
    s = tabrix.Sheet()
    s.set_cells(cells)
    return s


def split_id(cell_id):
    at = tabrix.parse_cell_id(cell_id)
    return at["row"] + 1, at["col"] + 1


def ironcalc_model(cells):
    m = ironcalc.create("bench", "en", "UTC")
    for cell_id, text in cells:
        m.set_user_input(0, *split_id(cell_id), text)
    m.evaluate()
    return m


def best(fn, repeat=3, clock=time.perf_counter):
    times = []
    for _ in range(repeat):
        start = clock()
        fn()
        times.append(clock() - start)
    return min(times)


def rate(n, seconds):
    return n / seconds


def loop_tabrix(sheet, inputs, outputs):
    n = len(next(iter(inputs.values())))
    for i in range(n):
        sheet.set_cells([(c, texts[i]) for c, texts in inputs.items()])
        [sheet.get(o) for o in outputs]


def loop_ironcalc(model, inputs, outputs):
    n = len(next(iter(inputs.values())))
    where = {c: split_id(c) for c in list(inputs) + list(outputs)}
    for i in range(n):
        for c, texts in inputs.items():
            model.set_user_input(0, *where[c], texts[i])
        model.evaluate()
        [model.get_formatted_cell_value(0, *where[o]) for o in outputs]


def row(name, per_second, base=None):
    ratio = f"{per_second / base:8.1f}x" if base else ""
    print(f"  {name:<34} {per_second:>14,.0f} /s {ratio}")


def engines(label, model, sizes):
    cells, scenarios, outputs = model
    n_fast, n_loop, n_iron = sizes
    print(f"{label}")
    sheet = tabrix_sheet(cells)
    inputs = scenarios(n_fast)
    what_if = rate(n_fast, best(lambda: sheet.what_if(inputs, outputs), clock=ENGINE_CLOCK))
    row("what_if", what_if)
    loop_inputs = scenarios(n_loop)
    loop_sheet = tabrix_sheet(cells)
    loop = rate(n_loop, best(lambda: loop_tabrix(loop_sheet, loop_inputs, outputs), 1, ENGINE_CLOCK))
    row("loop of set_cells + get (tabrix)", loop, None)
    print(f"  {'what_if / tabrix loop':<34} {what_if / loop:>14.1f}x")
    if ironcalc:
        model = ironcalc_model(cells)
        iron_inputs = scenarios(n_iron)
        iron = rate(n_iron, best(lambda: loop_ironcalc(model, iron_inputs, outputs), 1,
                                 ENGINE_CLOCK))
        row("loop on IronCalc", iron)
        print(f"  {'what_if / IronCalc loop':<34} {what_if / iron:>14.1f}x")


def scale(label, model, n):
    cells, scenarios, outputs = model
    sheet = tabrix_sheet(cells)
    inputs = scenarios(n)
    print(f"{label}, {n} scenarios")
    one = best(lambda: sheet.what_if(inputs, outputs), 1)
    two = best(lambda: sheet.what_if(inputs, outputs, processes=2), 1)
    row("processes=1", rate(n, one))
    print(f"  {'processes=2':<34} {rate(n, two):>14,.0f} /s {one / two:8.2f}x")
    distributed = dask_module()
    if distributed:
        start = time.perf_counter()
        with distributed.LocalCluster(n_workers=2, threads_per_worker=1,
                                      dashboard_address=":0") as cluster:
            with distributed.Client(cluster) as client:
                started = time.perf_counter() - start
                dask = best(lambda: tabrix_scale.run_dask(client, sheet, inputs, outputs), 1)
        print(f"  {'Dask LocalCluster, 2 workers':<34} {rate(n, dask):>14,.0f} /s "
              f"{one / dask:8.2f}x  (cluster start {started:.1f} s, not counted; "
              f"{dask - two:+.2f} s against processes=2)")


def main():
    k = 10 if QUICK else 1
    clock = "CPU" if ENGINE_CLOCK is time.process_time else "wall"
    print(f"scenarios per second (best of runs, {clock} time for the engines)")
    engines("loan (examples/loan.csv)", loan_model(), (200000 // k, 5000 // k, 1000 // k))
    engines("10,000 formulas, one line's growth", one_line(), (20000 // k, 1000 // k, 20 // k or 2))
    engines("10,000 formulas, global price", global_price(), (300 // k, 100 // k, 10 // k or 2))
    if "--engines" in sys.argv:
        return
    scale("10,000 formulas, global price", global_price(), 3000 // k)
    scale("loan", loan_model(), 2000000 // k)


if __name__ == "__main__":
    main()
