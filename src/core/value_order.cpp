/*
 * Holds every comparison of two values, built on small three-way helpers: numeric, byte-wise, and
 * a conversion from -1/0/1 to `weak_ordering`. These feed the operator order, the SORT order,
 * UNIQUE's order and equality, and the bit-exact identity check. A pair of custom values goes to
 * the registry first. `compare_custom` turns a handler's error into a failure. `handler_truth` and
 * `custom_order` treat an error, or a decline, as no answer and fall back to tag and data. When no
 * types are registered, the handlers are not asked at all.
 */
#include "core/value_order.h"

#include <bit>
#include <cstdint>
#include <string_view>

namespace tabrix {

namespace {

using K = CellValue::Kind;

// NaN is neither less nor greater, so numeric_order(NaN, 1) is 0.
int numeric_order(double a, double b) {
  if (a < b) return -1;
  if (a > b) return 1;
  return 0;  // equal, or NaN on either side
}

// `compare` may return any magnitude; this reduces it to -1, 0 or 1.
int bytes_order(std::string_view a, std::string_view b) {
  const int c = a.compare(b);  // unsigned bytes, then lengths
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::weak_ordering as_weak(int order) {
  return order < 0   ? std::weak_ordering::less
         : order > 0 ? std::weak_ordering::greater
                     : std::weak_ordering::equivalent;
}

// One round of the handlers as a truth value: declined and error answers are none.
std::optional<bool> handler_truth(ComparisonOperator op, const CellValue& x, const CellValue& y,
                                  const Registry& registry) {
  // The outer layer of the answer tells whether a handler answered, and the inner one holds either
  // its truth value or its error. Both declines and errors become none here.
  if (registry.types().empty()) return std::nullopt;
  CompareResult answer = registry.compare(op, x, y);
  if (!answer || !*answer) return std::nullopt;
  return **answer;
}

// Tag, then data, byte-wise: the order of custom values the handlers do not order.
std::weak_ordering tag_data_order(const CustomValue& x, const CustomValue& y) {
  // Tags decide first, so values with different tags never reach their data.
  if (int c = bytes_order(x.type_tag, y.type_tag)) return as_weak(c);
  return as_weak(bytes_order(x.data, y.data));
}

// Groups of the SORT order, lowest first.
int sort_rank(const CellValue& v) {
  // Numbers and booleans share a group, so FALSE sorts as 0 and TRUE as 1: FALSE, 0.5, TRUE.
  switch (v.kind()) {
    case K::Number:
    case K::Boolean:
      return 0;
    case K::String:
      return 1;
    case K::Empty:
      return 2;
    case K::Error:
      return 3;
    case K::Custom:
      return 4;
  }
  return 5;
}

double number_or_bool(const CellValue& v) {
  return v.is_boolean() ? (v.as_bool() ? 1.0 : 0.0) : v.as_double();
}

}  // namespace

bool order_satisfies(ComparisonOperator op, int order) {
  switch (op) {
    case ComparisonOperator::Eq:
      return order == 0;
    case ComparisonOperator::Ne:
      return order != 0;
    case ComparisonOperator::Lt:
      return order < 0;
    case ComparisonOperator::Le:
      return order <= 0;
    case ComparisonOperator::Gt:
      return order > 0;
    case ComparisonOperator::Ge:
      return order >= 0;
  }
  return false;
}

int operator_order(const CellValue& x, const CellValue& y) {
  // A text is above every non-text except that "" equals Empty: "" against Empty gives 0, ""
  // against 0 gives 1, and Empty against "a" gives -1.
  const bool xs = x.is_string(), ys = y.is_string();
  if (xs && ys) return bytes_order(x.as_string(), y.as_string());
  if (xs) return y.is_empty() && x.as_string().empty() ? 0 : 1;
  if (ys) return x.is_empty() && y.as_string().empty() ? 0 : -1;
  // Error and Custom values are handled by the callers, so Empty is the only other case here, and
  // it reads as 0, equal to FALSE.
  auto as_plain_number = [](const CellValue& v) {
    if (v.is_number()) return v.as_double();
    if (v.is_boolean()) return v.as_bool() ? 1.0 : 0.0;
    return 0.0;  // Empty
  };
  return numeric_order(as_plain_number(x), as_plain_number(y));
}

Result<bool, FormulaError> compare_custom(ComparisonOperator op, const CellValue& x,
                                          const CellValue& y, const Registry& registry) {
  if (!registry.types().empty()) {
    if (CompareResult answer = registry.compare(op, x, y)) {
      // A handler's error becomes the failure, not a false result.
      if (*answer) return **answer;
      return fail(std::move(answer->error()));
    }
  }
  // With no handler answer, equality needs two custom values with equal tag and data. The ordering
  // operators are all false, so Custom against 1 gives "=" false, "<>" true and "<" false.
  const bool equal = x.is_custom() && y.is_custom() && x.as_custom() == y.as_custom();
  if (op == ComparisonOperator::Eq) return equal;
  if (op == ComparisonOperator::Ne) return !equal;
  return false;
}

Result<bool, FormulaError> compare_values(ComparisonOperator op, const CellValue& x,
                                          const CellValue& y, const Registry& registry) {
  // When both sides are errors, the left one is reported.
  if (x.is_error()) return fail(x.as_error());
  if (y.is_error()) return fail(y.as_error());
  if (x.is_custom() || y.is_custom()) return compare_custom(op, x, y, registry);
  return order_satisfies(op, operator_order(x, y));
}

bool custom_holds(ComparisonOperator op, const CellValue& x, const CellValue& y,
                  const Registry& registry) {
  // A failure and a false answer both count as not holding.
  auto holds = compare_custom(op, x, y, registry);
  return holds && *holds;
}

bool custom_equal(const CellValue& x, const CellValue& y, const Registry& registry) {
  return custom_holds(ComparisonOperator::Eq, x, y, registry);
}

std::optional<int> custom_order(const CellValue& x, const CellValue& y, const Registry& registry) {
  // "<" true gives -1 without asking ">". Both false gives 0. A decline or error at either step
  // leaves the pair unordered.
  auto less = handler_truth(ComparisonOperator::Lt, x, y, registry);
  if (!less) return std::nullopt;
  if (*less) return -1;
  auto greater = handler_truth(ComparisonOperator::Gt, x, y, registry);
  if (!greater) return std::nullopt;
  return *greater ? 1 : 0;
}

std::weak_ordering compare_cell_values(const CellValue& a, const CellValue& b) {
  const int ra = sort_rank(a), rb = sort_rank(b);
  // Different groups decide by rank alone, so any number comes before any text.
  if (ra != rb) return ra <=> rb;
  switch (a.kind()) {
    case K::Number:
    case K::Boolean:
      return as_weak(numeric_order(number_or_bool(a), number_or_bool(b)));
    case K::String:
      return as_weak(bytes_order(a.as_string(), b.as_string()));
    case K::Error:
      // Errors order by their display text, so errors of one kind with detail order by the detail
      // after the shared prefix.
      return as_weak(bytes_order(a.as_error().display(), b.as_error().display()));
    case K::Custom:
      return tag_data_order(a.as_custom(), b.as_custom());
    case K::Empty:
      break;
  }
  return std::weak_ordering::equivalent;
}

std::weak_ordering sort_order(const CellValue& a, const CellValue& b, const Registry& registry) {
  // A custom value paired with a non-custom one is never sent to the handlers; its group rank
  // decides.
  if (a.is_custom() && b.is_custom())
    if (auto order = custom_order(a, b, registry)) return as_weak(*order);
  return compare_cell_values(a, b);
}

bool sorts_before(const CellValue& a, const CellValue& b, bool descending,
                  const Registry& registry) {
  // Only one operator is asked, where `sort_order` may ask two; a decline or error falls back to
  // the order without handlers.
  if (a.is_custom() && b.is_custom()) {
    const auto op = descending ? ComparisonOperator::Gt : ComparisonOperator::Lt;
    if (auto holds = handler_truth(op, a, b, registry)) return *holds;
  }
  const auto order = compare_cell_values(a, b);
  return descending ? order > 0 : order < 0;
}

bool same_unique_value(const CellValue& a, const CellValue& b, const Registry& registry) {
  if (a.kind() != b.kind()) return false;
  if (!a.is_custom()) return a == b;
  if (auto equal = handler_truth(ComparisonOperator::Eq, a, b, registry)) return *equal;
  return a.as_custom() == b.as_custom();
}

std::weak_ordering unique_order(const CellValue& a, const CellValue& b, const Registry& registry) {
  // This uses the enum order (Number, String, Boolean, Empty, Error, Custom), not SORT's groups;
  // it only needs to be total.
  if (a.kind() != b.kind()) return int(a.kind()) <=> int(b.kind());
  switch (a.kind()) {
    case K::Number:
      return as_weak(numeric_order(a.as_double(), b.as_double()));
    case K::String:
      return as_weak(bytes_order(a.as_string(), b.as_string()));
    case K::Boolean:
      return int(a.as_bool()) <=> int(b.as_bool());
    case K::Error: {
      const FormulaError &x = a.as_error(), &y = b.as_error();
      if (x.kind != y.kind) return int(x.kind) <=> int(y.kind);
      // An absent detail sorts before a present one: value() < value("") < value("a").
      if (x.text.has_value() != y.text.has_value())
        return int(x.text.has_value()) <=> int(y.text.has_value());
      return x.text ? as_weak(bytes_order(*x.text, *y.text)) : std::weak_ordering::equivalent;
    }
    case K::Custom:
      if (auto order = custom_order(a, b, registry)) return as_weak(*order);
      return tag_data_order(a.as_custom(), b.as_custom());
    case K::Empty:
      break;
  }
  return std::weak_ordering::equivalent;
}

bool identical_value(const CellValue& a, const CellValue& b) {
  if (a.is_number() && b.is_number())
    return std::bit_cast<uint64_t>(a.as_double()) == std::bit_cast<uint64_t>(b.as_double());
  return a == b;
}

}  // namespace tabrix
