/*
 * Evaluates the formula operators on single values and on arrays. broadcast_shape finds the result
 * shape and enforces the cell limit before any work is done. The broadcast template then walks the
 * result cells, reading each operand through stretched and applying the error rule, with
 * binop_cell or compare_cell as the per-cell step. binop_cell tries a fast numeric path, then
 * custom handlers, then text joining and coercion, while compare_cell wraps compare_values as a
 * Boolean.
 */
#include "core/operators.h"

#include <cmath>
#include <string>

#include "core/cell_limit.h"

namespace tabrix {

namespace {

// Index of an operand's element for result cell (r, c): a single row or column stretches.
const CellValue& stretched(const ArrayValue& a, uint32_t r, uint32_t c) {
  // With a 1x3 left and a 2x1 right, the result is 2x3, and cell (1,2) reads left(0,2) and
  // right(1,0).
  return a.at(a.rows == 1 ? 0 : r, a.cols == 1 ? 0 : c);
}

// Applies `cell(x, y)` to every broadcast pair under the error rule.
template <class CellFn>
Result<ArrayValue, FormulaError> broadcast(const ArrayValue& left, const ArrayValue& right,
                                           std::string_view label, CellFn&& cell) {
  // The shape, and so the cell limit, is checked before reserving memory.
  auto shape = broadcast_shape(left.rows, left.cols, right.rows, right.cols, label);
  if (!shape) return fail(std::move(shape.error()));
  const bool single = uint64_t(shape->rows) * shape->cols == 1;
  std::vector<CellValue> data;
  data.reserve(size_t(shape->rows) * shape->cols);
  for (uint32_t r = 0; r < shape->rows; ++r) {
    for (uint32_t c = 0; c < shape->cols; ++c) {
      Result<CellValue, FormulaError> v = cell(stretched(left, r, c), stretched(right, r, c));
      if (v) {
        data.push_back(std::move(*v));
      } else if (single) {
        return fail(std::move(v.error()));
      } else {
        // In larger results the error is stored and the loop goes on; {1,2}/{0,1} gives a DivZero
        // error cell and then 2.
        data.push_back(CellValue::error(std::move(v.error())));
      }
    }
  }
  return ArrayValue(shape->rows, shape->cols, std::move(data));
}

// The texts of two values joined; fails with Size past `kMaxTextBytes`.
Result<CellValue, FormulaError> joined_text(const CellValue& x, const CellValue& y,
                                            const Registry& registry) {
  std::string out;
  registry.append_render(out, x);
  registry.append_render(out, y);
  // The limit is checked on the joined text, so two texts under the limit can still fail together.
  if (auto failure = text_limit_failure(out)) return fail(std::move(*failure));
  return CellValue::string(std::move(out));
}

Result<CellValue, FormulaError> arithmetic(BinaryOperator op, double a, double b) {
  switch (op) {
    case BinaryOperator::Add:
      return CellValue::number(a + b);
    case BinaryOperator::Sub:
      return CellValue::number(a - b);
    case BinaryOperator::Mul:
      return CellValue::number(a * b);
    case BinaryOperator::Div:
      // b == 0 is also true for -0.0, so dividing by negative zero is an error too.
      if (b == 0) return fail(FormulaError::div_zero());  // also -0
      return CellValue::number(a / b);
    case BinaryOperator::Pow:
      // pow results such as infinity or NaN are returned as numbers, not errors.
      return CellValue::number(std::pow(a, b));
    case BinaryOperator::Mod:
      return CellValue::number(std::fmod(a, b));  // a zero divisor gives NaN, not an error
    case BinaryOperator::Concat:
      break;
  }
  // binop_cell handles Concat before calling here, so this Empty is only reached by direct calls.
  return CellValue();
}

}  // namespace

CellValue eval_unary_op(Operator op, const CellValue& value) {
  std::optional<double> x;
  if (value.is_number())
    x = value.as_double();
  else if (value.is_boolean())
    x = value.as_bool() ? 1.0 : 0.0;
  else if (value.is_string())
    x = parse_number(value.as_string());
  if (!x) return CellValue();
  // Add keeps the reading, so +"3" gives 3 and -TRUE gives -1; negating 0 gives -0.
  return CellValue::number(op == Operator::Sub ? -*x : *x);
}

Result<Shape, FormulaError> broadcast_shape(uint32_t left_rows, uint32_t left_cols,
                                            uint32_t right_rows, uint32_t right_cols,
                                            std::string_view label) {
  auto combine = [](uint32_t a, uint32_t b) -> std::optional<uint32_t> {
    // Examples: (3,3) gives 3, (3,1) gives 3, (1,4) gives 4, and (2,3) has no result.
    if (a == b || b == 1) return a;
    if (a == 1) return b;
    return std::nullopt;
  };
  auto rows = combine(left_rows, right_rows);
  auto cols = combine(left_cols, right_cols);
  if (!rows || !cols) return fail(FormulaError::value("incompatible array shapes"));
  if (exceeds_cell_limit(*rows, *cols))
    return fail(cell_limit_error(std::string(label) + " result"));
  return Shape{*rows, *cols};
}

Result<CellValue, FormulaError> binop_cell(BinaryOperator op, const CellValue& x,
                                           const CellValue& y, const Registry& registry) {
  // Two numbers skip the registry entirely; Concat is excluded so that 1&2 still joins texts.
  if (x.is_number() && y.is_number() && op != BinaryOperator::Concat)
    return arithmetic(op, x.as_double(), y.as_double());
  // Handlers are asked only when some custom type is registered; an unanswered pair falls through
  // to the generic rules.
  if ((x.is_custom() || y.is_custom()) && !registry.types().empty()) {
    if (BinaryOpResult answer = registry.binary_op(op, x, y)) return std::move(*answer);
  }
  if (op == BinaryOperator::Concat) return joined_text(x, y, registry);
  auto a = registry.coerce_number(x);
  auto b = registry.coerce_number(y);
  if (a && b) return arithmetic(op, *a, *b);
  // Only + falls back to joining, so "a"+1 joins the two texts while "a"*1 gives Empty.
  if (op == BinaryOperator::Add) return joined_text(x, y, registry);
  return CellValue();
}

Result<ArrayValue, FormulaError> broadcast_binop(BinaryOperator op, const ArrayValue& left,
                                                 const ArrayValue& right,
                                                 const Registry& registry) {
  return broadcast(left, right, "broadcast", [&](const CellValue& x, const CellValue& y) {
    return binop_cell(op, x, y, registry);
  });
}

Result<CellValue, FormulaError> compare_cell(ComparisonOperator op, const CellValue& x,
                                             const CellValue& y, const Registry& registry) {
  auto holds = compare_values(op, x, y, registry);
  // Failing here lets broadcast store the error per cell or fail a 1x1 result.
  if (!holds) return fail(std::move(holds.error()));
  return CellValue::boolean(*holds);
}

Result<ArrayValue, FormulaError> broadcast_compare(ComparisonOperator op, const ArrayValue& left,
                                                   const ArrayValue& right,
                                                   const Registry& registry) {
  return broadcast(left, right, "comparison", [&](const CellValue& x, const CellValue& y) {
    return compare_cell(op, x, y, registry);
  });
}

}  // namespace tabrix
