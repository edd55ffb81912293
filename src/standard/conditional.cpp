// Conditional aggregates: SUMIF, SUMIFS, COUNTIF, COUNTIFS, AVERAGEIF, AVERAGEIFS, MAXIFS,
// MINIFS, and the counts COUNTA and COUNTBLANK.
//
// Criteria are those of criteria.h, each read from the top-left value of its argument. Every
// range of one call has the same shape (#VALUE! otherwise). The summed, averaged or compared
// cells count when they are numbers; other values are skipped and an error value among the
// matching cells is the failure, as in other spreadsheets. AVERAGEIF of no matching number
// is #DIV/0!; MAXIFS and MINIFS of none are 0.
#include <algorithm>
#include <cmath>
#include <utility>

#include "standard/args.h"
#include "standard/criteria.h"
#include "standard/functions.h"
#include "standard/lookup_index.h"

namespace tabrix::standard {
namespace {

// Selects the reduction that `reduce_matching` applies. The enumerator order matters, since
// `single_if` and `multi_ifs` index their name tables by its value (Sum 0, Count 1, Average 2, Max
// 3, Min 4).
enum class Reduce { Sum, Count, Average, Max, Min };

// The criteria ranges and their criteria, checked for one shape with the value range.
struct Conditions {
  // Pointers into the caller's argument span, so a Conditions must not outlive the arguments it
  // was built from.
  std::vector<const ArrayValue*> ranges;
  // Parallel to `ranges`: criteria[j] tests the cell of ranges[j] at the same row-major position.
  std::vector<Criterion> criteria;
  std::vector<size_t> args;  // the argument index of each range
};

// Takes the arguments from `first` on as (range, criteria) pairs, checks each range against the
// shape of `shape`, and compiles each criterion from the top-left value of its argument. The first
// failure stops the call, whether it is a shape mismatch or an error value used as criterion.
Read<Conditions> conditions(Args args, size_t first, const ArrayValue& shape, std::string_view name,
                            const Registry& registry) {
  // An odd count of remaining arguments leaves a range without its criteria; for example SUMIFS(v,
  // r1, c1, r2) has three arguments after `first` = 1.
  if ((args.size() - first) % 2)
    return fail(value_error(name, "expected pairs of range and criteria"));
  Conditions out;
  for (size_t i = first; i < args.size(); i += 2) {
    if (args[i].rows != shape.rows || args[i].cols != shape.cols)
      return fail(value_error(name, "ranges must have the same shape"));
    auto c = Criterion::compile(scalar_at(args, i + 1), registry);
    if (!c) return fail(std::move(c.error()));
    out.ranges.push_back(&args[i]);
    out.criteria.push_back(std::move(*c));
    // Kept so that `narrow` can ask `groups_of` about this argument by its index.
    out.args.push_back(i);
  }
  return out;
}

// The only positions that can meet every criterion, ascending, when an "=" criterion over a
// kept range narrows them through the range's groups (lookup_index.h); false when every
// position must be tested.
bool narrow(Args args, const Conditions& cond, std::vector<uint32_t>& out) {
  // Only the first criterion that yields exact keys and whose range has groups is used; the other
  // criteria are still tested cell by cell in `reduce_matching`.
  for (size_t j = 0; j < cond.criteria.size(); ++j) {
    const std::vector<std::string> keys = cond.criteria[j].exact_keys();
    if (keys.empty()) continue;
    // When no groups are available for this range, the next criterion is tried instead of failing
    // the call.
    auto groups = groups_of(args, cond.args[j], kWholeRange, 0, 1, cond.ranges[j]->data.size());
    if (!groups) continue;
    for (const std::string& key : keys) groups->positions(key, out);
    // With more than one key, the collected positions are sorted so they stay ascending, as the
    // row-major scan and its first-error rule require.
    if (keys.size() > 1) std::sort(out.begin(), out.end());
    return true;
  }
  return false;
}

// Reduces the cells of `values` (null for counting) whose row-major position meets every
// criterion, in row-major order.
template <Reduce R>
ArrayResult reduce_matching(Args args, const ArrayValue* values, const Conditions& cond) {
  // Max and Min start at the infinity they can only move away from, so the first number replaces
  // it; Sum, Count and Average start at 0.
  double acc = R == Reduce::Max ? -INFINITY : R == Reduce::Min ? INFINITY : 0;
  size_t n = 0;
  std::vector<uint32_t> only;
  // When narrowed, `only` lists the candidate positions and `k` is taken from it; otherwise every
  // position of the ranges (all of one shape) is visited.
  const bool narrowed = narrow(args, cond, only);
  const size_t size = narrowed ? only.size() : cond.ranges.front()->data.size();
  for (size_t p = 0; p < size; ++p) {
    const size_t k = narrowed ? only[p] : p;
    bool all = true;
    // Every criterion is checked even at narrowed positions, since narrowing vouches for at most
    // one of them; the loop stops at the first criterion that fails.
    for (size_t j = 0; all && j < cond.ranges.size(); ++j)
      all = cond.criteria[j].matches(cond.ranges[j]->data[k]);
    if (!all) continue;
    // Counting never reads `values`, which is why COUNTIFS passes null for it.
    if (R == Reduce::Count) {
      ++n;
      continue;
    }
    const CellValue& v = values->data[k];
    // An error value in the values range fails the call only when its position matches; errors at
    // skipped positions are never read.
    if (v.is_error()) return fail(v.as_error());
    // Texts, booleans and empty cells are skipped without conversion, so a numeric text in the
    // values range adds nothing.
    if (!v.is_number()) continue;
    const double x = v.as_double();
    ++n;
    if (R == Reduce::Max)
      acc = std::max(acc, x);
    else if (R == Reduce::Min)
      acc = std::min(acc, x);
    else
      acc += x;
  }
  // Example: AVERAGEIF({1,2,3,4}, ">=2") matches 2, 3 and 4, so acc = 9, n = 3 and the result is
  // 3.
  double result = acc;
  if (R == Reduce::Count) result = double(n);
  if (R == Reduce::Average) {
    if (n == 0) return fail(FormulaError::div_zero());
    result = acc / double(n);
  }
  // Without any matching number, acc still holds an infinity that number_result would turn into
  // #NUM!; 0 replaces it.
  if ((R == Reduce::Max || R == Reduce::Min) && n == 0) result = 0;
  // A Sum that overflows to infinity still becomes #NUM! here.
  return scalar_result(number_result(result));
}

// SUMIF(range, criteria, [sum_range]), COUNTIF(range, criteria), AVERAGEIF(...).
template <Reduce R>
ArrayResult single_if(Args args, const Registry& registry) {
  // Indexed by the Reduce value; the two empty names are never reached, because the table
  // instantiates `single_if` only for Sum, Count and Average.
  static constexpr std::string_view kNames[] = {"SUMIF", "COUNTIF", "AVERAGEIF", "", ""};
  const std::string_view name = kNames[size_t(R)];
  const ArrayValue& range = args[0];
  // Without a third argument, the tested range is also the reduced one, as in SUMIF({1,5,9}, ">4")
  // = 5 + 9 = 14.
  const ArrayValue* values = args.size() > 2 ? &args[2] : &range;
  if (values->rows != range.rows || values->cols != range.cols)
    return fail(value_error(name, "ranges must have the same shape"));
  // Only the first two arguments form the (range, criteria) pair, but the full span is passed on
  // so that argument indices stay valid for `narrow`.
  auto cond = conditions(args.first(2), 0, range, name, registry);
  if (!cond) return fail(std::move(cond.error()));
  return reduce_matching<R>(args, values, *cond);
}

// SUMIFS(sum_range, range1, criteria1, ...) and its kin; COUNTIFS(range1, criteria1, ...).
template <Reduce R>
ArrayResult multi_ifs(Args args, const Registry& registry) {
  static constexpr std::string_view kNames[] = {"SUMIFS", "COUNTIFS", "AVERAGEIFS", "MAXIFS",
                                                "MINIFS"};
  const std::string_view name = kNames[size_t(R)];
  // COUNTIFS has no values argument, so its pairs start at 0 and the first range sets the shape;
  // the others start at 1 and take the shape of `args[0]`.
  const size_t first = R == Reduce::Count ? 0 : 1;
  auto cond = conditions(args, first, args[0], name, registry);
  if (!cond) return fail(std::move(cond.error()));
  return reduce_matching<R>(args, R == Reduce::Count ? nullptr : &args[0], *cond);
}

// Counts every non-empty value of every argument; empty texts and error values both count, so
// COUNTA(1, "", "x") is 3.
ArrayResult counta(Args args, const Registry&) {
  double n = 0;
  for (const ArrayValue& a : args)
    for (const CellValue& v : a.data) n += !v.is_empty();
  return ArrayValue::scalar(CellValue::number(n));
}

// Reads only the first argument; empty cells and empty texts both count as blank.
ArrayResult countblank(Args args, const Registry&) {
  double n = 0;
  for (const CellValue& v : args[0].data)
    n += v.is_empty() || (v.is_string() && v.as_string().empty());
  return ArrayValue::scalar(CellValue::number(n));
}

// Help tables for the parameters; in each, the last field is true only for the entry whose
// description gives a default.
constexpr BuiltinParam kIfParams[] = {
    {"range", "The cells the criteria test.", false},
    {"criteria", "A value, or a text such as \">5\", \"<>x\" or \"a*\".", false},
    {"values", "The cells to add up (default: the range itself).", true}};
constexpr BuiltinParam kAverageIfParams[] = {
    {"range", "The cells the criteria test.", false},
    {"criteria", "A value, or a text such as \">5\", \"<>x\" or \"a*\".", false},
    {"values", "The cells to average (default: the range itself).", true}};
constexpr BuiltinParam kCountIfParams[] = {
    {"range", "The cells the criteria test.", false},
    {"criteria", "A value, or a text such as \">5\", \"<>x\" or \"a*\".", false}};
constexpr BuiltinParam kIfsParams[] = {
    {"values", "The cells to add up, average or compare.", false},
    {"range", "The cells the first criteria test, of the same shape.", false},
    {"criteria", "A value, or a text such as \">5\", \"<>x\" or \"a*\".", false}};
constexpr BuiltinParam kCountIfsParams[] = {
    {"range", "The cells the first criteria test.", false},
    {"criteria", "A value, or a text such as \">5\", \"<>x\" or \"a*\".", false}};
// Stands for the repeated (range, criteria) pairs that follow the listed parameters of the
// multi-criteria functions.
constexpr BuiltinParam kMorePairs{"range, criteria", "Further conditions, all of which must hold.",
                                  true};
constexpr BuiltinParam kCountaValue{"value", "A value, cell or range.", false};
constexpr BuiltinParam kCountBlankParams[] = {{"range", "The cells to count.", false}};

constexpr BuiltinExample kSumIfEx[] = {{"=SUMIF({1,5,9}, \">4\")", "14"}};
// SUMIFS keeps position 1 only: position 3 has "a" but its second condition gives 0, not 1.
constexpr BuiltinExample kSumIfsEx[] = {
    {"=SUMIFS({1,2,3}, {\"a\",\"b\",\"a\"}, \"a\", {1,1,0}, 1)", "1"}};
constexpr BuiltinExample kCountIfEx[] = {{"=COUNTIF({\"ab\",\"b\",\"AC\"}, \"a*\")", "2"}};
constexpr BuiltinExample kCountIfsEx[] = {
    {"=COUNTIFS({1,2,3}, \">1\", {\"x\",\"y\",\"x\"}, \"x\")", "1"}};
constexpr BuiltinExample kAverageIfEx[] = {{"=AVERAGEIF({1,2,3,4}, \">=2\")", "3"}};
constexpr BuiltinExample kAverageIfsEx[] = {
    {"=AVERAGEIFS({10,20,30}, {\"a\",\"b\",\"a\"}, \"a\")", "20"}};
constexpr BuiltinExample kMaxIfsEx[] = {{"=MAXIFS({10,20,30}, {\"a\",\"b\",\"a\"}, \"a\")", "30"}};
constexpr BuiltinExample kMinIfsEx[] = {{"=MINIFS({10,20,30}, {\"a\",\"b\",\"a\"}, \"a\")", "10"}};
constexpr BuiltinExample kCountaEx[] = {{"=COUNTA(1, \"\", \"x\")", "3"}};
constexpr BuiltinExample kCountBlankEx[] = {{"=COUNTBLANK(A1:A10)", "(empty cells of A1:A10)"}};

// clang-format off
constexpr PackEntry kConditional[] = {
    {"SUMIF", "Math", kIfParams, nullptr, "Adds the cells that meet a criterion.", kSumIfEx,
     single_if<Reduce::Sum>, kReadsInPlace},
    {"SUMIFS", "Math", kIfsParams, &kMorePairs, "Adds the cells that meet every criterion.",
     kSumIfsEx, multi_ifs<Reduce::Sum>, kReadsInPlace},
    {"COUNTIF", "Statistical", kCountIfParams, nullptr,
     "Counts the cells that meet a criterion.", kCountIfEx, single_if<Reduce::Count>, kReadsInPlace},
    {"COUNTIFS", "Statistical", kCountIfsParams, &kMorePairs,
     "Counts the cells that meet every criterion.", kCountIfsEx, multi_ifs<Reduce::Count>, kReadsInPlace},
    {"AVERAGEIF", "Statistical", kAverageIfParams, nullptr,
     "Averages the cells that meet a criterion.", kAverageIfEx, single_if<Reduce::Average>, kReadsInPlace},
    {"AVERAGEIFS", "Statistical", kIfsParams, &kMorePairs,
     "Averages the cells that meet every criterion.", kAverageIfsEx,
     multi_ifs<Reduce::Average>, kReadsInPlace},
    {"MAXIFS", "Statistical", kIfsParams, &kMorePairs,
     "The largest of the cells that meet every criterion.", kMaxIfsEx, multi_ifs<Reduce::Max>, kReadsInPlace},
    {"MINIFS", "Statistical", kIfsParams, &kMorePairs,
     "The smallest of the cells that meet every criterion.", kMinIfsEx,
     multi_ifs<Reduce::Min>, kReadsInPlace},
    {"COUNTA", "Statistical", {}, &kCountaValue, "Counts the values that are not empty.",
     kCountaEx, counta},
    {"COUNTBLANK", "Statistical", kCountBlankParams, nullptr,
     "Counts the empty cells and empty texts of a range.", kCountBlankEx, countblank},
};
// clang-format on

}  // namespace

// Exposes the table as a span over a static array, so callers may keep it for as long as the
// program runs.
std::span<const PackEntry> conditional_functions() {
  return kConditional;
}

}  // namespace tabrix::standard
