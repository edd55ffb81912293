/*
 * Compiles a criterion value once into an operator, a kind and an operand, then tests cells
 * against it. `compile` runs first; `matches` is then called for each cell, and `exact_keys` lets
 * callers pick candidate cells through value groups instead of scanning. A text criterion is split
 * into an operator prefix and an operand, which is parsed as a number, then as a boolean, or else
 * kept as a text pattern. For custom cells the operand is built lazily by `custom_operand` through
 * the registry's `parse_literal` and cached inside the const object.
 */
#include "standard/criteria.h"

#include <utility>

#include "core/evaluator.h"
#include "standard/args.h"
#include "standard/lookup_index.h"

namespace tabrix::standard {

// Starts from the defaults, a Number-kind Eq criterion. Plain values set their kind directly, and
// every other value is read as text and split into an operator prefix and an operand.
Result<Criterion, FormulaError> Criterion::compile(const CellValue& criterion,
                                                   const Registry& registry) {
  Criterion c;
  // Only the address is kept, so the registry must outlive the criterion.
  c.registry_ = &registry;
  switch (criterion.kind()) {
    case CellValue::Kind::Error:
      return fail(criterion.as_error());
    case CellValue::Kind::Number:
      c.number_ = criterion.as_double();
      // The operand value is kept so that custom cells compare with the criterion value itself
      // instead of a parsed text.
      c.operand_ = criterion;
      return c;
    case CellValue::Kind::Boolean:
      c.kind_ = Kind::Boolean;
      c.boolean_ = criterion.as_bool();
      c.operand_ = criterion;
      return c;
    case CellValue::Kind::Empty:
      c.operand_ = CellValue::number(0);
      return c;  // the number 0
    case CellValue::Kind::Custom:
      c.kind_ = Kind::Custom;
      c.operand_ = criterion;
      return c;
    default:
      break;
  }
  const std::string text = to_text(criterion, registry);
  std::string_view rest = text;
  using Op = ComparisonOperator;
  // Two-character operators come first, so "<=5" is read as Le with operand "5", not as Lt with
  // operand "=5".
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
  c.operand_text_ = std::string(rest);
  // An operator with nothing after it ("=", "<>") tests emptiness; the empty text with no operator
  // matches both empty cells and empty texts.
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
    // Wildcards apply only under Eq and Ne; an ordering such as ">a*" compares the literal text.
    c.pattern_ = TextPattern(rest, c.op_ == Op::Eq || c.op_ == Op::Ne);
  }
  return c;
}

const CellValue& Criterion::custom_operand() const {
  // Built once, on the first custom cell met; `operand_` is mutable so that the const `matches`
  // can cache it.
  if (!operand_) {
    if (auto parsed = registry_->parse_literal(operand_text_))
      operand_ = std::move(*parsed);
    else if (kind_ == Kind::Number)
      operand_ = CellValue::number(number_);
    else if (kind_ == Kind::Boolean)
      operand_ = CellValue::boolean(boolean_);
    else
      operand_ = CellValue::string(text_);
  }
  return *operand_;
}

std::vector<std::string> Criterion::exact_keys() const {
  // Only Eq criteria can narrow, because Ne and the orderings match values outside any finite set
  // of keys.
  if (op_ != ComparisonOperator::Eq) return {};
  switch (kind_) {
    case Kind::Number:
    case Kind::Boolean: {
      auto key = ValueGroups::key_of(kind_ == Kind::Number ? CellValue::number(number_)
                                                           : CellValue::boolean(boolean_));
      if (!key) return {};  // NaN, which every number meets
      return {std::move(*key)};
    }
    case Kind::Text:
      // A pattern with wildcards matches many texts, so no finite list of keys exists.
      if (pattern_.has_wildcards()) return {};
      // Texts, and error values by their display text.
      return {ValueGroups::text_key(pattern_.folded(), false),
              ValueGroups::text_key(pattern_.folded(), true)};
    default:
      return {};
  }
}

bool Criterion::matches(const CellValue& v) const {
  using Op = ComparisonOperator;
  if (kind_ == Kind::Custom)
    return v.is_error() ? op_ == Op::Ne : custom_holds(op_, v, *operand_, *registry_);
  if (v.is_custom() && (kind_ == Kind::Number || kind_ == Kind::Boolean || kind_ == Kind::Text))
    return custom_holds(op_, v, custom_operand(), *registry_);
  // A cell of another kind is "not equal", and neither above nor below the operand.
  const bool other_kind = op_ == Op::Ne;
  switch (kind_) {
    case Kind::Number:
      if (!v.is_number()) return other_kind;
      // The difference of the two comparisons gives -1, 0 or 1: a cell of 7 against ">5" gives 1,
      // which Gt accepts.
      return holds((v.as_double() > number_) - (v.as_double() < number_));
    case Kind::Boolean:
      if (!v.is_boolean()) return other_kind;
      // false - true gives -1, so FALSE orders below TRUE.
      return holds(int(v.as_bool()) - int(boolean_));
    case Kind::Empty:
      // Ordering operators alone ("<", ">=") match nothing, since emptiness has no order.
      return holds(v.is_empty() ? 0 : 1) && (op_ == Op::Eq || op_ == Op::Ne);
    case Kind::EmptyOrBlankText:
      return v.is_empty() || (v.is_string() && v.as_string().empty());
    case Kind::Text: {
      std::string_view s;
      std::string shown;
      if (v.is_string()) {
        s = v.as_string();
      } else if (v.is_error()) {
        // Error cells compare by their display text, so the criterion "#N/A" matches #N/A errors.
        shown = v.as_error().display();
        s = shown;
      } else {
        return other_kind;
      }
      if (op_ == Op::Eq || op_ == Op::Ne) return holds(pattern_.matches(s) ? 0 : 1);
      // Orderings compare case-folded against the text after the operator, without wildcards.
      return holds(compare_folded(s, text_));
    }
    case Kind::Custom:
      break;
  }
  return false;
}

}  // namespace tabrix::standard
