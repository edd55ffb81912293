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
#pragma once

#include <string>

#include "core/registry.h"
#include "core/value.h"
#include "standard/text_match.h"

namespace tabrix::standard {

class Criterion {
 public:
  // Compiles a criterion value. An error value is refused: the caller fails with it.
  static Result<Criterion, FormulaError> compile(const CellValue& criterion,
                                                 const Registry& registry);

  // Whether a cell value meets the criterion. Cannot fail.
  bool matches(const CellValue& v) const;

 private:
  enum class Op { Eq, Ne, Lt, Le, Gt, Ge };
  enum class Kind { Number, Boolean, Text, Empty, EmptyOrBlankText };

  bool holds(int ordering) const;  // the operator applied to an ordering of cell vs operand

  Op op_ = Op::Eq;
  Kind kind_ = Kind::Number;
  double number_ = 0;
  bool boolean_ = false;
  std::string text_;
  TextPattern pattern_;
};

}  // namespace tabrix::standard
