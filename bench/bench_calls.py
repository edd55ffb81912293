"""The per-call cost of the module functions an editor calls on every keystroke.

Run: python3 bench/bench_calls.py [--quick] [--repeat N] [--cpu]

Two rows have a peer: `evaluate("=1+2*3")` beside Python's own `eval("1+2*3")` of the same
expression, and `formula_tokens` beside openpyxl's formula Tokenizer when openpyxl is installed
in the benchmark environment (`pip install openpyxl`: a benchmark peer only, never a dependency
of tabrix). The ratio is the peer's time over tabrix's (above 1: tabrix is faster). The other
rows time tabrix alone, so that a change to the shared call path shows in every function.
Each figure is the median of the repetitions of a loop of `count` calls.
"""
import statistics
import sys
import time

import tabrix

try:
    from openpyxl.formula.tokenizer import Tokenizer
except ImportError:  # the comparison is optional
    Tokenizer = None

CLOCK = time.process_time if "--cpu" in sys.argv else time.perf_counter

# A formula of the length an editor highlights: functions, ranges, strings, operators.
TOKENS_FORMULA = '=IF(SUM(A1:B10)>100, VLOOKUP("key", $C$1:$E$200, 3, FALSE), ROUND(AVERAGE(C1:C10)*1.5, 2)) & " units"'
REFS_FORMULA = "=SUM(A1:B10)+$C$3*D4-Z99"


def loop_ms(fn, arg, count, repeat):
    times = []
    for _ in range(repeat):
        start = CLOCK()
        for _ in range(count):
            fn(arg)
        times.append(CLOCK() - start)
    return statistics.median(times) * 1000


def openpyxl_tokens(formula):
    return Tokenizer(formula).items


def rows(scale):
    n = 100_000 // scale
    t = 20_000 // scale
    return [
        (f'evaluate("=1+2*3") x {n:,} vs eval', tabrix.evaluate, "=1+2*3", eval, "1+2*3", n),
        (
            f"formula_tokens x {t:,} vs openpyxl Tokenizer",
            tabrix.formula_tokens,
            TOKENS_FORMULA,
            openpyxl_tokens if Tokenizer else None,
            TOKENS_FORMULA,
            t,
        ),
        (f"extract_refs x {t:,}", tabrix.extract_refs, REFS_FORMULA, None, None, t),
        (
            f"shift_formula_refs x {t:,}",
            lambda f: tabrix.shift_formula_refs(f, 1, 1, 1000, 100),
            REFS_FORMULA,
            None,
            None,
            t,
        ),
        (
            f"adjust_refs_for_insertion x {t:,}",
            lambda f: tabrix.adjust_refs_for_insertion(f, inserted_rows=[2]),
            REFS_FORMULA,
            None,
            None,
            t,
        ),
        (
            f"signature_help x {t:,}",
            lambda f: tabrix.signature_help(f, 6),
            "=ROUND(1.5, ",
            None,
            None,
            t,
        ),
        (f"parse_cell_id x {n:,}", tabrix.parse_cell_id, "AB123", None, None, n),
    ]


def main():
    scale = 10 if "--quick" in sys.argv else 1
    repeat = 5
    if "--repeat" in sys.argv:
        repeat = int(sys.argv[sys.argv.index("--repeat") + 1])
    print(f"{'call':44s} {'tabrix':>10s} {'peer':>10s} {'ratio':>7s}")
    for name, fn, arg, peer, peer_arg, count in rows(scale):
        mine = loop_ms(fn, arg, count, repeat)
        line = f"{name:44s} {mine:8.1f}ms"
        if peer is not None:
            theirs = loop_ms(peer, peer_arg, count, repeat)
            line += f" {theirs:8.1f}ms {theirs / mine:6.2f}x"
        print(line, flush=True)


if __name__ == "__main__":
    main()
