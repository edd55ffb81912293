// The operators of the formula language in one table: how each is written, how tightly it
// binds, which node the parser builds for it, and the code extensions receive for it. The
// lexer reads operator tokens by this table, the parser takes precedence and node kind from
// it, the tree stores its `Operator`, and the evaluator and the registry map that to the
// extension codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tabrix {

// Operator codes shared with extensions; the numeric values are part of the interface.
enum class BinaryOperator : uint8_t {
  Add = 0,
  Sub = 1,
  Mul = 2,
  Div = 3,
  Pow = 4,
  Mod = 5,
  Concat = 6
};
enum class ComparisonOperator : uint8_t { Eq = 0, Ne = 1, Lt = 2, Le = 3, Gt = 4, Ge = 5 };

// Every operator the tree can hold, in the order of `kOperators`.
enum class Operator : uint8_t { Eq, Ne, Lt, Le, Gt, Ge, Concat, Add, Sub, Mul, Div, Mod, Pow };

enum class OperatorKind : uint8_t {
  Comparison,  // builds a Compare node; the extension code is a ComparisonOperator
  Arithmetic,  // builds a BinaryOp node (& included); the code is a BinaryOperator
};

struct OperatorInfo {
  Operator op;
  std::string_view spelling;
  uint8_t precedence;  // binary level: 1 binds loosest (comparisons), 5 tightest (^)
  OperatorKind kind;
  uint8_t code;  // the BinaryOperator or ComparisonOperator code, by kind
  bool prefix;   // also written as a sign before an operand
};

inline constexpr OperatorInfo kOperators[] = {
    {Operator::Eq, "=", 1, OperatorKind::Comparison, 0, false},
    {Operator::Ne, "<>", 1, OperatorKind::Comparison, 1, false},
    {Operator::Lt, "<", 1, OperatorKind::Comparison, 2, false},
    {Operator::Le, "<=", 1, OperatorKind::Comparison, 3, false},
    {Operator::Gt, ">", 1, OperatorKind::Comparison, 4, false},
    {Operator::Ge, ">=", 1, OperatorKind::Comparison, 5, false},
    {Operator::Concat, "&", 2, OperatorKind::Arithmetic, 6, false},
    {Operator::Add, "+", 3, OperatorKind::Arithmetic, 0, true},
    {Operator::Sub, "-", 3, OperatorKind::Arithmetic, 1, true},
    {Operator::Mul, "*", 4, OperatorKind::Arithmetic, 2, false},
    {Operator::Div, "/", 4, OperatorKind::Arithmetic, 3, false},
    {Operator::Mod, "%", 4, OperatorKind::Arithmetic, 5, false},
    {Operator::Pow, "^", 5, OperatorKind::Arithmetic, 4, false},
};

constexpr const OperatorInfo& operator_info(Operator op) {
  return kOperators[size_t(op)];
}

// The entry written exactly as `spelling`; none for any other text. Cannot fail.
constexpr const OperatorInfo* find_operator(std::string_view spelling) {
  for (const OperatorInfo& info : kOperators)
    if (info.spelling == spelling) return &info;
  return nullptr;
}

// The length of the longest operator spelled at the start of `text`, 0 when none is.
// Cannot fail.
constexpr size_t operator_length_at(std::string_view text) {
  size_t best = 0;
  for (const OperatorInfo& info : kOperators)
    if (info.spelling.size() > best && text.starts_with(info.spelling)) best = info.spelling.size();
  return best;
}

// The extension codes of an operator of the matching kind. Cannot fail; an operator of the
// other kind gives the code its table entry holds, read as this kind.
constexpr BinaryOperator binary_code(Operator op) {
  return BinaryOperator(operator_info(op).code);
}
constexpr ComparisonOperator comparison_code(Operator op) {
  return ComparisonOperator(operator_info(op).code);
}

// The written form of an extension code ("+", "<>"). Cannot fail.
std::string_view operator_text(BinaryOperator op);
std::string_view operator_text(ComparisonOperator op);

namespace operator_table_checks {
constexpr bool in_enum_order() {
  for (size_t i = 0; i < std::size(kOperators); ++i)
    if (size_t(kOperators[i].op) != i) return false;
  return true;
}
static_assert(in_enum_order(), "kOperators must list the operators in the order of Operator");
}  // namespace operator_table_checks

}  // namespace tabrix
