#include "standard/criteria.h"

#include <utility>

#include "core/evaluator.h"
#include "standard/args.h"

namespace tabrix::standard {

Result<Criterion, FormulaError> Criterion::compile(const CellValue& criterion,
                                                   const Registry& registry) {
  Criterion c;
  switch (criterion.kind()) {
    case CellValue::Kind::Error:
      return fail(criterion.as_error());
    case CellValue::Kind::Number:
      c.number_ = criterion.as_double();
      return c;
    case CellValue::Kind::Boolean:
      c.kind_ = Kind::Boolean;
      c.boolean_ = criterion.as_bool();
      return c;
    case CellValue::Kind::Empty:
      return c;  // the number 0
    default:
      break;
  }
  const std::string text = to_text(criterion, registry);
  std::string_view rest = text;
  static constexpr std::pair<std::string_view, Op> kOps[] = {
      {"<>", Op::Ne}, {"<=", Op::Le}, {">=", Op::Ge}, {"=", Op::Eq}, {"<", Op::Lt}, {">", Op::Gt}};
  bool has_op = false;
  for (const auto& [symbol, op] : kOps)
    if (rest.starts_with(symbol)) {
      c.op_ = op;
      rest.remove_prefix(symbol.size());
      has_op = true;
      break;
    }
  if (rest.empty()) {
    c.kind_ = has_op ? Kind::Empty : Kind::EmptyOrBlankText;
  } else if (auto x = parse_number(rest)) {
    c.number_ = *x;
  } else if (auto b = parse_bool_literal(rest)) {
    c.kind_ = Kind::Boolean;
    c.boolean_ = *b;
  } else {
    c.kind_ = Kind::Text;
    c.text_ = std::string(rest);
    c.pattern_ = TextPattern(rest, c.op_ == Op::Eq || c.op_ == Op::Ne);
  }
  return c;
}

bool Criterion::holds(int o) const {
  switch (op_) {
    case Op::Eq:
      return o == 0;
    case Op::Ne:
      return o != 0;
    case Op::Lt:
      return o < 0;
    case Op::Le:
      return o <= 0;
    case Op::Gt:
      return o > 0;
    case Op::Ge:
      return o >= 0;
  }
  return false;
}

bool Criterion::matches(const CellValue& v) const {
  // A cell of another kind is "not equal", and neither above nor below the operand.
  const bool other_kind = op_ == Op::Ne;
  switch (kind_) {
    case Kind::Number:
      if (!v.is_number()) return other_kind;
      return holds((v.as_double() > number_) - (v.as_double() < number_));
    case Kind::Boolean:
      if (!v.is_boolean()) return other_kind;
      return holds(int(v.as_bool()) - int(boolean_));
    case Kind::Empty:
      return holds(v.is_empty() ? 0 : 1) && (op_ == Op::Eq || op_ == Op::Ne);
    case Kind::EmptyOrBlankText:
      return v.is_empty() || (v.is_string() && v.as_string().empty());
    case Kind::Text: {
      std::string_view s;
      std::string shown;
      if (v.is_string()) {
        s = v.as_string();
      } else if (v.is_error()) {
        shown = v.as_error().display();
        s = shown;
      } else {
        return other_kind;
      }
      if (op_ == Op::Eq || op_ == Op::Ne) return holds(pattern_.matches(s) ? 0 : 1);
      return holds(compare_folded(s, text_));
    }
  }
  return false;
}

}  // namespace tabrix::standard
