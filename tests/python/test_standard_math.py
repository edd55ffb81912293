"""The math group of the standard pack: a table of cases, then random arguments with a fixed
seed compared with Python's math module."""

import math
import random

import pytest

from standard_support import array_of, number_of, requires_pack, standard_sheet, value_of

pytestmark = requires_pack


@pytest.fixture(scope="module")
def sheet():
    return standard_sheet()


@pytest.mark.parametrize(
    "formula, want",
    [
        ("=INT(-2.5)", "-3"),
        ("=MOD(-3, 2)", "1"),
        ("=MOD(3, -2)", "-1"),
        ("=MOD(5, 0)", "#DIV/0!"),
        ("=POWER(2, 0.5)", str(2**0.5)),
        ("=POWER(0, -1)", "#DIV/0!"),
        ("=POWER(-8, 1/3)", "#NUM!"),
        ("=SQRT(-1)", "#NUM!"),
        ("=EXP(1000)", "#NUM!"),
        ("=LN(0)", "#NUM!"),
        ("=LOG(1000)", "3"),
        ("=LOG(8, 2)", "3"),
        ("=LOG(8, 1)", "#DIV/0!"),
        ("=LOG(-1)", "#NUM!"),
        ("=SIGN(\"-0.5\")", "-1"),
        ("=SIGN(\"x\")", "#VALUE!"),
        ("=SIGN(A1)", "0"),  # an empty cell reads as 0
        ("=ROUNDUP(3.21, 1)", "3.3"),
        ("=ROUNDUP(0.1*3, 1)", "0.3"),  # not 0.4: 0.30000000000000004 is 0.3 to a user
        ("=ROUNDUP(-3.21, 0)", "-4"),
        ("=ROUNDUP(1234, -2)", "1300"),
        ("=ROUNDDOWN(-3.29, 1)", "-3.2"),
        ("=ROUNDDOWN(2.5, 400)", "2.5"),
        ("=TRUNC(-4.7)", "-4"),
        ("=TRUNC(4.567, 2)", "4.56"),
        ("=CEILING(2.5, 2)", "4"),
        ("=CEILING(-2.5, 2)", "-2"),
        ("=CEILING(-2.5, -2)", "-4"),
        ("=CEILING(2.5, -2)", "#NUM!"),
        ("=CEILING(2.5, 0)", "0"),
        ("=CEILING(4.2)", "5"),
        ("=FLOOR(0.3, 0.1)", "0.30000000000000004"),  # three steps of 0.1, as a user counts
        ("=FLOOR(-2.5, 2)", "-4"),
        ("=FLOOR(2.5, 0)", "#DIV/0!"),
        ("=MROUND(10, 3)", "9"),
        ("=MROUND(-10, 3)", "#NUM!"),
        ("=MROUND(7.5, 5)", "10"),
        ("=PRODUCT(2, \"3\", TRUE, \"x\", A1)", "6"),
        ("=PRODUCT(A1)", "0"),
        ("=PRODUCT(1, 1/0)", "#DIV/0!"),
        ("=SUMPRODUCT({1,2;3,4}, {5,6;7,8})", "70"),
        ("=SUMPRODUCT({1,\"2\"}, {3,4})", "3"),  # a text is 0
        ("=SUMPRODUCT({1,2}, {1;2})", "#VALUE! SUMPRODUCT: arrays must have the same shape"),
        ("=SUMSQ(3, 4)", "25"),
        ("=QUOTIENT(-7, 2)", "-3"),
        ("=QUOTIENT(1, 0)", "#DIV/0!"),
        ("=GCD(12, 18, 8)", "2"),
        ("=GCD(0)", "0"),
        ("=GCD(-4, 2)", "#NUM!"),
        ("=LCM(4, 6, 0)", "0"),
        ("=LCM(2^30, 3^20)", "#NUM!"),
        ("=FACT(0)", "1"),
        ("=FACT(5.9)", "120"),
        ("=FACT(171)", "#NUM!"),
        ("=FACT(-1)", "#NUM!"),
        ("=COMBIN(5, 2)", "10"),
        ("=COMBIN(2, 5)", "#NUM!"),
        ("=COMBIN(1020, 510) > 10^300", "TRUE"),
        ("=COMBIN(1030, 515)", "#NUM!"),  # beyond the double range
        ("=COMBIN(100000, 50000)", "#NUM!"),
        ("=RANDBETWEEN(3, 2)", "#NUM!"),
        ("=RANDBETWEEN(2.5, 2.9)", "#NUM!"),
        ("=RANDARRAY(0)", "#VALUE! RANDARRAY: rows and cols must be >= 1"),
        ("=RANDARRAY(1000, 101)", "#SIZE! RANDARRAY exceeds 100000 cells"),
        ("=RANDARRAY(1, 1, 2, 1)", "#VALUE! RANDARRAY: min must not exceed max"),
        ("=PI(1)", "#VALUE! PI: expected 0 args"),
        ("=MOD(1)", "#VALUE! MOD: expected 2 args"),
    ],
)
def test_math(sheet, formula, want):
    assert value_of(sheet, formula, A1=None) == want


def test_numeric_functions_apply_element_by_element(sheet):
    assert array_of(sheet, "=SQRT({4,-1;9,16})") == [["2", "#NUM!"], ["3", "4"]]
    assert array_of(sheet, "=POWER({1;2;3}, {1,2})") == [["1", "1"], ["2", "4"], ["3", "9"]]
    assert value_of(sheet, "=MOD({1,2}, {1,2,3})") == "#VALUE! incompatible array shapes"


# Random arguments (fixed seed) against Python's math module: function, formula template,
# argument generator, reference.
def _args(rng, kind):
    if kind == "any":
        return [round(rng.uniform(-1e6, 1e6), rng.randint(0, 6))]
    if kind == "pos":
        return [round(rng.uniform(1e-6, 1e6), rng.randint(0, 6))]
    if kind == "two":
        return [round(rng.uniform(-1e4, 1e4), 3), rng.choice([-1, 1]) * round(rng.uniform(0.5, 100), 2)]
    if kind == "whole":
        return [rng.randint(0, 170)]
    if kind == "pair":
        n = rng.randint(0, 60)
        return [n, rng.randint(0, n)]
    return [rng.randint(0, 10**9), rng.randint(0, 10**9)]


def _python_mod(n, d):
    return n - d * math.floor(n / d)


DIFFERENTIAL = [
    ("INT", "any", math.floor),
    ("SQRT", "pos", math.sqrt),
    ("LN", "pos", math.log),
    ("LOG", "pos", math.log10),
    ("EXP", "two", lambda x, y: math.exp(y / 10)),
    ("MOD", "two", _python_mod),
    ("QUOTIENT", "two", lambda n, d: math.trunc(n / d)),
    ("POWER", "two", lambda x, y: abs(x) ** (y / 50)),
    ("FACT", "whole", lambda n: float(math.factorial(n))),
    ("COMBIN", "pair", math.comb),
    ("GCD", "ints", math.gcd),
    ("LCM", "ints", math.lcm),
    ("SIGN", "any", lambda x: (x > 0) - (x < 0)),
    ("TRUNC", "any", math.trunc),
]


@pytest.mark.parametrize("name, kind, reference", DIFFERENTIAL)
def test_agrees_with_python_math(sheet, name, kind, reference):
    rng = random.Random(name)
    for _ in range(40):
        args = _args(rng, kind)
        if name == "EXP":
            formula, args = f"=EXP({args[1]}/10)", args
        elif name == "POWER":
            formula = f"=POWER(ABS({args[0]!r}), {args[1]!r}/50)"
        else:
            formula = f"={name}({', '.join(repr(a) for a in args)})"
        want = reference(*args)
        got = number_of(sheet, formula)
        if name == "LCM" and want > 2**53:
            assert got == "#NUM!", formula
            continue
        assert got == pytest.approx(float(want), rel=1e-13, abs=1e-300), formula
