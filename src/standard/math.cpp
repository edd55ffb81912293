// Math: INT, MOD, POWER, SQRT, EXP, LN, LOG, PI, SIGN, ROUNDUP, ROUNDDOWN, TRUNC, CEILING,
// FLOOR, MROUND, PRODUCT, SUMPRODUCT, SUMSQ, QUOTIENT, GCD, LCM, FACT, COMBIN, RAND,
// RANDBETWEEN, RANDARRAY.
//
// The one-number and two-number functions apply element by element. Results outside the
// double range, and arguments outside a function's domain, give #NUM!; division by zero
// gives #DIV/0!. RAND, RANDBETWEEN and RANDARRAY are volatile.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <utility>

#include "standard/args.h"
#include "standard/functions.h"

namespace tabrix::standard {
namespace {

Read<double> div_zero() {
  return fail(FormulaError::div_zero());
}
Read<double> num() {
  return fail(num_error());
}

// A quotient or scaled value within a few units in the last place of a whole number is that
// whole number, so that FLOOR(0.3, 0.1) is 0.3 and ROUNDUP(0.1*3, 1) is 0.3, not one step more.
double snap(double q) {
  // For q near 3 the tolerance is 3e-12; for |q| below 1 it is 1e-12, so tiny quotients are not
  // pulled to 0 by a larger absolute margin.
  const double r = std::round(q);
  return std::fabs(q - r) <= 1e-12 * std::max(1.0, std::fabs(q)) ? r : q;
}

// Floor, not truncation: INT(-2.5) gives -3.
Read<double> int_(double x) {
  return std::floor(x);
}
Read<double> sqrt_(double x) {
  return x < 0 ? num() : std::sqrt(x);
}
Read<double> exp_(double x) {
  return std::exp(x);
}
Read<double> ln(double x) {
  return x <= 0 ? num() : std::log(x);
}
Read<double> sign(double x) {
  // The two comparisons give 1 or 0, so their difference is 1, 0 or -1.
  return double((x > 0) - (x < 0));
}

Read<double> mod(double n, double d) {
  if (d == 0) return div_zero();
  // The sign follows the divisor: MOD(-3, 2) gives floor(-1.5) = -2 and r = -3 - 2 * -2 = 1.
  const double r = n - d * std::floor(n / d);
  return r == d ? 0.0 : r;  // guards a rounding of floor(n / d) one step low
}

Read<double> power(double x, double y) {
  // Zero to a negative power is a division by zero, reported as #DIV/0! rather than the infinity
  // pow would give.
  if (x == 0 && y < 0) return div_zero();
  return std::pow(x, y);
}

Read<double> log_(double x, double base) {
  if (x <= 0 || base <= 0) return num();
  if (base == 1) return div_zero();
  // Bases 10 and 2 use the dedicated functions, so LOG(8, 2) comes out as exactly 3 rather than a
  // ratio of two rounded logarithms.
  if (base == 10) return std::log10(x);
  if (base == 2) return std::log2(x);
  return std::log(x) / std::log(base);
}

Read<double> quotient(double n, double d) {
  if (d == 0) return div_zero();
  // Truncates toward zero: QUOTIENT(-7, 2) gives trunc(-3.5) = -3.
  return std::trunc(n / d);
}

enum class Direction { Up, Down };

// ROUNDUP, ROUNDDOWN and TRUNC: rounds |x| at `digits` decimal places away from or toward
// zero. Digits beyond what a double holds leave x as it is.
template <Direction D>
Read<double> round_digits(double x, double digits) {
  // Digits are truncated and clamped to ±400; any count past about 308 makes scale infinite, which
  // the check two lines down catches.
  const int64_t d = std::clamp<int64_t>(truncate_to_int(digits), -400, 400);
  const double scale = std::pow(10.0, double(d < 0 ? -d : d));
  // Works on |x| so that ceil and floor round away from and toward zero; the sign is put back at
  // the end. ROUNDUP(1234, -2): scale 100, v = 12.34, ceil 13, times 100 gives 1300.
  double v = d >= 0 ? std::fabs(x) * scale : std::fabs(x) / scale;
  // Too many digits for the value leaves x unchanged; too many negative digits gives zero with the
  // sign of x.
  if (!std::isfinite(v) || !std::isfinite(scale)) return d >= 0 ? x : 0.0 * x;
  v = snap(v);
  v = D == Direction::Up ? std::ceil(v) : std::floor(v);
  v = d >= 0 ? v / scale : v * scale;
  // ROUNDDOWN(-3.29, 1): v = 32.9, floor 32, divided by 10 is 3.2, and copysign gives -3.2.
  return std::copysign(v, x);
}

Read<double> ceiling(double x, double significance) {
  // A zero significance gives 0, and a negative one is allowed only with a non-positive x.
  // CEILING(2.5, 2): 1.25, ceil 2, times 2 is 4; CEILING(-2.5, 2) gives ceil(-1.25) = -1, so -2,
  // toward zero.
  if (significance == 0) return 0.0;
  if (x > 0 && significance < 0) return num();
  return std::ceil(snap(x / significance)) * significance;
}

Read<double> floor_(double x, double significance) {
  // Unlike CEILING, a zero significance here is #DIV/0!. FLOOR(2.5, 2): floor(1.25) = 1, times 2
  // is 2.
  if (significance == 0) return div_zero();
  if (x > 0 && significance < 0) return num();
  return std::floor(snap(x / significance)) * significance;
}

Read<double> mround(double x, double multiple) {
  if (multiple == 0) return 0.0;
  // Opposite signs of x and multiple give #NUM!; x = 0 passes with either sign.
  if ((x > 0 && multiple < 0) || (x < 0 && multiple > 0)) return num();
  // std::round takes halves away from zero: MROUND(10, 3) rounds 3.33 to 3, giving 9, and
  // MROUND(7.5, 5) rounds 1.5 to 2, giving 10.
  return std::round(snap(x / multiple)) * multiple;
}

Read<double> fact(double x) {
  if (x < 0) return num();
  // Fractions are dropped, so FACT(5.9) is 120; the loop starts at 2, so 0! and 1! are 1.
  const double n = std::trunc(x);
  // 171! is above the largest finite double, so 170 is the last factorial that fits.
  if (n > 170) return num();
  double r = 1;
  for (double k = 2; k <= n; ++k) r *= k;
  return r;
}

Read<double> combin(double n_in, double k_in) {
  const double n = std::trunc(n_in), k = std::trunc(k_in);
  if (n < 0 || k < 0 || k > n) return num();
  // Using the smaller of k and n - k shortens the loop, since C(n, k) = C(n, n - k).
  const double m = std::min(k, n - k);
  if (m > 1100) return num();  // C(2200, 1100) is already beyond the double range
  double r = 1;
  // After step i, r is C(n - m + i, i), a whole number, and the final rounding removes drift from
  // the divisions. C(5, 2): m = 2, then r = 4/1 = 4, then r = 4 * 5 / 2 = 10.
  for (double i = 1; i <= m; ++i) r = r * (n - m + i) / i;
  return std::round(r);
}

ArrayResult pi(Args, const Registry&) {
  return ArrayValue::scalar(CellValue::number(M_PI));
}

template <class Reduce>
ArrayResult over_numbers(Args args, const Registry& registry, Reduce reduce) {
  // A failure while collecting the numbers is passed on unchanged, before reduce is called.
  auto xs = collect_numbers(args, registry);
  if (!xs) return fail(std::move(xs.error()));
  return scalar_result(reduce(*xs));
}

ArrayResult product(Args args, const Registry& registry) {
  return over_numbers(args, registry, [](const std::vector<double>& xs) -> ValueResult {
    // With no numbers the result is 0, not the empty product 1.
    if (xs.empty()) return CellValue::number(0);
    double r = 1;
    for (double x : xs) r *= x;
    return number_result(r);
  });
}

ArrayResult sumsq(Args args, const Registry& registry) {
  return over_numbers(args, registry, [](const std::vector<double>& xs) -> ValueResult {
    double r = 0;
    for (double x : xs) r += x * x;
    return number_result(r);
  });
}

// GCD and LCM take whole numbers from 0 to 2^53.
Read<std::vector<double>> whole_numbers(Args args, const Registry& registry) {
  auto xs = collect_numbers(args, registry);
  if (!xs) return xs;
  for (double& x : *xs) {
    // !(x >= 0) also rejects NaN. Above 2^53 doubles no longer hold every whole number, so the
    // uint64_t conversions in GCD and LCM would not be exact.
    if (!(x >= 0) || x > 9007199254740992.0) return fail(num_error());
    x = std::trunc(x);
  }
  return xs;
}

ArrayResult gcd(Args args, const Registry& registry) {
  auto xs = whole_numbers(args, registry);
  if (!xs) return fail(std::move(xs.error()));
  uint64_t g = 0;
  // gcd(0, x) is x, so starting from 0 adds nothing, and GCD of no numbers gives 0.
  for (double x : *xs) g = std::gcd(g, uint64_t(x));
  return ArrayValue::scalar(CellValue::number(double(g)));
}

ArrayResult lcm(Args args, const Registry& registry) {
  auto xs = whole_numbers(args, registry);
  if (!xs) return fail(std::move(xs.error()));
  // No numbers gives 0, and any zero gives 0 at once.
  double l = xs->empty() ? 0 : 1;
  for (double x : *xs) {
    if (x == 0) return ArrayValue::scalar(CellValue::number(0));
    // Dividing before multiplying keeps l smaller. LCM(4, 6): 1 / gcd(1, 4) * 4 = 4, then 4 /
    // gcd(4, 6) * 6 = 12.
    l = l / double(std::gcd(uint64_t(l), uint64_t(x))) * x;
    // Keeps l within 2^53, so the next uint64_t(l) is exact.
    if (l > 9007199254740992.0) return fail(num_error());
  }
  return ArrayValue::scalar(CellValue::number(l));
}

// SUMPRODUCT: arrays of one shape multiplied element by element and summed; an element that
// is not a number counts as 0, an error value fails.
ArrayResult sumproduct(Args args, const Registry&) {
  // Every argument must match the first one's rows and columns; the same index then names
  // corresponding elements in each.
  for (const ArrayValue& a : args)
    if (a.rows != args[0].rows || a.cols != args[0].cols)
      return fail(value_error("SUMPRODUCT", "arrays must have the same shape"));
  double sum = 0;
  for (size_t i = 0; i < args[0].data.size(); ++i) {
    double p = 1;
    for (const ArrayValue& a : args) {
      const CellValue& v = a.data[i];
      // The first error in element order, argument by argument, fails the whole call.
      if (v.is_error()) return fail(v.as_error());
      // A text or empty element sets the product to 0, so that position adds nothing to the sum.
      p *= v.is_number() ? v.as_double() : 0;
    }
    sum += p;
  }
  return scalar_result(number_result(sum));
}

std::mt19937_64& random_engine() {
  // Each thread seeds its own engine once from random_device, so threads never share engine state.
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return engine;
}

double uniform() {
  // From 0 up to but excluding 1.
  return std::uniform_real_distribution<double>(0.0, 1.0)(random_engine());
}

ArrayResult rand_(Args, const Registry&) {
  return ArrayValue::scalar(CellValue::number(uniform()));
}

// A whole number from ceil(lo) to floor(hi); #NUM! when there is none.
Read<double> random_whole(double lo, double hi) {
  // Narrows the bounds to whole numbers: RANDBETWEEN(1.5, 1.9) gives lo = 2 and hi = 1, so #NUM!.
  lo = std::ceil(lo);
  hi = std::floor(hi);
  // !(lo <= hi) also catches NaN bounds.
  if (!(lo <= hi) || !std::isfinite(lo) || !std::isfinite(hi)) return num();
  // For 1 and 6 the value lo + u * 6 lies in [1, 7), and flooring gives 1 to 6 with equal weight.
  return std::floor(lo + uniform() * (hi - lo + 1));
}

ArrayResult randarray(Args args, const Registry& registry) {
  double v[4];
  // In order rows, cols, min and max; the fifth argument, whole, is read apart as a condition.
  const double defaults[4] = {1, 1, 0, 1};
  for (size_t i = 0; i < 4; ++i) {
    auto x = number_arg(args, i, registry, defaults[i]);
    if (!x) return fail(std::move(x.error()));
    v[i] = *x;
  }
  auto whole = to_condition(scalar_at(args, 4));
  if (!whole) return fail(std::move(whole.error()));
  const int64_t rows = truncate_to_int(v[0]), cols = truncate_to_int(v[1]);
  if (rows < 1 || cols < 1) return fail(value_error("RANDARRAY", "rows and cols must be >= 1"));
  // The cell count is checked before anything is reserved, so an oversized request fails without
  // allocating.
  if (auto size = check_cells(uint64_t(rows), uint64_t(cols), "RANDARRAY"); !size)
    return fail(size.error());
  // !(min <= max) also rejects NaN bounds.
  if (!(v[2] <= v[3])) return fail(value_error("RANDARRAY", "min must not exceed max"));
  std::vector<CellValue> out;
  out.reserve(size_t(rows * cols));
  for (int64_t i = 0; i < rows * cols; ++i) {
    if (*whole) {
      auto k = random_whole(v[2], v[3]);
      // With whole set and no whole number between min and max (say 0.2 and 0.8), the first
      // element already fails, so no partial array is returned.
      if (!k) return fail(value_error("RANDARRAY", "no whole number between min and max"));
      out.push_back(CellValue::number(*k));
    } else {
      // Scales the draw from [0, 1) onto [min, max).
      out.push_back(CellValue::number(v[2] + uniform() * (v[3] - v[2])));
    }
  }
  return ArrayValue(uint32_t(rows), uint32_t(cols), std::move(out));
}

// The third field is true exactly on the parameters whose text names a default.
constexpr BuiltinParam kNumber[] = {{"number", "The number.", false}};
constexpr BuiltinParam kModParams[] = {{"number", "The dividend.", false},
                                       {"divisor", "The divisor.", false}};
constexpr BuiltinParam kPowerParams[] = {{"number", "The base.", false},
                                         {"power", "The exponent.", false}};
constexpr BuiltinParam kLogParams[] = {{"number", "A positive number.", false},
                                       {"base", "The base (default 10).", true}};
constexpr BuiltinParam kDigitsParams[] = {
    {"number", "The number to round.", false},
    {"digits", "Decimal places; negative rounds left of the point.", false}};
constexpr BuiltinParam kTruncParams[] = {{"number", "The number to truncate.", false},
                                         {"digits", "Decimal places to keep (default 0).", true}};
constexpr BuiltinParam kSignificanceParams[] = {
    {"number", "The number to round.", false},
    {"significance", "The multiple to round to (default 1).", true}};
constexpr BuiltinParam kMroundParams[] = {{"number", "The number to round.", false},
                                          {"multiple", "The multiple to round to.", false}};
// Used by address in the fourth field of the PRODUCT, SUMSQ, GCD and LCM entries, whose fixed
// parameter lists are empty.
constexpr BuiltinParam kNumbers{"number", "A number, cell reference, or range.", false};
constexpr BuiltinParam kSumproductArray{"array", "Arrays of one shape to multiply.", false};
constexpr BuiltinParam kCombinParams[] = {{"number", "The number of items.", false},
                                          {"chosen", "How many are chosen.", false}};
constexpr BuiltinParam kRandBetweenParams[] = {{"bottom", "The smallest whole number.", false},
                                               {"top", "The largest whole number.", false}};
constexpr BuiltinParam kRandArrayParams[] = {
    {"rows", "Number of rows (default 1).", true},
    {"cols", "Number of columns (default 1).", true},
    {"min", "Smallest value (default 0).", true},
    {"max", "Largest value (default 1).", true},
    {"whole", "TRUE for whole numbers (default FALSE).", true}};

// Each example pairs a formula with its shown result; the random functions show a description in
// parentheses.
constexpr BuiltinExample kIntEx[] = {{"=INT(-2.5)", "-3"}};
constexpr BuiltinExample kModEx[] = {{"=MOD(-3, 2)", "1"}};
constexpr BuiltinExample kPowerEx[] = {{"=POWER(2, 10)", "1024"}};
constexpr BuiltinExample kSqrtEx[] = {{"=SQRT(16)", "4"}};
constexpr BuiltinExample kExpEx[] = {{"=EXP(0)", "1"}};
constexpr BuiltinExample kLnEx[] = {{"=LN(1)", "0"}};
constexpr BuiltinExample kLogEx[] = {{"=LOG(100)", "2"}, {"=LOG(8, 2)", "3"}};
constexpr BuiltinExample kPiEx[] = {{"=PI()", "3.141592653589793"}};
constexpr BuiltinExample kSignEx[] = {{"=SIGN(-4)", "-1"}};
constexpr BuiltinExample kRoundUpEx[] = {{"=ROUNDUP(3.21, 1)", "3.3"}};
constexpr BuiltinExample kRoundDownEx[] = {{"=ROUNDDOWN(-3.29, 1)", "-3.2"}};
constexpr BuiltinExample kTruncEx[] = {{"=TRUNC(-4.7)", "-4"}};
constexpr BuiltinExample kCeilingEx[] = {{"=CEILING(2.5, 2)", "4"}};
constexpr BuiltinExample kFloorEx[] = {{"=FLOOR(2.5, 2)", "2"}};
constexpr BuiltinExample kMroundEx[] = {{"=MROUND(10, 3)", "9"}};
constexpr BuiltinExample kProductEx[] = {{"=PRODUCT(2, 3, 4)", "24"}};
constexpr BuiltinExample kSumproductEx[] = {{"=SUMPRODUCT({1,2}, {3,4})", "11"}};
constexpr BuiltinExample kSumsqEx[] = {{"=SUMSQ(3, 4)", "25"}};
constexpr BuiltinExample kQuotientEx[] = {{"=QUOTIENT(-7, 2)", "-3"}};
constexpr BuiltinExample kGcdEx[] = {{"=GCD(12, 18)", "6"}};
constexpr BuiltinExample kLcmEx[] = {{"=LCM(4, 6)", "12"}};
constexpr BuiltinExample kFactEx[] = {{"=FACT(5)", "120"}};
constexpr BuiltinExample kCombinEx[] = {{"=COMBIN(5, 2)", "10"}};
constexpr BuiltinExample kRandEx[] = {{"=RAND()", "(a number from 0 up to 1)"}};
constexpr BuiltinExample kRandBetweenEx[] = {{"=RANDBETWEEN(1, 6)", "(a whole number 1 to 6)"}};
constexpr BuiltinExample kRandArrayEx[] = {{"=RANDARRAY(2, 3)", "(2 x 3 random numbers)"}};

// clang-format off
constexpr PackEntry kMath[] = {
    {"INT", "Math", kNumber, nullptr, "Rounds down to a whole number. Elementwise.", kIntEx,
     lifted1<int_>},
    {"MOD", "Math", kModParams, nullptr,
     "The remainder of a division, with the sign of the divisor. Elementwise.", kModEx,
     lifted2<mod>},
    {"POWER", "Math", kPowerParams, nullptr, "Raises a number to a power. Elementwise.",
     kPowerEx, lifted2<power>},
    {"SQRT", "Math", kNumber, nullptr, "The positive square root. Elementwise.", kSqrtEx,
     lifted1<sqrt_>},
    {"EXP", "Math", kNumber, nullptr, "e raised to a power. Elementwise.", kExpEx,
     lifted1<exp_>},
    {"LN", "Math", kNumber, nullptr, "The natural logarithm. Elementwise.", kLnEx,
     lifted1<ln>},
    {"LOG", "Math", kLogParams, nullptr, "The logarithm to a base (default 10). Elementwise.",
     kLogEx, lifted2<log_, 10>},
    {"PI", "Math", {}, nullptr, "The number pi.", kPiEx, pi},
    {"SIGN", "Math", kNumber, nullptr, "1, 0 or -1 by the sign of a number. Elementwise.",
     kSignEx, lifted1<sign>},
    {"ROUNDUP", "Math", kDigitsParams, nullptr, "Rounds away from zero. Elementwise.",
     kRoundUpEx, lifted2<round_digits<Direction::Up>>},
    {"ROUNDDOWN", "Math", kDigitsParams, nullptr, "Rounds toward zero. Elementwise.",
     kRoundDownEx, lifted2<round_digits<Direction::Down>>},
    {"TRUNC", "Math", kTruncParams, nullptr, "Cuts the decimals off a number. Elementwise.",
     kTruncEx, lifted2<round_digits<Direction::Down>>},
    {"CEILING", "Math", kSignificanceParams, nullptr,
     "Rounds up to a multiple of the significance. Elementwise.", kCeilingEx,
     lifted2<ceiling, 1>},
    {"FLOOR", "Math", kSignificanceParams, nullptr,
     "Rounds down to a multiple of the significance. Elementwise.", kFloorEx,
     lifted2<floor_, 1>},
    {"MROUND", "Math", kMroundParams, nullptr,
     "Rounds to the nearest multiple, halves away from zero. Elementwise.", kMroundEx,
     lifted2<mround>},
    {"PRODUCT", "Math", {}, &kNumbers, "Multiplies the numbers.", kProductEx, product},
    {"SUMPRODUCT", "Math", {}, &kSumproductArray,
     "Sums the products of corresponding elements.", kSumproductEx, sumproduct},
    {"SUMSQ", "Math", {}, &kNumbers, "Sums the squares of the numbers.", kSumsqEx, sumsq},
    {"QUOTIENT", "Math", kModParams, nullptr,
     "The whole part of a division. Elementwise.", kQuotientEx, lifted2<quotient>},
    {"GCD", "Math", {}, &kNumbers, "The greatest common divisor of whole numbers.", kGcdEx,
     gcd},
    {"LCM", "Math", {}, &kNumbers, "The least common multiple of whole numbers.", kLcmEx, lcm},
    {"FACT", "Math", kNumber, nullptr, "The factorial of a number. Elementwise.", kFactEx,
     lifted1<fact>},
    {"COMBIN", "Math", kCombinParams, nullptr,
     "The number of ways to choose items, without order. Elementwise.", kCombinEx,
     lifted2<combin>},
    {"RAND", "Math", {}, nullptr, "A random number from 0 up to 1. Volatile.", kRandEx, rand_,
     kVolatile},
    {"RANDBETWEEN", "Math", kRandBetweenParams, nullptr,
     "A random whole number between two bounds. Volatile; elementwise.", kRandBetweenEx,
     lifted2<random_whole>, kVolatile},
    {"RANDARRAY", "Math", kRandArrayParams, nullptr,
     "An array of random numbers. Volatile.", kRandArrayEx, randarray, kVolatile},
};
// clang-format on

}  // namespace

// kMath has static storage, so the returned span stays valid. TRUNC and ROUNDDOWN share
// round_digits<Direction::Down>; the number after the function in lifted2 for LOG, CEILING and
// FLOOR matches the default named in their parameter text.
std::span<const PackEntry> math_functions() {
  return kMath;
}

}  // namespace tabrix::standard
