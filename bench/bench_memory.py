"""Memory per cell: how much a fresh process's resident set grows while an engine loads a
workload, divided by the cells loaded. Beside IronCalc when it is installed.

Run: python3 bench/bench_memory.py [--quick]

Each figure comes from its own child process (this file run with --child ENGINE WORKLOAD), so
that nothing an earlier measurement allocated or freed is counted. The child builds the list of
(cell id, text) pairs first, then reads its resident set, loads the cells into the engine,
computes them and reads its resident set again; the pairs stay alive throughout, so only the
engine's own memory is counted. The ratio is IronCalc's bytes over tabrix's (above 1: tabrix
holds less).
"""
import subprocess
import sys

WORKLOADS = {
    "W1 chain, per formula cell": lambda n: [("A1", "1")]
    + [(f"A{i}", f"=A{i - 1}+1") for i in range(2, n + 1)],
    "number cells (4 columns)": lambda n: [
        (f"{col}{i}", str(i * k % 1009)) for i in range(1, n // 4 + 1)
        for k, col in enumerate("ABCD", start=1)
    ],
    "W6 values (2 number, 2 text columns)": lambda n: [
        cell for i in range(1, n // 4 + 1) for cell in (
            (f"A{i}", str(i)), (f"B{i}", f"c{i % 50}"), (f"C{i}", str(i % 97)), (f"D{i}", f"x{i % 7}"))
    ],
}
SIZES = {"W1 chain, per formula cell": 100_000, "number cells (4 columns)": 400_000,
         "W6 values (2 number, 2 text columns)": 400_000}


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4096


def split_id(cell_id):
    i = 0
    while not cell_id[i].isdigit():
        i += 1
    col = 0
    for ch in cell_id[:i]:
        col = col * 26 + ord(ch) - 64
    return int(cell_id[i:]), col


def load_tabrix(cells):
    import tabrix

    s = tabrix.Sheet()
    s.set_cells(cells)
    return s


def load_ironcalc(cells):
    import ironcalc

    m = ironcalc.create("bench", "en", "UTC")
    for cell_id, text in cells:
        row, col = split_id(cell_id)
        m.set_user_input(0, row, col, text)
    m.evaluate()
    return m


LOADERS = {"tabrix": load_tabrix, "IronCalc": load_ironcalc}


def child(engine, workload, size):
    loader = LOADERS[engine]
    __import__("tabrix" if engine == "tabrix" else "ironcalc")  # its own pages come first
    cells = WORKLOADS[workload](size)
    before = rss_bytes()
    kept = loader(cells)
    after = rss_bytes()
    print((after - before) / len(cells))
    del kept


def measure(engine, workload, size):
    out = subprocess.run(
        [sys.executable, __file__, "--child", engine, workload, str(size)],
        check=True, capture_output=True, text=True,
    )
    return float(out.stdout)


def main():
    if "--child" in sys.argv:
        i = sys.argv.index("--child")
        child(sys.argv[i + 1], sys.argv[i + 2], int(sys.argv[i + 3]))
        return
    scale = 10 if "--quick" in sys.argv else 1
    try:
        import ironcalc  # noqa: F401

        engines = ["tabrix", "IronCalc"]
    except ImportError:  # the comparison is optional
        engines = ["tabrix"]
    print(f"{'memory per cell (RSS growth / cells)':44s} {'tabrix':>10s} {'IronCalc':>10s} {'ratio':>7s}")
    for workload, size in SIZES.items():
        size //= scale
        figures = [measure(e, workload, size) for e in engines]
        line = f"{workload + f', {size:,}':44s} {figures[0]:8.0f} B"
        if len(figures) > 1:
            line += f" {figures[1]:8.0f} B {figures[1] / figures[0]:6.2f}x"
        print(line, flush=True)


if __name__ == "__main__":
    main()
