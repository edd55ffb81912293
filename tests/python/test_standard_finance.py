"""The finance group of the standard pack: period-by-period simulations of the cash flows
(fixed seeds) as the reference, the errors of bad input, and the `formulas` package where it
is installed."""

import random

import pytest

from standard_support import number_of, requires_pack, standard_sheet, value_of

pytestmark = requires_pack


@pytest.fixture(scope="module")
def sheet():
    return standard_sheet()


def simulate(rate, nper, pmt, pv, at_start):
    """The balance after `nper` periods of interest and payments."""
    balance = pv
    for _ in range(nper):
        if at_start:
            balance += pmt
        balance *= 1 + rate
        if not at_start:
            balance += pmt
    return balance


def cases(seed, count=25):
    rng = random.Random(seed)
    for _ in range(count):
        yield (round(rng.uniform(0.001, 0.2), 4), rng.randint(1, 60),
               round(rng.uniform(-5000, -10), 2), round(rng.uniform(100, 100000), 2),
               rng.randint(0, 1))


def test_fv_pv_and_pmt_balance_the_simulated_cash_flows(sheet):
    for rate, n, pmt, pv, t in cases("fv"):
        fv = number_of(sheet, f"=FV({rate}, {n}, {pmt}, {pv}, {t})")
        assert -fv == pytest.approx(simulate(rate, n, pmt, pv, t), rel=1e-10)
        # PV of the payments leaves nothing when the loan is paid with them
        pv0 = number_of(sheet, f"=PV({rate}, {n}, {pmt}, 0, {t})")
        assert simulate(rate, n, pmt, pv0, t) == pytest.approx(0, abs=1e-6 * abs(pmt) * n)
        pay = number_of(sheet, f"=PMT({rate}, {n}, {pv}, 0, {t})")
        assert simulate(rate, n, pay, pv, t) == pytest.approx(0, abs=1e-6 * pv)


def test_rate_nper_irr_and_npv_solve_the_simulated_cash_flows(sheet):
    for rate, n, pmt, pv, t in cases("rate"):
        pv = -pmt * n * 0.8  # a loan the payments repay with interest
        r = number_of(sheet, f"=RATE({n}, {pmt}, {pv}, 0, {t})")
        assert simulate(r, n, pmt, pv, t) == pytest.approx(0, abs=1e-6 * pv)
        repayable = 0.9 * -pmt * (1 - (1 + rate) ** -n) / rate  # n payments repay more
        periods = number_of(sheet, f"=NPER({rate}, {pmt}, {repayable}, 0, {t})")
        assert 0 < periods < n
        assert number_of(sheet, f"=PV({rate}, {periods}, {pmt}, 0, {t})") == pytest.approx(
            repayable, rel=1e-9)
        flows = [-pv] + [-pmt] * n
        irr = number_of(sheet, "=IRR({" + ",".join(map(repr, flows)) + "})")
        assert sum(f / (1 + irr) ** i for i, f in enumerate(flows)) == pytest.approx(0, abs=1e-6 * pv)
        npv = number_of(sheet, f"=NPV({rate}, " + ",".join(map(repr, flows)) + ")")
        assert npv == pytest.approx(sum(f / (1 + rate) ** (i + 1) for i, f in enumerate(flows)), rel=1e-10)


@pytest.mark.parametrize(
    "formula, want",
    [
        ("=PMT(0, 10, 1000)", "-100"),
        ("=PMT(0.1, 0, 1000)", "#NUM!"),
        ("=FV(0, 10, -100)", "1000"),
        ("=PV(-1, 10, -100)", "#NUM!"),
        ("=NPER(0, 0, 100)", "#NUM!"),
        ("=NPER(0.1, -50, 1000)", "#NUM!"),  # the payments never cover the interest
        ("=NPV(-1, 100)", "#DIV/0!"),
        ("=IRR({100, 200})", "#NUM!"),  # no outflow
        ("=IRR({-100, 100, 1/0})", "#DIV/0!"),
        ("=RATE(10, 100, 1000)", "#NUM!"),  # no rate pays that
        ("=RATE(0, -100, 1000)", "#NUM!"),
        ("=PMT(\"x\", 10, 1000)", "#VALUE!"),
        ("=PMT(0.1, 10)", "#VALUE! PMT: expected 3 to 5 args"),
    ],
)
def test_errors(sheet, formula, want):
    assert value_of(sheet, formula) == want


def test_agrees_with_the_formulas_package(sheet):
    formulas = pytest.importorskip("formulas")
    checked = 0
    for rate, n, pmt, pv, t in cases("formulas", 8):
        for f in (f"=PMT({rate}, {n}, {pv}, 0, {t})", f"=FV({rate}, {n}, {pmt}, {pv}, {t})",
                  f"=PV({rate}, {n}, {pmt}, 0, {t})", f"=NPER({rate}, {pmt}, {pv}, 0, {t})",
                  f"=NPV({rate}, {pmt}, {pv}, {pmt})"):
            want = formulas.Parser().ast(f)[1].compile()()
            if str(want) == "#NUM!":  # a loan these payments never repay
                assert value_of(sheet, f) == "#NUM!", f
                checked += 1
                continue
            assert number_of(sheet, f) == pytest.approx(float(want), rel=1e-9), f
            checked += 1
    assert checked == 40
