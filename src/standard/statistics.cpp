// Statistics: MEDIAN, MODE, STDEV, STDEVP, VAR, VARP, LARGE, SMALL, RANK, PERCENTILE,
// QUARTILE, CORREL.
//
// The numbers of the arguments are every value with a numeric reading (numbers, booleans,
// numeric texts, as SUM reads them); an error value is the failure. Too few numbers give
// #NUM! (MEDIAN, LARGE, SMALL, PERCENTILE, QUARTILE) or #DIV/0! (the deviations, CORREL);
// MODE without a repeated number is #N/A.
#include <algorithm>
#include <cmath>
#include <utility>

#include "standard/args.h"
#include "standard/functions.h"

namespace tabrix::standard {
namespace {

using Numbers = std::vector<double>;

double mean(const Numbers& xs) {
  double s = 0;
  for (double x : xs) s += x;
  return s / double(xs.size());
}

// The sum of squared deviations from the mean, in two passes for accuracy.
double squared_deviations(const Numbers& xs) {
  const double m = mean(xs);
  double s = 0;
  for (double x : xs) s += (x - m) * (x - m);
  return s;
}

// Interpolated value at rank p (0 to 1) of sorted numbers, inclusive of both ends.
double percentile_sorted(const Numbers& sorted, double p) {
  const double h = p * double(sorted.size() - 1);
  const size_t lo = size_t(std::floor(h));
  if (lo + 1 >= sorted.size()) return sorted.back();
  return sorted[lo] + (h - double(lo)) * (sorted[lo + 1] - sorted[lo]);
}

template <class Compute>
ArrayResult over_numbers(Args args, const Registry& registry, Compute compute) {
  auto xs = collect_numbers(args, registry);
  if (!xs) return fail(std::move(xs.error()));
  return scalar_result(compute(*xs));
}

// The numbers in order for the functions that rank them; a NaN (read from a text such as
// "nan") has no place in an order and gives #NUM!.
Read<Numbers> ordered_numbers(Args arrays, const Registry& registry) {
  auto xs = collect_numbers(arrays, registry);
  if (!xs) return xs;
  for (double x : *xs)
    if (std::isnan(x)) return fail(num_error());
  std::sort(xs->begin(), xs->end());
  return xs;
}

ArrayResult median(Args args, const Registry& registry) {
  auto xs = ordered_numbers(args, registry);
  if (!xs) return fail(std::move(xs.error()));
  if (xs->empty()) return fail(num_error());
  return scalar_result(number_result(percentile_sorted(*xs, 0.5)));
}

// The most frequent number; among equally frequent ones, the first to appear.
ArrayResult mode(Args args, const Registry& registry) {
  return over_numbers(args, registry, [](Numbers& xs) -> ValueResult {
    std::vector<std::pair<double, size_t>> sorted;  // value, first position
    for (size_t i = 0; i < xs.size(); ++i)
      if (!std::isnan(xs[i])) sorted.push_back({xs[i], i});  // NaN equals nothing
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](auto& a, auto& b) { return a.first < b.first; });
    size_t best_count = 1, best_first = SIZE_MAX;
    double best = 0;
    for (size_t i = 0; i < sorted.size();) {
      size_t j = i + 1;
      while (j < sorted.size() && sorted[j].first == sorted[i].first) ++j;
      const size_t count = j - i;
      if (count > best_count ||
          (count == best_count && count > 1 && sorted[i].second < best_first)) {
        best_count = count;
        best_first = sorted[i].second;
        best = sorted[i].first;
      }
      i = j;
    }
    if (best_first == SIZE_MAX) return fail(FormulaError::not_available());
    return CellValue::number(best);
  });
}

// VAR, VARP, STDEV, STDEVP: the sample (n - 1) or population (n) variance, or its root.
template <bool Sample, bool Root>
ArrayResult variance(Args args, const Registry& registry) {
  return over_numbers(args, registry, [](Numbers& xs) -> ValueResult {
    const size_t n = xs.size();
    if (n < (Sample ? 2u : 1u)) return fail(FormulaError::div_zero());
    const double v = squared_deviations(xs) / double(Sample ? n - 1 : n);
    return number_result(Root ? std::sqrt(v) : v);
  });
}

// LARGE and SMALL: the k-th largest (smallest) number, k from 1.
template <bool Largest>
ArrayResult kth(Args args, const Registry& registry) {
  auto xs = ordered_numbers(args.first(1), registry);
  if (!xs) return fail(std::move(xs.error()));
  auto k = number_arg(args, 1, registry, 0);
  if (!k) return fail(std::move(k.error()));
  const double rank = std::ceil(*k);
  if (!(rank >= 1) || rank > double(xs->size())) return fail(num_error());
  const size_t i = size_t(rank) - 1;
  return ArrayValue::scalar(CellValue::number(Largest ? (*xs)[xs->size() - 1 - i] : (*xs)[i]));
}

// RANK(number, ref, [order]): 1 + the count of numbers above it (below it when order is
// non-zero); #N/A when the number is not among them.
ArrayResult rank(Args args, const Registry& registry) {
  auto x = number_arg(args, 0, registry, 0);
  if (!x) return fail(std::move(x.error()));
  auto xs = collect_numbers(args.subspan(1, 1), registry);
  if (!xs) return fail(std::move(xs.error()));
  auto order = number_arg(args, 2, registry, 0);
  if (!order) return fail(std::move(order.error()));
  size_t before = 0;
  bool found = false;
  for (double y : *xs) {
    found |= y == *x;
    before += *order != 0 ? y < *x : y > *x;
  }
  if (!found) return fail(FormulaError::not_available());
  return ArrayValue::scalar(CellValue::number(double(before + 1)));
}

ArrayResult percentile(Args args, const Registry& registry) {
  auto xs = ordered_numbers(args.first(1), registry);
  if (!xs) return fail(std::move(xs.error()));
  auto p = number_arg(args, 1, registry, 0);
  if (!p) return fail(std::move(p.error()));
  if (xs->empty() || !(*p >= 0 && *p <= 1)) return fail(num_error());
  return scalar_result(number_result(percentile_sorted(*xs, *p)));
}

ArrayResult quartile(Args args, const Registry& registry) {
  auto xs = ordered_numbers(args.first(1), registry);
  if (!xs) return fail(std::move(xs.error()));
  auto q = number_arg(args, 1, registry, 0);
  if (!q) return fail(std::move(q.error()));
  const double quart = std::trunc(*q);
  if (xs->empty() || !(quart >= 0 && quart <= 4)) return fail(num_error());
  return scalar_result(number_result(percentile_sorted(*xs, quart / 4)));
}

// CORREL of the pairs at equal positions where both values are numbers.
ArrayResult correl(Args args, const Registry&) {
  const ArrayValue &a = args[0], &b = args[1];
  if (a.data.size() != b.data.size()) return fail(FormulaError::not_available());
  Numbers xs, ys;
  for (size_t i = 0; i < a.data.size(); ++i) {
    if (a.data[i].is_error()) return fail(a.data[i].as_error());
    if (b.data[i].is_error()) return fail(b.data[i].as_error());
    if (!a.data[i].is_number() || !b.data[i].is_number()) continue;
    xs.push_back(a.data[i].as_double());
    ys.push_back(b.data[i].as_double());
  }
  if (xs.size() < 2) return fail(FormulaError::div_zero());
  const double mx = mean(xs), my = mean(ys);
  double sxy = 0, sxx = 0, syy = 0;
  for (size_t i = 0; i < xs.size(); ++i) {
    sxy += (xs[i] - mx) * (ys[i] - my);
    sxx += (xs[i] - mx) * (xs[i] - mx);
    syy += (ys[i] - my) * (ys[i] - my);
  }
  if (sxx == 0 || syy == 0) return fail(FormulaError::div_zero());
  return scalar_result(number_result(sxy / std::sqrt(sxx * syy)));
}

constexpr BuiltinParam kNumbers{"number", "A number, cell reference, or range.", false};
constexpr BuiltinParam kKthParams[] = {{"array", "The numbers.", false},
                                       {"k", "The position, from 1.", false}};
constexpr BuiltinParam kRankParams[] = {
    {"number", "The number to rank.", false},
    {"ref", "The numbers to rank among.", false},
    {"order", "0 (default) ranks the largest first; any other number the smallest.", true}};
constexpr BuiltinParam kPercentileParams[] = {{"array", "The numbers.", false},
                                              {"k", "A fraction from 0 to 1.", false}};
constexpr BuiltinParam kQuartileParams[] = {
    {"array", "The numbers.", false},
    {"quart", "0 minimum, 1 first quartile, 2 median, 3 third quartile, 4 maximum.", false}};
constexpr BuiltinParam kCorrelParams[] = {{"array1", "The first numbers.", false},
                                          {"array2", "The second numbers, as many.", false}};

constexpr BuiltinExample kMedianEx[] = {{"=MEDIAN(1, 5, 2, 8)", "3.5"}};
constexpr BuiltinExample kModeEx[] = {{"=MODE(1, 2, 2, 3)", "2"}};
constexpr BuiltinExample kStdevEx[] = {{"=STDEV(2, 4, 4, 4, 5, 5, 7, 9)", "2.138089935299395"}};
constexpr BuiltinExample kStdevpEx[] = {{"=STDEVP(2, 4, 4, 4, 5, 5, 7, 9)", "2"}};
constexpr BuiltinExample kVarEx[] = {{"=VAR(1, 2, 3, 4)", "1.6666666666666667"}};
constexpr BuiltinExample kVarpEx[] = {{"=VARP(1, 2, 3, 4)", "1.25"}};
constexpr BuiltinExample kLargeEx[] = {{"=LARGE({3,9,5}, 2)", "5"}};
constexpr BuiltinExample kSmallEx[] = {{"=SMALL({3,9,5}, 2)", "5"}};
constexpr BuiltinExample kRankEx[] = {{"=RANK(5, {3,9,5})", "2"}};
constexpr BuiltinExample kPercentileEx[] = {{"=PERCENTILE({1,2,3,4}, 0.25)", "1.75"}};
constexpr BuiltinExample kQuartileEx[] = {{"=QUARTILE({1,2,3,4}, 3)", "3.25"}};
constexpr BuiltinExample kCorrelEx[] = {{"=CORREL({1,2,3}, {2,4,7})", "0.9933992677987828"}};

constexpr std::string_view kStat = "Statistical";

// clang-format off
constexpr PackEntry kStatistics[] = {
    {"MEDIAN", kStat, {}, &kNumbers, "The middle of the numbers.", kMedianEx, median},
    {"MODE", kStat, {}, &kNumbers, "The most frequent number.", kModeEx, mode},
    {"STDEV", kStat, {}, &kNumbers, "The standard deviation of a sample.", kStdevEx,
     variance<true, true>},
    {"STDEVP", kStat, {}, &kNumbers, "The standard deviation of a whole population.",
     kStdevpEx, variance<false, true>},
    {"VAR", kStat, {}, &kNumbers, "The variance of a sample.", kVarEx, variance<true, false>},
    {"VARP", kStat, {}, &kNumbers, "The variance of a whole population.", kVarpEx,
     variance<false, false>},
    {"LARGE", kStat, kKthParams, nullptr, "The k-th largest number.", kLargeEx, kth<true>},
    {"SMALL", kStat, kKthParams, nullptr, "The k-th smallest number.", kSmallEx, kth<false>},
    {"RANK", kStat, kRankParams, nullptr, "The rank of a number among others.", kRankEx, rank},
    {"PERCENTILE", kStat, kPercentileParams, nullptr,
     "The k-th percentile, interpolated between the numbers.", kPercentileEx, percentile},
    {"QUARTILE", kStat, kQuartileParams, nullptr, "A quartile of the numbers.", kQuartileEx,
     quartile},
    {"CORREL", kStat, kCorrelParams, nullptr,
     "The correlation coefficient of two sets of numbers.", kCorrelEx, correl},
};
// clang-format on

}  // namespace

std::span<const PackEntry> statistics_functions() {
  return kStatistics;
}

}  // namespace tabrix::standard
