// Criteria of the conditional aggregates (SUMIF, COUNTIFS ...): a value or a text such as
// ">5", "<>x", "=", "a*" that decides which cells count.
//
//   - a number criterion (5, or the text "5", "<=5", "<>5") compares with numbers;
//   - TRUE/FALSE (the value or the texts "TRUE", "=false") compares with booleans;
//   - any other text compares with texts ignoring case; with "=" or no operator it may hold
//     the wildcards "*", "?" and "~"; an error cell compares by its display text ("#N/A");
//   - "=" alone matches empty cells, "<>" alone non-empty ones, the empty text both empty
//     cells and empty texts; an empty criterion cell is the number 0;
//   - "<>" with any operand matches every cell that does not equal it, empty cells included.
//
// Values of a different kind never match an ordering (a text is neither above nor below 5).
//
// Custom values (dates, times, spans ...) compare as the operators compare them
// (core/value_order.h). A cell holding a custom value meets a criterion when `cell op operand`
// holds, the registered handlers deciding: the operand is the criterion's own custom value,
// or the custom value a handler's `parse_literal` makes of the operand text (">=2024-01-01"
// gives a date when the date/time pack is registered; the text is offered to the handlers once,
// when the first custom cell is met), or else the plain operand (number, boolean or text). A
// declined pair is unequal and unordered. A criterion that is itself a custom value is
// "=" that value for every cell. Cells of plain values keep the rules above.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/registry.h"
#include "core/value.h"
#include "core/value_order.h"
#include "standard/text_match.h"

namespace tabrix::standard {

class Criterion {
 public:
  // Compiles a criterion value. An error value is refused: the caller fails with it.
  static Result<Criterion, FormulaError> compile(const CellValue& criterion,
                                                 const Registry& registry);

  // Whether a cell value meets the criterion. Cannot fail.
  bool matches(const CellValue& v) const;
  // The `ValueGroups` keys of every value the criterion matches, when it matches exactly the
  // values of those keys (an "=" of a number, a boolean or a text without wildcards); none
  // otherwise. Custom cells are not covered: groups holding one are never used. Cannot fail.
  std::vector<std::string> exact_keys() const;

 private:
  enum class Kind { Number, Boolean, Text, Empty, EmptyOrBlankText, Custom };

  bool holds(int ordering) const { return order_satisfies(op_, ordering); }
  // The operand a custom cell is compared with: see above.
  const CellValue& custom_operand() const;

  const Registry* registry_ = nullptr;
  ComparisonOperator op_ = ComparisonOperator::Eq;
  Kind kind_ = Kind::Number;
  double number_ = 0;
  bool boolean_ = false;
  std::string text_;
  TextPattern pattern_;
  std::string operand_text_;                  // the text after the operator, when a text
  mutable std::optional<CellValue> operand_;  // custom_operand(), made on first use
};

}  // namespace tabrix::standard
