// Argument readings and result helpers shared by the standard functions.
//
// The standard functions follow the usual spreadsheet semantics where the engine's value model
// allows it, and the engine's own rules where they differ:
//
//   - a number parameter reads numbers, booleans (1/0), texts under the engine's number
//     grammar ("1e3" yes, " 1" no) and empty values (0); other texts fail with #VALUE!;
//   - a text parameter reads every value by its text form (numbers as the engine writes them);
//   - a condition is read by the engine's truthiness (a non-empty text is true);
//   - an error value where a number, text or condition is read is the failure of the call;
//   - aggregates over ranges take every value with a numeric reading (so numeric texts and
//     booleans count, as in SUM) and fail with the first error value they meet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/builtins.h"
#include "core/registry.h"
#include "core/result.h"
#include "core/value.h"

namespace tabrix::standard {

using Args = std::span<const ArrayValue>;
using ArrayResult = Result<ArrayValue, FormulaError>;
using ValueResult = Result<CellValue, FormulaError>;
template <class T>
using Read = Result<T, FormulaError>;

// Texts built by the pack (REPT, TEXTJOIN, SUBSTITUTE ...) hold at most this many bytes.
inline constexpr size_t kMaxTextBytes = 33554432;

// Num ("#NUM!"): a number outside a function's domain. Cannot fail.
FormulaError num_error();
// Size "text exceeds 33554432 bytes". Cannot fail.
FormulaError text_size_error();
// Value with "{name}: {message}" as detail. Cannot fail.
FormulaError value_error(std::string_view name, std::string_view message);

// The top-left value of argument `i`, or Empty when there is no such argument. Cannot fail.
const CellValue& scalar_at(Args args, size_t i);

// Readings of one value as described above; each fails with the error of an error value or
// with Value when the value has no reading of that kind.
Read<double> to_number(const CellValue& v, const Registry& registry);
std::string to_text(const CellValue& v, const Registry& registry);
Read<bool> to_condition(const CellValue& v);

// The number of argument `i` (top-left value), or `fallback` when the argument is absent.
Read<double> number_arg(Args args, size_t i, const Registry& registry, double fallback);
// The text of argument `i` (top-left value); an error value is the failure.
Read<std::string> text_arg(Args args, size_t i, const Registry& registry);

// Every value with a numeric reading in the arrays, in order; fails with the first error
// value met. Cannot fail otherwise.
Read<std::vector<double>> collect_numbers(Args arrays, const Registry& registry);

// A number result; NaN and infinities become #NUM!.
ValueResult number_result(double x);

// A whole number from a double by dropping the fraction, clamped to -2^62 ... 2^62 so that
// sums and negations of two of them cannot overflow (NaN gives 0). Cannot fail.
int64_t truncate_to_int(double x);

// Fails with Size "{label} exceeds 100000 cells" when rows x cols is beyond the array limit.
Read<std::monostate> check_cells(uint64_t rows, uint64_t cols, std::string_view label);

// Applies a function of one value per argument element by element, stretching 1 x 1, single
// row and single column arguments as the operators do. Errors of a many-cell result are held
// as error values; a 1 x 1 result fails with the function's failure. Fails with Value
// "incompatible array shapes" or Size when the shapes do not combine.
using ScalarFn = ValueResult (*)(std::span<const CellValue> args, const Registry& registry);
ArrayResult lift(Args args, const Registry& registry, ScalarFn fn);

template <ScalarFn Fn>
ArrayResult lifted(Args args, const Registry& registry) {
  return lift(args, registry, Fn);
}

// The number of element `i` of a lifted call, or `fallback` when the argument is absent.
inline Read<double> number_at(std::span<const CellValue> a, size_t i, const Registry& registry,
                              double fallback = 0) {
  if (i >= a.size()) return fallback;
  return to_number(a[i], registry);
}

// Lifted numeric functions of one and two numbers (the second defaulting to `Default` when
// absent); a computation that fails or gives NaN or an infinity fails (#NUM! for the latter).
using Num1 = Read<double> (*)(double);
using Num2 = Read<double> (*)(double, double);

template <Num1 F>
ValueResult numeric1(std::span<const CellValue> a, const Registry& registry) {
  auto x = number_at(a, 0, registry);
  if (!x) return fail(std::move(x.error()));
  auto r = F(*x);
  if (!r) return fail(std::move(r.error()));
  return number_result(*r);
}

template <Num2 F, int Default = 0>
ValueResult numeric2(std::span<const CellValue> a, const Registry& registry) {
  auto x = number_at(a, 0, registry);
  if (!x) return fail(std::move(x.error()));
  auto y = number_at(a, 1, registry, Default);
  if (!y) return fail(std::move(y.error()));
  auto r = F(*x, *y);
  if (!r) return fail(std::move(r.error()));
  return number_result(*r);
}

// The lifted forms of the two above, as table entries.
template <Num1 F>
ArrayResult lifted1(Args args, const Registry& registry) {
  return lift(args, registry, numeric1<F>);
}

template <Num2 F, int Default = 0>
ArrayResult lifted2(Args args, const Registry& registry) {
  return lift(args, registry, numeric2<F, Default>);
}

// A 1 x 1 result from a one-value computation.
inline ArrayResult scalar_result(ValueResult r) {
  if (!r) return fail(std::move(r.error()));
  return ArrayValue::scalar(std::move(*r));
}

}  // namespace tabrix::standard
