/*
 * Holds the catalog of built-in spreadsheet functions as a constant table of PackEntry records,
 * each pointing at its parameter, example and alias arrays, and resolves calls by name.
 * call_function looks in the registry first and falls back to this table only when the registry
 * has no function of that name, so a registered function shadows a built-in of the same name.
 * Lookups compare names byte for byte, and the table names and aliases are all upper case.
 */
#include "core/builtins.h"

#include <string>
#include <utility>
#include <vector>

#include "core/builtins_impl.h"
#include "core/pack_function.h"

namespace tabrix {

namespace {

namespace b = builtins;

// aggregate and elementwise wrap one scalar function in the PackImpl form each one names. IF,
// SEQUENCE, TRANSPOSE, FILTER, SORT and UNIQUE are passed as they are.
constexpr PackImpl aggregate(ScalarImpl f) {
  return PackImpl::aggregate(f);
}
constexpr PackImpl elementwise(ScalarImpl f) {
  return PackImpl::elementwise(f);
}

// Catalog data. Each array is named after its function; the table below points into them.

constexpr std::string_view kAverageAliases[] = {"MEAN", "AVG"};

// Single parameters that a function repeats. Such entries put one in the fourth field and leave
// the parameter list empty, while fixed-parameter functions do the reverse. MIN and MAX share
// kMinMaxValue.
constexpr BuiltinParam kSumValue{"value", "A number, cell reference, or range to add.", false};
constexpr BuiltinParam kAverageValue{"value", "A number, cell reference, or range to average.",
                                     false};
constexpr BuiltinParam kMinMaxValue{"value", "A number, cell reference, or range.", false};
constexpr BuiltinParam kCountValue{
    "value", "A value, cell, or range. Non-numeric values are ignored.", false};
constexpr BuiltinParam kConcatValue{"value", "A value to convert to text and concatenate.", false};

// The third field is set on parameters whose descriptions give a default and on IF's two result
// values. It is clear on the first parameter of every function and on both FILTER parameters.
constexpr BuiltinParam kAbsParams[] = {
    {"value", "The number to take the absolute value of.", false}};
constexpr BuiltinParam kRoundParams[] = {
    {"value", "The number to round.", false},
    {"decimals", "Number of decimal places (default 0).", true}};
constexpr BuiltinParam kIfParams[] = {
    {"condition", "Truthy: nonzero number or non-empty string. May be an array.", false},
    {"then_value", "Returned when the condition is truthy.", true},
    {"else_value", "Returned when the condition is falsy.", true}};
constexpr BuiltinParam kLenParams[] = {{"text", "The string to measure.", false}};
// UPPER and LOWER share this one-parameter list.
constexpr BuiltinParam kCaseParams[] = {{"text", "The string to convert.", false}};
constexpr BuiltinParam kSequenceParams[] = {{"rows", "Number of rows to generate.", false},
                                            {"cols", "Number of columns (default 1).", true},
                                            {"start", "Starting value (default 1).", true},
                                            {"step", "Increment (default 1).", true}};
constexpr BuiltinParam kTransposeParams[] = {{"array", "Array to transpose.", false}};
constexpr BuiltinParam kFilterParams[] = {
    {"array", "Array to filter.", false},
    {"condition", "Same-shape boolean array. Rows (or cells) where condition is truthy survive.",
     false}};
constexpr BuiltinParam kSortParams[] = {
    {"array", "Array to sort.", false},
    {"sort_col", "1-based column index to sort by (default 1).", true},
    {"ascending", "TRUE (nonzero) for ascending (default), FALSE (zero) for descending.", true}};
constexpr BuiltinParam kUniqueParams[] = {
    {"array", "Array whose unique rows (or values) to return, in first-seen order.", false}};

// Each example pairs a formula with the text shown as its result. A result in parentheses
// describes the outcome instead of giving a value.
constexpr BuiltinExample kSumExamples[] = {{"=SUM(1, 2, 3)", "6"},
                                           {"=SUM(A1:A10)", "(sum of A1 through A10)"}};
constexpr BuiltinExample kAverageExamples[] = {{"=AVERAGE(2, 4, 6)", "4"},
                                               {"=AVERAGE(A1:A10)", "(mean of A1:A10)"}};
constexpr BuiltinExample kMinExamples[] = {{"=MIN(3, 1, 5)", "1"}};
constexpr BuiltinExample kMaxExamples[] = {{"=MAX(3, 1, 5)", "5"}};
constexpr BuiltinExample kCountExamples[] = {{"=COUNT(1, \"x\", 2)", "2"}};
constexpr BuiltinExample kAbsExamples[] = {{"=ABS(-5)", "5"}};
constexpr BuiltinExample kRoundExamples[] = {{"=ROUND(3.456, 2)", "3.46"}, {"=ROUND(3.456)", "3"}};
constexpr BuiltinExample kIfExamples[] = {{"=IF(A1>0, \"yes\", \"no\")", "\"yes\" or \"no\""}};
constexpr BuiltinExample kConcatExamples[] = {
    {"=CONCAT(\"hello\", \" \", \"world\")", "\"hello world\""}};
constexpr BuiltinExample kLenExamples[] = {{"=LEN(\"hello\")", "5"}};
constexpr BuiltinExample kUpperExamples[] = {{"=UPPER(\"hello\")", "\"HELLO\""}};
constexpr BuiltinExample kLowerExamples[] = {{"=LOWER(\"HELLO\")", "\"hello\""}};
constexpr BuiltinExample kSequenceExamples[] = {{"=SEQUENCE(5)", "{1; 2; 3; 4; 5}"},
                                                {"=SEQUENCE(2, 3)", "{1, 2, 3; 4, 5, 6}"},
                                                {"=SEQUENCE(3, 1, 10, 2)", "{10; 12; 14}"}};
constexpr BuiltinExample kTransposeExamples[] = {{"=TRANSPOSE(A1:C1)", "(column of 3 values)"}};
constexpr BuiltinExample kFilterExamples[] = {
    {"=FILTER(A1:A5, A1:A5>2)", "(values greater than 2)"}};
constexpr BuiltinExample kSortExamples[] = {{"=SORT(A1:A5)", "(sorted ascending)"},
                                            {"=SORT(A1:B5, 2, 0)", "(sort by col 2 descending)"}};
constexpr BuiltinExample kUniqueExamples[] = {
    {"=UNIQUE(A1:A10)", "(unique values in first-seen order)"}};

// clang-format off
constexpr PackEntry kBuiltins[] = {
    {"SUM", "Math", {}, &kSumValue,
     "Returns the sum of a series of numbers and/or cells.",
     kSumExamples, aggregate(b::sum), kOwnArity},
    {"AVERAGE", "Statistical", {}, &kAverageValue,
     "Returns the arithmetic mean of the supplied numbers.",
     kAverageExamples, aggregate(b::average), kOwnArity, {}, kAverageAliases},
    {"MIN", "Statistical", {}, &kMinMaxValue,
     "Returns the smallest of the supplied numbers.",
     kMinExamples, aggregate(b::min), kOwnArity},
    {"MAX", "Statistical", {}, &kMinMaxValue,
     "Returns the largest of the supplied numbers.",
     kMaxExamples, aggregate(b::max), kOwnArity},
    {"COUNT", "Statistical", {}, &kCountValue,
     "Counts how many of the supplied values are numeric.",
     kCountExamples, aggregate(b::count), kOwnArity},
    {"ABS", "Math", kAbsParams, nullptr,
     "Returns the absolute value of a number. Elementwise over arrays.",
     kAbsExamples, elementwise(b::abs), kOwnArity},
    {"ROUND", "Math", kRoundParams, nullptr,
     "Rounds a number to a fixed number of decimal places. Elementwise.",
     kRoundExamples, elementwise(b::round), kOwnArity},
    {"IF", "Logical", kIfParams, nullptr,
     "Returns one of two values depending on a condition. Broadcasts across arrays.",
     kIfExamples, b::if_, kOwnArity},
    {"CONCAT", "Text", {}, &kConcatValue,
     "Concatenates all arguments into a single string.",
     kConcatExamples, aggregate(b::concat), kOwnArity},
    {"LEN", "Text", kLenParams, nullptr,
     "Returns the number of characters in a string. Elementwise.",
     kLenExamples, elementwise(b::len), kOwnArity},
    {"UPPER", "Text", kCaseParams, nullptr,
     "Converts a string to upper case. Elementwise.",
     kUpperExamples, elementwise(b::upper), kOwnArity},
    {"LOWER", "Text", kCaseParams, nullptr,
     "Converts a string to lower case. Elementwise.",
     kLowerExamples, elementwise(b::lower), kOwnArity},
    {"SEQUENCE", "Array", kSequenceParams, nullptr,
     "Generates a rows×cols array of sequential numbers.",
     kSequenceExamples, b::sequence, kOwnArity},
    {"TRANSPOSE", "Array", kTransposeParams, nullptr,
     "Swaps the rows and columns of an array.",
     kTransposeExamples, b::transpose, kOwnArity},
    {"FILTER", "Array", kFilterParams, nullptr,
     "Returns the rows of `array` where the matching element of `condition` is truthy.",
     kFilterExamples, b::filter, kOwnArity},
    {"SORT", "Array", kSortParams, nullptr,
     "Returns the array sorted by the given column.",
     kSortExamples, b::sort, kOwnArity},
    {"UNIQUE", "Array", kUniqueParams, nullptr,
     "Removes duplicate rows (or values) from an array.",
     kUniqueExamples, b::unique, kOwnArity},
};
// clang-format on

}  // namespace

// A view over the 17 entries in table order, fixed at compile time; find_builtin scans it from the
// start.
constinit const std::span<const PackEntry> BUILTINS = kBuiltins;

// A linear scan in which each entry's main name is checked before its aliases, and the first match
// in table order wins. Matching is case-sensitive, so "sum" finds nothing while "SUM", "MEAN" and
// "AVG" do. Null means no built-in has the name.
const PackEntry* find_builtin(std::string_view name) {
  for (const auto& e : BUILTINS) {
    if (e.name == name) return &e;
    for (auto alias : e.aliases)
      if (alias == name) return &e;
  }
  return nullptr;
}

Result<ArrayValue, FormulaError> call_function(std::string_view name,
                                               std::span<const ArrayValue> args,
                                               const Registry& registry) {
  // A registry index with a pack entry is called like a built-in, with its arguments as arrays.
  // Otherwise the registry's own function receives the arguments flattened, and its single result
  // is wrapped as a one-cell array. A failure from it is passed on unchanged.
  if (auto i = registry.find_function_index(name)) {
    if (const PackEntry* entry = registry.pack_entries()[*i])
      return call_pack_entry(*entry, args, registry);
    auto r = registry.call_function_at(*i, flatten(args));
    if (!r) return fail(std::move(r.error()));
    return ArrayValue::scalar(std::move(*r));
  }
  // Reached only when the registry knows no function of this name. A name unknown in both places
  // fails with FormulaError::name().
  if (const PackEntry* entry = find_builtin(name)) return call_pack_entry(*entry, args, registry);
  return fail(FormulaError::name());
}

}  // namespace tabrix
