/*
 * Shared argument readers for the standard functions: they pick scalars out of array arguments,
 * coerce values to numbers, text or conditions through the Registry, and report failure as a
 * FormulaError inside a Read. An error value held in an argument passes through unchanged. lift
 * broadcasts a per-element function over array arguments whose shapes agree.
 */
#include "standard/args.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tabrix::standard {

FormulaError num_error() {
  return FormulaError::num();
}

FormulaError text_size_error() {
  return FormulaError::size("text exceeds " + std::to_string(kMaxTextBytes) + " bytes");
}

FormulaError value_error(std::string_view name, std::string_view message) {
  std::string detail(name);
  detail += ": ";
  detail += message;
  return FormulaError::value(std::move(detail));
}

// A missing argument or one with no elements reads as a shared Empty value; otherwise the
// argument's first element is used.
const CellValue& scalar_at(Args args, size_t i) {
  static const CellValue kEmpty;
  if (i >= args.size() || args[i].data.empty()) return kEmpty;
  return args[i].data.front();
}

// Empty counts as 0 and an error passes through; any other value goes through
// registry.coerce_number and gives #VALUE! when that yields nothing.
Read<double> to_number(const CellValue& v, const Registry& registry) {
  switch (v.kind()) {
    case CellValue::Kind::Empty:
      return 0.0;
    case CellValue::Kind::Error:
      return fail(v.as_error());
    default:
      if (auto x = registry.coerce_number(v)) return *x;
      return fail(FormulaError::value());
  }
}

std::string to_text(const CellValue& v, const Registry& registry) {
  return v.is_string() ? v.as_string() : registry.render(v);
}

Read<bool> to_condition(const CellValue& v) {
  if (v.is_error()) return fail(v.as_error());
  return truthy(v);
}

// The fallback applies only when the argument is absent; a present but empty argument reads as
// Empty, so it gives 0, not the fallback.
Read<double> number_arg(Args args, size_t i, const Registry& registry, double fallback) {
  if (i >= args.size()) return fallback;
  return to_number(scalar_at(args, i), registry);
}

Read<std::string> text_arg(Args args, size_t i, const Registry& registry) {
  const CellValue& v = scalar_at(args, i);
  if (v.is_error()) return fail(v.as_error());
  return to_text(v, registry);
}

// Numbers are kept, the first error ends the whole read, and other values are kept only when the
// registry coerces them; the rest are skipped.
Read<std::vector<double>> collect_numbers(Args arrays, const Registry& registry) {
  std::vector<double> out;
  for (const ArrayValue& a : arrays)
    for (const CellValue& v : a.data) {
      if (v.is_number()) {
        out.push_back(v.as_double());
      } else if (v.is_error()) {
        return fail(v.as_error());
      } else if (auto x = registry.coerce_number(v)) {
        out.push_back(*x);
      }
    }
  return out;
}

ValueResult number_result(double x) {
  if (!std::isfinite(x)) return fail(num_error());
  return CellValue::number(x);
}

// Truncates toward zero, so -3.7 gives -3. NaN gives 0, and magnitudes at or beyond 2^62 are
// clamped to ±2^62 so the cast cannot overflow.
int64_t truncate_to_int(double x) {
  if (std::isnan(x)) return 0;
  constexpr int64_t kBound = int64_t(1) << 62;  // far beyond any count, and safe to negate
  if (x >= double(kBound)) return kBound;
  if (x <= -double(kBound)) return -kBound;
  return int64_t(x);
}

Read<std::monostate> check_cells(uint64_t rows, uint64_t cols, std::string_view label) {
  // Dividing instead of multiplying keeps rows * cols from overflowing; zero rows always pass.
  if (rows != 0 && cols > kMaxArrayCells / rows)
    return fail(FormulaError::size(std::string(label) + " exceeds " +
                                   std::to_string(kMaxArrayCells) + " cells"));
  return std::monostate{};
}

// Each dimension must be 1 or one common size: 3x1 with 1x4 gives 3x4, while 3x1 with 2x1 fails.
ArrayResult lift(Args args, const Registry& registry, ScalarFn fn) {
  uint32_t rows = 1, cols = 1;
  for (const ArrayValue& a : args) {
    if (a.rows != 1 && rows != 1 && a.rows != rows)
      return fail(FormulaError::value("incompatible array shapes"));
    if (a.cols != 1 && cols != 1 && a.cols != cols)
      return fail(FormulaError::value("incompatible array shapes"));
    if (a.rows != 1) rows = a.rows;
    if (a.cols != 1) cols = a.cols;
  }
  if (auto size = check_cells(rows, cols, "broadcast result"); !size) return fail(size.error());
  // An empty argument has no elements to combine: the call sees Empty in its place.
  std::vector<CellValue> list(args.size());
  auto element = [&](size_t i, uint32_t r, uint32_t c) -> const CellValue& {
    const ArrayValue& a = args[i];
    if (a.data.empty()) return scalar_at(args, i);
    return a.at(a.rows == 1 ? 0 : r, a.cols == 1 ? 0 : c);
  };
  if (rows == 1 && cols == 1) {
    for (size_t i = 0; i < args.size(); ++i) list[i] = element(i, 0, 0);
    return scalar_result(fn(list, registry));
  }
  std::vector<CellValue> out;
  out.reserve(size_t(rows) * cols);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) {
      for (size_t i = 0; i < args.size(); ++i) list[i] = element(i, r, c);
      auto v = fn(list, registry);
      // In the array case an element's failure becomes an error cell, so the other elements still
      // get their values.
      out.push_back(v ? std::move(*v) : CellValue::error(std::move(v.error())));
    }
  return ArrayValue(rows, cols, std::move(out));
}

}  // namespace tabrix::standard
