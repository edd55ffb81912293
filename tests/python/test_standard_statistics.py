"""The statistics group of the standard pack: random samples (fixed seeds) compared with
Python's statistics module, and the errors of too few numbers."""

import random
import statistics

import pytest

from standard_support import number_of, requires_pack, standard_sheet, value_of

pytestmark = requires_pack


@pytest.fixture(scope="module")
def sheet():
    return standard_sheet()


def _sample(rng):
    n = rng.randint(2, 30)
    return [round(rng.uniform(-1000, 1000), rng.randint(0, 4)) for _ in range(n)]


def _array(xs):
    return "{" + ",".join(repr(x) for x in xs) + "}"


def _percentile(xs, p):
    """Inclusive percentile by the definition: interpolate at rank p * (n - 1)."""
    s = sorted(xs)
    h = p * (len(s) - 1)
    lo = int(h)
    return s[lo] if lo + 1 >= len(s) else s[lo] + (h - lo) * (s[lo + 1] - s[lo])


REFERENCES = [
    ("MEDIAN({})", statistics.median),
    ("STDEV({})", statistics.stdev),
    ("STDEVP({})", statistics.pstdev),
    ("VAR({})", statistics.variance),
    ("VARP({})", statistics.pvariance),
    ("LARGE({}, 2)", lambda xs: sorted(xs)[-2]),
    ("SMALL({}, 2)", lambda xs: sorted(xs)[1]),
    ("PERCENTILE({}, 0.3)", lambda xs: _percentile(xs, 0.3)),
    ("QUARTILE({}, 1)", lambda xs: statistics.quantiles(xs, n=4, method="inclusive")[0]),
    ("QUARTILE({}, 3)", lambda xs: statistics.quantiles(xs, n=4, method="inclusive")[2]),
]


@pytest.mark.parametrize("template, reference", REFERENCES)
def test_agrees_with_python_statistics(sheet, template, reference):
    rng = random.Random(template)
    for _ in range(30):
        xs = _sample(rng)
        formula = "=" + template.format(_array(xs))
        assert number_of(sheet, formula) == pytest.approx(reference(xs), rel=1e-12, abs=1e-9), formula


def test_mode_rank_and_correl_agree_with_python(sheet):
    rng = random.Random(7)
    for _ in range(30):
        xs = [float(rng.randint(0, 6)) for _ in range(rng.randint(2, 12))]
        ys = [x * rng.uniform(0.5, 2) + rng.uniform(-3, 3) for x in xs]
        counts = {x: xs.count(x) for x in xs}
        top = max(counts.values())
        want_mode = next(x for x in xs if counts[x] == top) if top > 1 else "#N/A"
        assert number_of(sheet, f"=MODE({_array(xs)})") == want_mode
        assert number_of(sheet, f"=RANK({xs[0]!r}, {_array(xs)})") == 1 + sum(y > xs[0] for y in xs)
        assert number_of(sheet, f"=RANK({xs[0]!r}, {_array(xs)}, 1)") == 1 + sum(y < xs[0] for y in xs)
        if len(set(xs)) > 1:
            assert number_of(sheet, f"=CORREL({_array(xs)}, {_array(ys)})") == pytest.approx(
                statistics.correlation(xs, ys), rel=1e-12)


@pytest.mark.parametrize(
    "formula, want",
    [
        ("=MEDIAN(\"x\")", "#NUM!"),
        ("=MEDIAN(1, \"2\", TRUE, \"x\", 9)", "1.5"),  # 1, 2, 1 and 9: numeric texts count
        ("=MEDIAN(1, A1)", "#N/A"),  # an error value is the failure
        ("=MODE(\"nan\", \"nan\", 1)", "#N/A"),  # NaN equals nothing, itself included
        ("=MEDIAN(\"nan\", 1)", "#NUM!"),  # and has no place in an order
        ("=LARGE({1,\"nan\"}, 1)", "#NUM!"),
        ("=MODE(1, 2, 3)", "#N/A"),
        ("=STDEV(1)", "#DIV/0!"),
        ("=VARP()", "#VALUE! VARP: expected at least 1 arg"),
        ("=VARP(\"x\")", "#DIV/0!"),
        ("=LARGE({1,2}, 3)", "#NUM!"),
        ("=SMALL({1,2}, 0)", "#NUM!"),
        ("=RANK(5, {1,2})", "#N/A"),
        ("=PERCENTILE({1,2}, 1.5)", "#NUM!"),
        ("=QUARTILE({1,2}, 5)", "#NUM!"),
        ("=CORREL({1,2,3}, {1,2})", "#N/A"),
        ("=CORREL({1,1,1}, {1,2,3})", "#DIV/0!"),
        ("=CORREL({1,\"a\",3,4}, {2,9,6,9})", "0.9941916256019201"),  # the pair with a text is left out
    ],
)
def test_errors_and_readings(sheet, formula, want):
    assert value_of(sheet, formula, A1="=MATCH(9, {1}, 0)") == want
