"""An independent model of a small part of the formula language, to check a Sheet against.

It covers numbers, texts, booleans, cell references, rectangular ranges, the operators
+ - * / & and the comparisons, unary minus, SUM, MIN, MAX, COUNT, AVERAGE and IF. Formulas are
built as trees here and written out fully parenthesised, so the model needs no parser and
precedence plays no part. Values are Python objects: float (Number), str (String), bool
(Boolean), None (Empty) and Err (Error). A failure, which aborts a formula, is the exception
Failure; the cell then holds its text as an Err.

The rules are written from the language's description, not from the engine: the literal
classification of inputs, the numeric reading of values, the comparison table, broadcasting,
the error rule (an element-wise result of one cell fails with its error) and the aggregates.
"""
import math
import random
import re
from decimal import Decimal

DIV_ZERO = "#DIV/0!"
NUMBER = re.compile(r"[+-]?(?:inf|infinity|nan|(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)",
                    re.ASCII | re.IGNORECASE)


class Err:
    def __init__(self, text):
        self.text = text

    def __eq__(self, other):
        return isinstance(other, Err) and other.text == self.text

    def __repr__(self):
        return f"Err({self.text!r})"


class Failure(Exception):
    pass


# ---- values ------------------------------------------------------------------------------

def read_number(text):
    """The number a whole text denotes, or None; nothing is trimmed."""
    return float(text) if NUMBER.fullmatch(text) else None


def number_text(x):
    """Shortest round-trip digits, written positionally."""
    if math.isnan(x):
        return "NaN"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    text = format(Decimal(repr(x)), "f")
    return text.rstrip("0").rstrip(".") if "." in text else text


def text_of(v):
    if isinstance(v, bool):
        return "TRUE" if v else "FALSE"
    if isinstance(v, float):
        return number_text(v)
    if isinstance(v, Err):
        return v.text
    return "" if v is None else v


def reading(v):
    """The numeric reading: numbers, numeric texts and booleans; None otherwise."""
    if isinstance(v, bool):
        return 1.0 if v else 0.0
    if isinstance(v, float):
        return v
    if isinstance(v, str):
        return read_number(v)
    return None


def truthy(v):
    if isinstance(v, (bool, float)):
        return bool(v)  # NaN is true
    return isinstance(v, str) and v != ""


def literal(text):
    """The value of a non-formula input."""
    n = read_number(text)
    if n is not None and math.isfinite(n):
        return n
    if text.lower() in ("true", "false"):
        return text.lower() == "true"
    return text if text else None


# ---- comparisons -------------------------------------------------------------------------

def kind(v):
    return "b" if isinstance(v, bool) else "n" if isinstance(v, float) else \
        "s" if isinstance(v, str) else "e"


def sign(a, b):
    if math.isnan(a) or math.isnan(b):
        return 0
    return (a > b) - (a < b)


def order(x, y):
    """-1, 0 or 1: x against y by the comparison table of the operators."""
    kx, ky = kind(x), kind(y)
    if kx == "s" and ky == "s":
        bx, by = x.encode(), y.encode()
        return (bx > by) - (bx < by)
    if kx == "s":
        return 0 if ky == "e" and x == "" else 1
    if ky == "s":
        return 0 if kx == "e" and y == "" else -1
    as_num = {"n": lambda v: v, "b": lambda v: float(v), "e": lambda v: 0.0}
    return sign(as_num[kx](x), as_num[ky](y))


COMPARE = {"=": lambda o: o == 0, "<>": lambda o: o != 0, "<": lambda o: o < 0,
           "<=": lambda o: o <= 0, ">": lambda o: o > 0, ">=": lambda o: o >= 0}


def compare(op, x, y):
    for v in (x, y):
        if isinstance(v, Err):
            return v
    return COMPARE[op](order(x, y))


# ---- arithmetic --------------------------------------------------------------------------

ARITHMETIC = {"+": lambda a, b: a + b, "-": lambda a, b: a - b, "*": lambda a, b: a * b,
              "/": lambda a, b: Err(DIV_ZERO) if b == 0 else a / b}


def binop(op, x, y):
    if op == "&":
        return text_of(x) + text_of(y)
    a, b = reading(x), reading(y)
    if a is None or b is None:
        return text_of(x) + text_of(y) if op == "+" else None
    return ARITHMETIC[op](a, b)


def negate(v):
    a = reading(v)
    return None if a is None else -a


# ---- arrays ------------------------------------------------------------------------------

def stretch(n, m, failure):
    if n == m or m == 1:
        return n
    if n == 1:
        return m
    raise Failure(failure)


def pick(array, r, c):
    return array[0 if len(array) == 1 else r][0 if len(array[0]) == 1 else c]


def elementwise(f, left, right):
    """Broadcasts f over two arrays; a single-cell result that is an error fails with it."""
    rows = stretch(len(left), len(right), "#VALUE! incompatible array shapes")
    cols = stretch(len(left[0]), len(right[0]), "#VALUE! incompatible array shapes")
    out = [[f(pick(left, r, c), pick(right, r, c)) for c in range(cols)] for r in range(rows)]
    if rows * cols == 1 and isinstance(out[0][0], Err):
        raise Failure(out[0][0].text)
    return out


def numbers(args):
    return [n for a in args for row in a for v in row if (n := reading(v)) is not None]


def total(ns):
    s = -0.0
    for n in ns:
        s += n
    return s


# Over the numeric readings of all arguments. MIN and MAX skip NaN (all NaN gives the
# infinity they start from); without any number AVERAGE, MIN and MAX are Empty.
AGGREGATES = {
    "SUM": total,
    "AVERAGE": lambda ns: total(ns) / len(ns) if ns else None,
    "MIN": lambda ns: min((n for n in ns if not math.isnan(n)), default=math.inf) if ns else None,
    "MAX": lambda ns: max((n for n in ns if not math.isnan(n)), default=-math.inf) if ns else None,
    "COUNT": lambda ns: float(len(ns)),
}


def if_(args):
    cond, yes, no = (args + [[[None]]] * 3)[:3]
    rows = max(len(a) for a in (cond, yes, no))
    cols = max(len(a[0]) for a in (cond, yes, no))
    if any(len(a) not in (1, rows) for a in (cond, yes, no)):
        raise Failure("#VALUE! IF: incompatible rows")
    if any(len(a[0]) not in (1, cols) for a in (cond, yes, no)):
        raise Failure("#VALUE! IF: incompatible cols")
    return [[pick(yes if truthy(pick(cond, r, c)) else no, r, c) for c in range(cols)]
            for r in range(rows)]


# ---- formulas as trees -------------------------------------------------------------------
# ("num", text) ("str", text) ("bool", text) ("cell", id) ("range", id, id)
# ("op", op, left, right) ("neg", operand) ("call", name, [args])

def col_index(letters):
    return ord(letters) - ord("A")


def split_id(cell):
    return col_index(cell[0]), int(cell[1:])


def range_ids(a, b):
    (c1, r1), (c2, r2) = split_id(a), split_id(b)
    return [[chr(ord("A") + c) + str(r) for c in range(min(c1, c2), max(c1, c2) + 1)]
            for r in range(min(r1, r2), max(r1, r2) + 1)]


def render(node):
    tag = node[0]
    if tag in ("num", "bool", "cell"):
        return node[1]
    if tag == "str":
        return '"' + node[1] + '"'
    if tag == "range":
        return f"{node[1]}:{node[2]}"
    if tag == "op":
        return f"({render(node[2])}{node[1]}{render(node[3])})"
    if tag == "neg":
        return f"(-{render(node[1])})"
    return f"{node[1]}({','.join(render(a) for a in node[2])})"


def references(node):
    """Every cell id a formula reads, untaken IF branches included."""
    tag = node[0]
    if tag == "cell":
        return {node[1]}
    if tag == "range":
        return {c for row in range_ids(node[1], node[2]) for c in row}
    if tag == "op":
        return references(node[2]) | references(node[3])
    if tag == "neg":
        return references(node[1])
    if tag == "call":
        return set().union(*map(references, node[2])) if node[2] else set()
    return set()


class Model:
    """The values a sheet of these formulas must show; `inputs` maps cell ids to a literal
    text or a formula tree."""

    def __init__(self, inputs):
        self.inputs = inputs
        self.values = {}

    def has_cycle(self):
        state = {}  # cell -> 1 while visiting, 2 when done

        def visit(cell):
            state[cell] = 1
            node = self.inputs.get(cell)
            for dep in sorted(references(node)) if isinstance(node, tuple) else ():
                if dep in self.inputs and (state.get(dep) == 1 or
                                           (dep not in state and visit(dep))):
                    return True
            state[cell] = 2
            return False

        return any(cell not in state and visit(cell) for cell in self.inputs)

    def value(self, cell):
        if cell not in self.values:
            node = self.inputs.get(cell)
            if not isinstance(node, tuple):
                self.values[cell] = node  # a literal value, or None for no input
            else:
                try:
                    self.values[cell] = self.eval(node)[0][0]
                except Failure as f:
                    self.values[cell] = Err(str(f))
        return self.values[cell]

    def eval(self, node):
        tag = node[0]
        if tag == "num":
            return [[float(node[1])]]
        if tag == "str":
            return [[node[1]]]
        if tag == "bool":
            return [[node[1] == "TRUE"]]
        if tag == "cell":
            return [[self.value(node[1])]]
        if tag == "range":
            return [[self.value(c) for c in row] for row in range_ids(node[1], node[2])]
        if tag == "neg":
            return [[negate(v) for v in row] for row in self.eval(node[1])]
        if tag == "op":
            left, right = self.eval(node[2]), self.eval(node[3])
            op = node[1]
            if op in COMPARE:
                return elementwise(lambda x, y: compare(op, x, y), left, right)
            return elementwise(lambda x, y: binop(op, x, y), left, right)
        args = [self.eval(a) for a in node[2]]
        if node[1] == "IF":
            return if_(args)
        return [[AGGREGATES[node[1]](numbers(args))]]


# ---- random formulas ---------------------------------------------------------------------

class Formulas:
    """Random trees over the cells of `grid`; only aggregate arguments may be arrays, so every
    formula has a single-cell result and nothing spills."""

    NUMBERS = ["0", "1", "2.5", "3", "100"]
    TEXTS = ["", "x", "2", "b", "\u00e9"]
    OPERATORS = ["+", "-", "*", "/", "&", "=", "<>", "<", "<=", ">", ">="]

    def __init__(self, rng: random.Random, grid):
        self.rng, self.grid = rng, grid

    def scalar(self, depth=0):
        r = self.rng
        roll = r.randrange(12 if depth < 3 else 5)
        if roll == 0:
            return ("num", r.choice(self.NUMBERS))
        if roll == 1:
            return ("str", r.choice(self.TEXTS))
        if roll == 2:
            return ("bool", r.choice(["TRUE", "FALSE"]))
        if roll in (3, 4):
            return ("cell", r.choice(self.grid))
        if roll in (5, 6, 7):
            return ("op", r.choice(self.OPERATORS), self.scalar(depth + 1), self.scalar(depth + 1))
        if roll == 8:
            return ("neg", self.scalar(depth + 1))
        if roll == 9:
            return ("call", "IF", [self.scalar(depth + 1) for _ in range(r.choice([2, 3, 3]))])
        return ("call", r.choice(list(AGGREGATES)),
                [self.array(depth + 1) for _ in range(r.randint(0, 3))])

    def array(self, depth):
        r = self.rng
        roll = r.randrange(6 if depth < 3 else 2)
        if roll == 0:
            return ("range", r.choice(self.grid), r.choice(self.grid))
        if roll == 1:
            return self.scalar(depth)
        if roll in (2, 3):
            return ("op", r.choice(self.OPERATORS), self.array(depth + 1), self.array(depth + 1))
        if roll == 4:
            return ("neg", self.array(depth + 1))
        return ("call", "IF", [self.array(depth + 1) for _ in range(3)])
