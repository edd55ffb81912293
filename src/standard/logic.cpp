// Logic: AND, OR, NOT, XOR, IFERROR, IFNA, IFS, SWITCH, CHOOSE.
//
// Conditions follow the engine's truthiness (a non-zero number, a non-empty text, TRUE); AND,
// OR and XOR skip empty cells and fail with #VALUE! when nothing is left. IFERROR and IFNA
// receive a failing first argument as its error value (the kReceivesErrors flag).
#include <utility>

#include "core/unicode.h"
#include "core/value_order.h"
#include "standard/args.h"
#include "standard/functions.h"

namespace tabrix::standard {
namespace {

// AND, OR and XOR: the truth values of every non-empty element; an error value fails.
Read<std::vector<bool>> truth_values(Args args) {
  // Elements are read argument by argument, each in its data order. The first error met stops the
  // scan even when later elements are fine. For AND(TRUE, 1, "x") the output is {true, true,
  // true}. An argument list made only of empty cells leaves the vector empty and gives #VALUE!.
  std::vector<bool> out;
  for (const ArrayValue& a : args)
    for (const CellValue& v : a.data) {
      if (v.is_empty()) continue;
      if (v.is_error()) return fail(v.as_error());
      out.push_back(truthy(v));
    }
  if (out.empty()) return fail(FormulaError::value());
  return out;
}

// All serves AND, Any serves OR, Odd serves XOR.
enum class Combine { All, Any, Odd };

template <Combine C>
ArrayResult combine_truth(Args args, const Registry&) {
  auto values = truth_values(args);
  if (!values) return fail(std::move(values.error()));
  // Only the count of trues is needed. For XOR(TRUE, TRUE, TRUE), trues is 3 and 3 % 2 is 1, so
  // the result is TRUE. AND holds only when trues equals the number of values read.
  size_t trues = 0;
  for (bool b : *values) trues += b;
  bool r = C == Combine::All ? trues == values->size() : C == Combine::Any ? trues > 0 : trues % 2;
  return ArrayValue::scalar(CellValue::boolean(r));
}

ValueResult not_(std::span<const CellValue> a, const Registry&) {
  // A value that has no truth value fails in to_condition, and that error is returned instead of a
  // boolean. NOT(0) reads 0 as false and gives TRUE.
  auto b = to_condition(a[0]);
  if (!b) return fail(std::move(b.error()));
  return CellValue::boolean(!*b);
}

// IFERROR and IFNA: the first argument with its caught errors replaced by the second, which
// is stretched over a many-cell first argument when its shape allows (else its top-left).
template <bool OnlyNotAvailable>
ArrayResult replace_errors(Args args, const Registry&) {
  const ArrayValue& value = args[0];
  const ArrayValue& fallback = args[1];
  // IFERROR catches every error; IFNA, where OnlyNotAvailable is set, catches only NotAvailable,
  // so IFNA(#DIV/0!, 0) still gives #DIV/0!.
  auto caught = [](const CellValue& v) {
    return v.is_error() &&
           (!OnlyNotAvailable || v.as_error().kind == FormulaError::Kind::NotAvailable);
  };
  // A one-cell first argument is replaced by the whole fallback array, which may have many cells,
  // not just its top-left value.
  if (value.size() == 1) return caught(value.data[0]) ? fallback : value;
  // The fallback stretches when each of its dimensions is 1 or equal to the value's. For a 3x2
  // value, a 1x2 fallback stretches, so row r uses fallback row 0, column c. A 2x2 fallback does
  // not stretch, and every caught cell gets its first value.
  const bool stretch = (fallback.rows == 1 || fallback.rows == value.rows) &&
                       (fallback.cols == 1 || fallback.cols == value.cols) && fallback.size() > 0;
  // The copy keeps the value's shape and its uncaught cells; only caught cells are overwritten.
  ArrayValue out = value;
  for (uint32_t r = 0; r < out.rows; ++r)
    for (uint32_t c = 0; c < out.cols; ++c) {
      CellValue& v = out.data[size_t(r) * out.cols + c];
      if (!caught(v)) continue;
      v = stretch ? fallback.at(fallback.rows == 1 ? 0 : r, fallback.cols == 1 ? 0 : c)
                  : fallback.first();
    }
  return out;
}

ArrayResult ifs(Args args, const Registry&) {
  // The arguments must come in pairs, so IFS(A1>90, "A", TRUE) with three arguments fails with
  // #VALUE!.
  if (args.size() % 2) return fail(value_error("IFS", "expected pairs of condition and value"));
  for (size_t i = 0; i < args.size(); i += 2) {
    // Pairs are tried in order, and the first true condition returns its value array whole. A
    // condition that cannot be read as true or false stops the search with its error, even when a
    // later pair would hold.
    auto b = to_condition(scalar_at(args, i));
    if (!b) return fail(std::move(b.error()));
    if (*b) return args[i + 1];
  }
  return fail(FormulaError::not_available());
}

// SWITCH's match: numbers by value, texts ignoring case, booleans and empties by value; values
// of different kinds never match; a pair with a custom value matches when "=" holds for it.
bool switch_matches(const CellValue& a, const CellValue& b, const Registry& registry) {
  // A custom value on either side goes to custom_equal before the kind check, so it can equal a
  // plain value when "=" says so. Without one, the number 1 never matches TRUE. Texts compare
  // after full upper-casing, so "abc" matches "ABC".
  if (a.is_custom() || b.is_custom()) return custom_equal(a, b, registry);
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case CellValue::Kind::Number:
      return a.as_double() == b.as_double();
    case CellValue::Kind::String:
      return to_upper_full(a.as_string()) == to_upper_full(b.as_string());
    case CellValue::Kind::Boolean:
      return a.as_bool() == b.as_bool();
    case CellValue::Kind::Empty:
      // Two empty values always match.
      return true;
    default:
      return a == b;
  }
}

ArrayResult switch_(Args args, const Registry& registry) {
  // An error subject fails at once. An error candidate fails only when it is reached before a
  // match.
  const CellValue& subject = scalar_at(args, 0);
  if (subject.is_error()) return fail(subject.as_error());
  size_t i = 1;
  // The loop runs while a value and its result both exist. For SWITCH(5, 1, "one", 2, "two",
  // "many"), i takes the values 1 and 3, then stops at 5 because 6 < 6 is false. args[5] is left
  // over and is returned as the default, "many".
  for (; i + 1 < args.size(); i += 2) {
    const CellValue& candidate = scalar_at(args, i);
    if (candidate.is_error()) return fail(candidate.as_error());
    if (switch_matches(subject, candidate, registry)) return args[i + 1];
  }
  if (i < args.size()) return args[i];  // the default
  return fail(FormulaError::not_available());
}

ArrayResult choose(Args args, const Registry& registry) {
  // args[0] is the index itself, so a valid k runs from 1 to args.size() - 1. Truncation makes 2.9
  // read as 2, and CHOOSE(2, "a", "b", "c") returns args[2], "b". An index of 0, or one past the
  // last value, gives #VALUE!.
  auto index = number_arg(args, 0, registry, 0);
  if (!index) return fail(std::move(index.error()));
  const int64_t k = truncate_to_int(*index);
  if (k < 1 || uint64_t(k) >= args.size()) return fail(FormulaError::value());
  return args[size_t(k)];
}

// The repeated parameter of AND, OR and XOR, whose fixed parameter lists are empty.
constexpr BuiltinParam kLogicals{"logical", "A condition, value or range; empty cells are skipped.",
                                 false};
constexpr BuiltinParam kNotParams[] = {{"logical", "The condition to negate.", false}};
constexpr BuiltinParam kIfErrorParams[] = {
    {"value", "The value to check; a failing formula counts as its error.", false},
    {"value_if_error", "Returned in place of an error.", false}};
constexpr BuiltinParam kIfNaParams[] = {
    {"value", "The value to check; a failing formula counts as its error.", false},
    {"value_if_na", "Returned in place of #N/A.", false}};
constexpr BuiltinParam kIfsParams[] = {{"condition", "The first condition.", false},
                                       {"value", "Returned when the condition is true.", false}};
constexpr BuiltinParam kIfsMore{"condition, value", "Further pairs, tried in order.", true};
constexpr BuiltinParam kSwitchParams[] = {
    {"expression", "The value to match.", false},
    {"value", "The first value to compare with.", false},
    {"result", "Returned when the expression matches the value.", false}};
constexpr BuiltinParam kSwitchMore{
    "value, result", "Further pairs, then an optional default returned when nothing matches.",
    true};
constexpr BuiltinParam kChooseParams[] = {{"index", "Which value to return, from 1.", false}};
constexpr BuiltinParam kChooseValue{"value", "The values to choose from.", false};

// The AND example holds because a non-empty text counts as true.
constexpr BuiltinExample kAndEx[] = {{"=AND(TRUE, 1, \"x\")", "TRUE"}};
constexpr BuiltinExample kOrEx[] = {{"=OR(FALSE, 0)", "FALSE"}};
constexpr BuiltinExample kNotEx[] = {{"=NOT(0)", "TRUE"}};
// Three trues make an odd count, so XOR gives TRUE.
constexpr BuiltinExample kXorEx[] = {{"=XOR(TRUE, TRUE, TRUE)", "TRUE"}};
constexpr BuiltinExample kIfErrorEx[] = {{"=IFERROR(1/0, \"none\")", "\"none\""}};
constexpr BuiltinExample kIfNaEx[] = {{"=IFNA(MATCH(9, {1,2}, 0), 0)", "0"}};
constexpr BuiltinExample kIfsEx[] = {
    {"=IFS(A1>90, \"A\", A1>80, \"B\", TRUE, \"C\")", "(the first grade whose condition holds)"}};
constexpr BuiltinExample kSwitchEx[] = {
    {"=SWITCH(2, 1, \"one\", 2, \"two\", \"many\")", "\"two\""}};
constexpr BuiltinExample kChooseEx[] = {{"=CHOOSE(2, \"a\", \"b\", \"c\")", "\"b\""}};

// clang-format off
constexpr PackEntry kLogic[] = {
    {"AND", "Logical", {}, &kLogicals, "Returns TRUE when every value is true.", kAndEx,
     combine_truth<Combine::All>},
    {"OR", "Logical", {}, &kLogicals, "Returns TRUE when any value is true.", kOrEx,
     combine_truth<Combine::Any>},
    {"NOT", "Logical", kNotParams, nullptr, "Reverses a condition. Elementwise.", kNotEx,
     lifted<not_>},
    {"XOR", "Logical", {}, &kLogicals, "Returns TRUE when an odd number of values are true.",
     kXorEx, combine_truth<Combine::Odd>},
    {"IFERROR", "Logical", kIfErrorParams, nullptr,
     "Returns a fallback where a value is an error, the value otherwise.", kIfErrorEx,
     replace_errors<false>, kReceivesErrors},
    {"IFNA", "Logical", kIfNaParams, nullptr,
     "Returns a fallback where a value is #N/A, the value otherwise.", kIfNaEx,
     replace_errors<true>, kReceivesErrors},
    {"IFS", "Logical", kIfsParams, &kIfsMore,
     "Returns the value of the first true condition; #N/A when none is.", kIfsEx, ifs},
    {"SWITCH", "Logical", kSwitchParams, &kSwitchMore,
     "Returns the result paired with the first value equal to the expression.", kSwitchEx,
     switch_},
    {"CHOOSE", "Logical", kChooseParams, &kChooseValue,
     "Returns the value at the given position of the list.", kChooseEx, choose},
};
// clang-format on

}  // namespace

// The span views the static table, so the catalog order is the order written in kLogic.
std::span<const PackEntry> logic_functions() {
  return kLogic;
}

}  // namespace tabrix::standard
