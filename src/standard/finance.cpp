// Finance: PMT, FV, PV, NPV, IRR, RATE, NPER, for payments at the end (type 0, the default)
// or the start (any other type) of each period. Money paid out is negative, money received
// positive. PMT, FV, PV, RATE and NPER apply element by element. IRR and RATE solve by
// Newton's method from the guess and give #NUM! when it does not converge in 100 steps.
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "standard/args.h"
#include "standard/functions.h"

namespace tabrix::standard {
namespace {

using Values = std::span<const CellValue>;

// Reads the numbers of a lifted call: required ones, then optional ones with their defaults.
template <size_t N>
Read<std::array<double, N>> numbers(Values a, const Registry& registry,
                                    const std::array<double, N>& defaults) {
  std::array<double, N> out{};
  // Absent arguments take the default at the same index; the first argument with no numeric
  // reading fails the whole element.
  for (size_t i = 0; i < N; ++i) {
    auto x = number_at(a, i, registry, defaults[i]);
    if (!x) return fail(std::move(x.error()));
    out[i] = *x;
  }
  return out;
}

// ((1 + r)^n - 1) / r, accurate near r = 0 (where it tends to n).
double annuity_factor(double r, double n) {
  // At r = 0 the formula would divide 0 by 0, so its limit n is returned instead.
  if (r == 0) return n;
  // expm1 and log1p keep precision when r is tiny. Example: for r = 0.05 and n = 10 this is
  // (1.62889 - 1) / 0.05 ≈ 12.578.
  return std::expm1(n * std::log1p(r)) / r;
}

// The value at the end of the term of pv now, pmt each period and fv at the end: zero when
// the cash flows balance.
double balance(double r, double n, double pmt, double pv, double fv, bool at_start) {
  // Payments at the start earn one more period of interest, hence the factor 1 + r. Example: r =
  // 0.05, n = 10, pmt = -100 and pv = fv = 0 give -100 × 12.578 ≈ -1257.79.
  return pv * std::pow(1 + r, n) + pmt * (at_start ? 1 + r : 1) * annuity_factor(r, n) + fv;
}

ValueResult pmt(Values a, const Registry& registry) {
  auto v = numbers<5>(a, registry, {0, 0, 0, 0, 0});
  if (!v) return fail(std::move(v.error()));
  const auto [r, n, pv, fv, type] = *v;
  // With n = 0 the annuity factor is 0, and the division below would be by zero.
  if (n == 0) return fail(num_error());
  const double growth = std::pow(1 + r, n);
  // Solves balance = 0 for pmt. Any nonzero type, such as 2 or -1, counts as payments at the
  // start.
  return number_result(-(pv * growth + fv) / ((type != 0 ? 1 + r : 1) * annuity_factor(r, n)));
}

ValueResult fv(Values a, const Registry& registry) {
  auto v = numbers<5>(a, registry, {0, 0, 0, 0, 0});
  if (!v) return fail(std::move(v.error()));
  const auto [r, n, pmt, pv, type] = *v;
  // FV is the fv that would balance the flows, which is the negated balance taken with fv = 0; for
  // FV(0.05, 10, -100) this gives 1257.79.
  return number_result(-balance(r, n, pmt, pv, 0, type != 0));
}

ValueResult pv(Values a, const Registry& registry) {
  auto v = numbers<5>(a, registry, {0, 0, 0, 0, 0});
  if (!v) return fail(std::move(v.error()));
  const auto [r, n, pmt, fv, type] = *v;
  // At r = -1 the discount (1 + r)^n is 0; below -1 the power is undefined for fractional n.
  if (r <= -1) return fail(num_error());
  // Discounts that balance back over n periods: 1257.79 / 1.62889 ≈ 772.17 for PV(0.05, 10, -100).
  return number_result(-balance(r, n, pmt, 0, fv, type != 0) / std::pow(1 + r, n));
}

ValueResult nper(Values a, const Registry& registry) {
  auto v = numbers<5>(a, registry, {0, 0, 0, 0, 0});
  if (!v) return fail(std::move(v.error()));
  const auto [r, pmt, pv, fv, type] = *v;
  // With no interest, the balance is pv + n·pmt + fv, which is linear in n.
  if (r == 0) {
    if (pmt == 0) return fail(num_error());
    return number_result(-(pv + fv) / pmt);
  }
  const double p = pmt * (type != 0 ? 1 + r : 1);
  // From balance = 0, (1 + r)^n equals this ratio. For NPER(0.01, -100, 1000) the ratio is -100 /
  // (-100 + 10) ≈ 1.111, and ln 1.111 / ln 1.01 ≈ 10.59.
  const double ratio = (p - fv * r) / (p + pv * r);
  // A ratio that is zero, negative or NaN has no logarithm, and log1p(r) needs r above -1.
  if (!(ratio > 0) || r <= -1) return fail(num_error());
  return number_result(std::log(ratio) / std::log1p(r));
}

// Newton's method on f from `guess`, with a central-difference derivative; none when it does
// not settle within 100 steps or leaves the rates above -1.
template <class F>
std::optional<double> solve_rate(F f, double guess) {
  double r = guess;
  for (int i = 0; i < 100; ++i) {
    const double y = f(r);
    if (!std::isfinite(y)) return std::nullopt;
    // The step scales with |r| so the difference stays meaningful at large rates, and it never
    // drops below 1e-6.
    const double h = 1e-6 * std::max(1.0, std::fabs(r));
    const double d = (f(r + h) - f(r - h)) / (2 * h);
    if (d == 0 || !std::isfinite(d)) return std::nullopt;
    const double next = r - y / d;
    // Rates at or below -1 make 1 + r non-positive, where the powers in balance and present_value
    // break down; NaN also fails this test.
    if (!(next > -1)) return std::nullopt;
    // Converged when the step is within a relative 1e-12, or within an absolute 1e-12 while |next|
    // is below 1.
    if (std::fabs(next - r) <= 1e-12 * std::max(1.0, std::fabs(next))) return next;
    r = next;
  }
  return std::nullopt;
}

ValueResult rate(Values a, const Registry& registry) {
  // The guess defaults to 0.1 at index 5; the other arguments default to 0.
  auto v = numbers<6>(a, registry, {0, 0, 0, 0, 0, 0.1});
  if (!v) return fail(std::move(v.error()));
  const auto [n, pmt, pv, fv, type, guess] = *v;
  // The negated comparison also refuses a NaN count of periods.
  if (!(n > 0)) return fail(num_error());
  // The init-captures copy the bound values into the closure; the solver looks for the rate at
  // which the flows balance to zero.
  auto r = solve_rate([n = n, pmt = pmt, pv = pv, fv = fv, at_start = type != 0](
                          double r) { return balance(r, n, pmt, pv, fv, at_start); },
                      guess);
  if (!r) return fail(num_error());
  return number_result(*r);
}

// The net present value at rate r of cash flows one period apart, the first at period `first`.
double present_value(const std::vector<double>& flows, double r, double first) {
  double s = 0;
  // Flow i is discounted over i + first periods: NPV uses first = 1 and IRR uses first = 0.
  // Example: flows {110} at r = 0.1 with first = 1 give 100.
  for (size_t i = 0; i < flows.size(); ++i) s += flows[i] / std::pow(1 + r, double(i) + first);
  return s;
}

ArrayResult npv(Args args, const Registry& registry) {
  auto r = number_arg(args, 0, registry, 0);
  if (!r) return fail(std::move(r.error()));
  // Every argument after the rate contributes its numbers, ranges included.
  auto flows = collect_numbers(args.subspan(1), registry);
  if (!flows) return fail(std::move(flows.error()));
  // At r = -1 each discount would divide by a power of 0. The check comes after the reads, so an
  // error among the flows is reported first.
  if (*r == -1) return fail(FormulaError::div_zero());
  return scalar_result(number_result(present_value(*flows, *r, 1)));
}

ArrayResult irr(Args args, const Registry& registry) {
  // Only the first argument supplies flows; the second is the guess.
  auto flows = collect_numbers(args.first(1), registry);
  if (!flows) return fail(std::move(flows.error()));
  auto guess = number_arg(args, 1, registry, 0.1);
  if (!guess) return fail(std::move(guess.error()));
  bool positive = false, negative = false;
  for (double x : *flows) {
    positive |= x > 0;
    negative |= x < 0;
  }
  // Flows of one sign, or flows that are all zero or absent, have no rate above -1 at which their
  // present value is 0.
  if (!positive || !negative) return fail(num_error());
  // The lambda captures `flows` by reference, which holds because it is used only during this
  // call.
  auto r = solve_rate([&](double r) { return present_value(*flows, r, 0); }, *guess);
  if (!r) return fail(num_error());
  return scalar_result(number_result(*r));
}

// Help tables for the parameters; in each, the entries marked true are those whose descriptions
// give a default or say they may be left out.
constexpr BuiltinParam kPmtParams[] = {
    {"rate", "Interest rate per period.", false},
    {"nper", "Number of periods.", false},
    {"pv", "Present value.", false},
    {"fv", "Value left after the last payment (default 0).", true},
    {"type", "0 (default) payments at the end of each period, 1 at the start.", true}};
constexpr BuiltinParam kFvParams[] = {
    {"rate", "Interest rate per period.", false},
    {"nper", "Number of periods.", false},
    {"pmt", "Payment each period.", false},
    {"pv", "Present value (default 0).", true},
    {"type", "0 (default) payments at the end of each period, 1 at the start.", true}};
constexpr BuiltinParam kPvParams[] = {
    {"rate", "Interest rate per period.", false},
    {"nper", "Number of periods.", false},
    {"pmt", "Payment each period.", false},
    {"fv", "Value left after the last payment (default 0).", true},
    {"type", "0 (default) payments at the end of each period, 1 at the start.", true}};
constexpr BuiltinParam kNperParams[] = {
    {"rate", "Interest rate per period.", false},
    {"pmt", "Payment each period.", false},
    {"pv", "Present value.", false},
    {"fv", "Value left after the last payment (default 0).", true},
    {"type", "0 (default) payments at the end of each period, 1 at the start.", true}};
constexpr BuiltinParam kRateParams[] = {
    {"nper", "Number of periods.", false},
    {"pmt", "Payment each period.", false},
    {"pv", "Present value.", false},
    {"fv", "Value left after the last payment (default 0).", true},
    {"type", "0 (default) payments at the end of each period, 1 at the start.", true},
    {"guess", "Where the search starts (default 0.1).", true}};
constexpr BuiltinParam kNpvParams[] = {{"rate", "Discount rate per period.", false}};
constexpr BuiltinParam kNpvValues{"value", "Cash flows at the end of periods 1, 2, ...", false};
constexpr BuiltinParam kIrrParams[] = {
    {"values", "Cash flows one period apart, at least one positive and one negative.", false},
    {"guess", "Where the search starts (default 0.1).", true}};

// Examples shown with the functions; results in parentheses are approximate.
constexpr BuiltinExample kPmtEx[] = {{"=PMT(0.05/12, 360, 200000)", "(about -1073.64)"}};
constexpr BuiltinExample kFvEx[] = {{"=FV(0.05, 10, -100)", "1257.7892535548829"}};
constexpr BuiltinExample kPvEx[] = {{"=PV(0.05, 10, -100)", "772.173492918481"}};
constexpr BuiltinExample kNpvEx[] = {{"=NPV(0.1, -100, 60, 60)", "(about 3.92)"}};
constexpr BuiltinExample kIrrEx[] = {{"=IRR({-100, 60, 60})", "(about 0.131)"}};
constexpr BuiltinExample kRateEx[] = {{"=RATE(10, -100, 800)", "(about 0.0428)"}};
constexpr BuiltinExample kNperEx[] = {{"=NPER(0.01, -100, 1000)", "(about 10.59)"}};

// Category name shared by every entry of the table below.
constexpr std::string_view kFin = "Financial";

// clang-format off
constexpr PackEntry kFinance[] = {
    {"PMT", kFin, kPmtParams, nullptr, "The payment per period of a loan or annuity.", kPmtEx,
     lifted<pmt>},
    {"FV", kFin, kFvParams, nullptr, "The future value of an investment.", kFvEx, lifted<fv>},
    {"PV", kFin, kPvParams, nullptr, "The present value of an investment.", kPvEx, lifted<pv>},
    {"NPV", kFin, kNpvParams, &kNpvValues,
     "The net present value of periodic cash flows at a discount rate.", kNpvEx, npv},
    {"IRR", kFin, kIrrParams, nullptr, "The internal rate of return of periodic cash flows.",
     kIrrEx, irr},
    {"RATE", kFin, kRateParams, nullptr, "The interest rate per period of an annuity.", kRateEx,
     lifted<rate>},
    {"NPER", kFin, kNperParams, nullptr, "The number of periods of an investment.", kNperEx,
     lifted<nper>},
};
// clang-format on

}  // namespace

// Exposes the table as a span over a static array, so callers may keep it for as long as the
// program runs.
std::span<const PackEntry> finance_functions() {
  return kFinance;
}

}  // namespace tabrix::standard
