"""Every path across the Python bridge gives back what it takes.

Each case repeats one kind of call a few thousand times after a warm-up and counts the memory
blocks the interpreter holds before and after (sys.getallocatedblocks). A reference kept by
mistake, on an argument list, a result, an operand, an exception or a converted value, keeps
at least one block per call alive and shows as thousands; the interpreter's own caches settle
during the warm-up.
"""
import gc
import sys

import pytest

from tabrix import Sheet

CALLS = 3000
WARM_UP = 300
MAX_GROWTH = CALLS // 20  # blocks; one leaked object per call is at least CALLS


def growth(call):
    for _ in range(WARM_UP):
        call()
    gc.collect()
    before = sys.getallocatedblocks()
    for _ in range(CALLS):
        call()
    gc.collect()
    return sys.getallocatedblocks() - before


class Unprintable:
    def __str__(self):
        raise RuntimeError("no str")


# What the function F returns for =F(i): every kind of result and of conversion failure,
# each a new object per call, so that a result kept by mistake keeps a block alive.
RESULTS = [lambda: float("2.5"), lambda: "".join(["x", "y"]), lambda: True, lambda: None,
           lambda: {"type_tag": "t", "data": "d"}, lambda: {"type_tag": 1}, lambda: [1, 2],
           lambda: 10 ** 400, Unprintable]


def result_by_index(args):
    return RESULTS[int(args[0])]()


def raises(args):
    raise ValueError("bad " + str(len(args)))


class Tag:
    """A custom type "t" written "t:<number>" whose operations answer, decline, raise or
    return something unconvertible depending on the operator or the data."""

    type_tag = "t"

    @staticmethod
    def parse_literal(raw):
        if raw == "t:!":
            raise ValueError("unparsable")
        return {"data": raw[2:]} if raw.startswith("t:") else None

    @staticmethod
    def parse_with(raw, options):
        if options == "raise":
            raise ValueError(options)
        return {"data": raw + options} if raw else {"data": 5}

    @staticmethod
    def display(value):
        if value["data"] == "3":
            raise ValueError("no display")
        return value["data"] + "!"

    @staticmethod
    def as_number(value):
        return float(value["data"]) if value["data"] != "3" else "three"

    @staticmethod
    def binary_op(op, lhs, rhs):
        return {"+": lambda: {"type_tag": "t", "data": "4"}, "-": lambda: None, "*": lambda: Unprintable(),
                "/": lambda: 1 / 0}.get(op, lambda: None)()

    @staticmethod
    def compare(op, lhs, rhs):
        return {"<": lambda: True, "<>": lambda: 1, "=": lambda: 1 / 0}.get(op, lambda: None)()


class Bare:
    type_tag = "b"
    parse_literal = None  # present but not callable
    compare = 42

    @staticmethod
    def parse_with(raw, options):
        return None


def recalculation(cells, functions=(), handlers=()):
    """A sheet holding `cells`; the call recalculates it, running every callback again."""
    s = Sheet()
    for name, func in functions:
        s.register_function(name, func)
    for handler in handlers:
        s.register_type(handler)
    s.set_cells(cells)
    return lambda: s.set_cells([])


def tagged_sheet():
    s = Sheet()
    s.register_type(Tag())
    s.register_type(Bare())
    s.set_cells([("A1", "t:1"), ("A2", "t:3"), ("A3", "=A1+A2")])
    return s


def reentrant():
    s = Sheet()
    s.register_function("PEEK", lambda args: s.get("B1"))
    s.register_function("POKE", lambda args: s.set_cells([("C1", "2")]))
    s.set_cells([("B1", "1"), ("A1", "=PEEK()"), ("A2", "=POKE()")])
    return lambda: s.set_cells([])


def function_results():
    cells = [(f"A{i + 1}", f"=F({i})") for i in range(len(RESULTS))]
    return recalculation(cells, [("F", result_by_index)])


def function_arguments():
    # Numbers, texts, booleans, empties, an error value, custom values and a range.
    cells = [("B1", "t:2"), ("B2", "=1/0"), ("B3", "x"),
             ("A1", '=F(1, "a", TRUE, B1:B4, SEQUENCE(2, 2))')]
    return recalculation(cells, [("F", lambda args: len(args))], [Tag()])


def function_failures():
    cells = [("A1", "=RAISES(1)"), ("A2", "=ARITY()"), ("A3", "=NOTCALLABLE()")]
    return recalculation(cells, [("RAISES", raises), ("ARITY", lambda: 1),
                                 ("NOTCALLABLE", 42)])


def handler_operations():
    ops = ["+", "-", "*", "/", "<", "<>", "=", ">", "&"]
    cells = [("A1", "t:1"), ("A2", "t:3"), ("A3", "t:!"), ("A4", "=SUM(A1:A2)"),
             ("A5", "=-A1"), ("A6", "b:1")]
    cells += [(f"B{i + 1}", f"=A1{op}A2") for i, op in enumerate(ops)]
    cells += [(f"C{i + 1}", f"=A6{op}A1") for i, op in enumerate(ops)]
    return recalculation(cells, handlers=[Tag(), Bare()])


def try_parse_paths():
    s = tagged_sheet()
    return lambda: [s.try_parse("t", "t:9", "o"), s.try_parse("t", "", "o"),
                    s.try_parse("t", "x", "raise"), s.try_parse("b", "b:1", ""),
                    s.try_parse("zz", "x", "")]


def typed_reads():
    s = tagged_sheet()
    return lambda: [s.get("A3"), s.get_typed("A1"), s.get_all(), s.get_all_typed(),
                    s.get_array_typed("A1")]


@pytest.mark.parametrize("make_call", [
    function_results, function_arguments, function_failures, reentrant, handler_operations,
    try_parse_paths, typed_reads,
])
def test_repeated_calls_keep_no_memory(make_call):
    call = make_call()
    assert sys.getallocatedblocks() > 0, "the interpreter does not count its blocks"
    blocks = growth(call)
    assert blocks < MAX_GROWTH, f"{blocks} blocks more after {CALLS} calls"
