// Lookup and arrays: INDEX, MATCH, XMATCH, XLOOKUP, VLOOKUP, HLOOKUP, ROWS, COLUMNS, TAKE,
// DROP, CHOOSEROWS, CHOOSECOLS, VSTACK, HSTACK, TOCOL, TOROW, WRAPROWS, WRAPCOLS, EXPAND,
// SORTBY.
//
// Lookups compare like other spreadsheets: numbers by value, texts ignoring case, booleans by
// value, and values of different kinds never match; in a sorted search numbers come before
// texts and texts before booleans. Custom values compare as the operators compare them
// (core/value_order.h): a lookup finds what "=" finds. Exact matches of MATCH, VLOOKUP and HLOOKUP
// read the wildcards "*", "?" and "~" in a text; XMATCH and XLOOKUP only with match mode 2. A
// missing value is #N/A; an index outside an array is #REF! (INDEX, VLOOKUP, HLOOKUP) or #VALUE!.
// Where other spreadsheets answer #CALC! (TAKE of nothing, an empty TOCOL) this engine answers
// #VALUE!.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <utility>

#include "core/value_order.h"
#include "standard/args.h"
#include "standard/functions.h"
#include "standard/lookup_index.h"
#include "standard/text_match.h"

namespace tabrix::standard {
namespace {

using K = CellValue::Kind;

// ---- Comparing a looked-up value with candidates ---------------------------------------------

// The kind order of sorted searches: numbers, texts, booleans, custom values; empty and error
// values are never matched.
int kind_rank(const CellValue& v) {
  switch (v.kind()) {
    case K::Number:
      return 0;
    case K::String:
      return 1;
    case K::Boolean:
      return 2;
    case K::Custom:
      return 3;
    default:
      return 4;
  }
}

// Orders two plain values of one rank below 3 by value. Cannot fail.
int plain_compare(const CellValue& a, const CellValue& b) {
  switch (a.kind()) {
    case K::Number:
      return (a.as_double() > b.as_double()) - (a.as_double() < b.as_double());
    case K::String:
      return compare_folded(a.as_string(), b.as_string());
    case K::Boolean:
      return int(a.as_bool()) - int(b.as_bool());
    default:
      return 0;
  }
}

// The order of `a` against `b` when the two are comparable: plain values of one matchable
// kind by value, two custom values as "<" and ">" order them; none otherwise.
std::optional<int> comparable_order(const CellValue& a, const CellValue& b,
                                    const Registry& registry) {
  const int ra = kind_rank(a);
  if (ra != kind_rank(b) || ra == 4) return std::nullopt;
  if (ra == 3) return custom_order(a, b, registry);
  return plain_compare(a, b);
}

// The order of `a` against `b` that guides a binary search: by kind rank, then as
// `comparable_order`, pairs of one rank that are not comparable counting as equal.
int search_order(const CellValue& a, const CellValue& b, const Registry& registry) {
  const int ra = kind_rank(a), rb = kind_rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  return comparable_order(a, b, registry).value_or(0);
}

// The value looked for, compiled once: its text pattern when it is a text. A pair with a
// custom value on either side is equal when "=" says so (handlers first), so a lookup finds
// what "=" finds; in sorted and nearest searches custom values order among themselves as "<"
// orders them. Other pairs follow the spreadsheet rule above.
class Needle {
 public:
  Needle(const CellValue& value, bool wildcards, const Registry& registry)
      : value_(value),
        registry_(registry),
        pattern_(value.is_string() ? TextPattern(value.as_string(), wildcards) : TextPattern()) {}

  bool equals(const CellValue& candidate) const {
    if (candidate.is_custom() || value_.is_custom())
      return !candidate.is_error() && custom_equal(candidate, value_, registry_);
    if (candidate.kind() != value_.kind() || kind_rank(value_) == 4) return false;
    if (value_.is_string()) return pattern_.matches(candidate.as_string());
    return plain_compare(value_, candidate) == 0;
  }
  // Negative when the candidate orders before the needle; kinds that differ order by rank.
  int order(const CellValue& candidate) const { return search_order(candidate, value_, registry_); }
  // The candidate's order against the needle, none when the two are not comparable.
  std::optional<int> comparable(const CellValue& candidate) const {
    return comparable_order(candidate, value_, registry_);
  }
  // Whether `a` orders after `b`; both are comparable with the needle.
  bool after(const CellValue& a, const CellValue& b) const {
    return comparable_order(a, b, registry_).value_or(0) > 0;
  }
  // The key the needle's exact matches have in `ValueGroups`; none when they cannot be found
  // by key (a custom value, a wildcard pattern, NaN, an empty value).
  std::optional<std::string> key() const {
    if (value_.is_string())
      return pattern_.has_wildcards()
                 ? std::nullopt
                 : std::optional(ValueGroups::text_key(pattern_.folded(), false));
    if (value_.is_number() || value_.is_boolean()) return ValueGroups::key_of(value_);
    return std::nullopt;
  }

 private:
  const CellValue& value_;
  const Registry& registry_;
  TextPattern pattern_;
};

// The exact match found by the groups of the searched vector: the first (last, when
// `backward`) position of the needle, none inside when it does not occur; no value when the
// groups cannot answer, and the vector must be scanned.
std::optional<std::optional<size_t>> probe(const Needle& needle, const ValueGroups* groups,
                                           bool backward) {
  if (!groups) return std::nullopt;
  auto key = needle.key();
  if (!key) return std::nullopt;
  auto at = backward ? groups->last(*key) : groups->first(*key);
  return std::optional<size_t>(at ? std::optional<size_t>(*at) : std::nullopt);
}

// How a search treats a value that is not found exactly.
enum class Nearest { None, Smaller, Larger };

// The elements of a one-row or one-column array (any array, read row-major).
using Vector = std::span<const CellValue>;

// Linear search from the front (or the back): the exact match, else the nearest comparable
// value on the requested side.
std::optional<size_t> linear_search(const Needle& needle, Vector v, Nearest nearest,
                                    bool backward) {
  std::optional<size_t> best;
  for (size_t k = 0; k < v.size(); ++k) {
    const size_t i = backward ? v.size() - 1 - k : k;
    if (needle.equals(v[i])) return i;
    if (nearest == Nearest::None) continue;
    const std::optional<int> o = needle.comparable(v[i]);
    if (!o || (nearest == Nearest::Smaller) != (*o < 0)) continue;
    if (!best ||
        (nearest == Nearest::Smaller ? needle.after(v[i], v[*best]) : needle.after(v[*best], v[i])))
      best = i;
  }
  return best;
}

// Binary search of a vector sorted ascending (or descending): the exact match, else the
// nearest comparable value on the requested side. An unsorted vector gives some answer, as
// in other spreadsheets.
std::optional<size_t> binary_search(const Needle& needle, Vector v, Nearest nearest,
                                    bool descending) {
  // First position whose element does not order before the needle (after, when descending).
  size_t lo = 0, hi = v.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const int o = needle.order(v[mid]);
    if (descending ? o > 0 : o < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < v.size() && needle.comparable(v[lo]) == 0) {
    // The first of equal elements, and a wildcard text must still match as a pattern.
    if (needle.equals(v[lo])) return lo;
  }
  const bool want_before = (nearest == Nearest::Smaller) != descending;
  if (nearest == Nearest::None) return std::nullopt;
  if (want_before) {  // walk back to the nearest comparable element
    for (size_t i = lo; i-- > 0;)
      if (needle.comparable(v[i])) return i;
  } else {
    for (size_t i = lo; i < v.size(); ++i)
      if (auto o = needle.comparable(v[i]); o && *o != 0) return i;
  }
  return std::nullopt;
}

// MATCH's match type: 0 exact (with wildcards), 1 largest value not above the needle in an
// ascending vector, -1 smallest value not below it in a descending one.
std::optional<size_t> match_position(const CellValue& value, Vector v, int64_t type,
                                     const Registry& registry, const ValueGroups* groups) {
  if (type == 0) {
    const Needle needle(value, true, registry);
    if (auto at = probe(needle, groups, false)) return *at;
    return linear_search(needle, v, Nearest::None, false);
  }
  Needle needle(value, false, registry);
  // Approximate matches take the last of equal elements, as a sorted search does.
  auto at = binary_search(needle, v, type > 0 ? Nearest::Smaller : Nearest::Larger, type < 0);
  if (at && needle.equals(v[*at]))
    while (*at + 1 < v.size() && needle.equals(v[*at + 1])) ++*at;
  return at;
}

Read<int64_t> whole_arg(Args args, size_t i, const Registry& registry, double fallback) {
  auto x = number_arg(args, i, registry, fallback);
  if (!x) return fail(std::move(x.error()));
  return truncate_to_int(*x);
}

bool is_vector(const ArrayValue& a) {
  return a.rows == 1 || a.cols == 1;
}

ArrayValue row_of(const ArrayValue& a, uint32_t r) {
  auto first = a.data.begin() + ptrdiff_t(size_t(r) * a.cols);
  return ArrayValue(1, a.cols, std::vector<CellValue>(first, first + a.cols));
}

ArrayValue col_of(const ArrayValue& a, uint32_t c) {
  std::vector<CellValue> out;
  out.reserve(a.rows);
  for (uint32_t r = 0; r < a.rows; ++r) out.push_back(a.at(r, c));
  return ArrayValue(a.rows, 1, std::move(out));
}

// ---- The lookup functions ---------------------------------------------------------------------

// Groupings of a kept table's first column (VLOOKUP) and first row (HLOOKUP).
constexpr GroupTag kFirstColumnTag, kFirstRowTag;

// The groups of the vector argument `arg` when an exact search can use them.
std::shared_ptr<const ValueGroups> vector_groups(Args args, size_t arg, bool exact) {
  if (!exact || arg >= args.size()) return nullptr;
  return groups_of(args, arg, kWholeRange, 0, 1, args[arg].data.size());
}

// Whether XMATCH and XLOOKUP's modes search linearly without wildcards (an exact match, if
// any, is then their answer).
bool x_exact_capable(int64_t match_mode, int64_t search_mode) {
  return match_mode >= -1 && match_mode <= 1 && (search_mode == 1 || search_mode == -1);
}

ArrayResult match(Args args, const Registry& registry) {
  const CellValue& value = scalar_at(args, 0);
  if (value.is_error()) return fail(value.as_error());
  auto type = whole_arg(args, 2, registry, 1);
  if (!type) return fail(std::move(type.error()));
  if (!is_vector(args[1])) return fail(FormulaError::not_available());
  const int64_t t = std::clamp<int64_t>(*type, -1, 1);
  auto at = match_position(value, args[1].data, t, registry, vector_groups(args, 1, t == 0).get());
  if (!at) return fail(FormulaError::not_available());
  return ArrayValue::scalar(CellValue::number(double(*at + 1)));
}

// XMATCH and XLOOKUP's modes: match mode 0 exact, -1 exact or next smaller, 1 exact or next
// larger, 2 wildcard; search mode 1 from the first, -1 from the last, 2 binary ascending, -2
// binary descending.
Read<std::optional<size_t>> x_position(const CellValue& value, Vector v, int64_t match_mode,
                                       int64_t search_mode, const Registry& registry,
                                       const ValueGroups* groups) {
  if (value.is_error()) return fail(value.as_error());
  if (match_mode < -1 || match_mode > 2)
    return fail(FormulaError::value("match_mode must be 0, -1, 1 or 2"));
  if (search_mode != 1 && search_mode != -1 && search_mode != 2 && search_mode != -2)
    return fail(FormulaError::value("search_mode must be 1, -1, 2 or -2"));
  const Nearest nearest = match_mode == -1  ? Nearest::Smaller
                          : match_mode == 1 ? Nearest::Larger
                                            : Nearest::None;
  Needle needle(value, match_mode == 2, registry);
  if (search_mode == 2 || search_mode == -2)
    return binary_search(needle, v, nearest, search_mode == -2);
  // An exact match is the answer in every mode; without one, only a scan finds the nearest.
  if (auto at = probe(needle, groups, search_mode == -1); at && (*at || nearest == Nearest::None))
    return *at;
  return linear_search(needle, v, nearest, search_mode == -1);
}

ArrayResult xmatch(Args args, const Registry& registry) {
  auto match_mode = whole_arg(args, 2, registry, 0);
  if (!match_mode) return fail(std::move(match_mode.error()));
  auto search_mode = whole_arg(args, 3, registry, 1);
  if (!search_mode) return fail(std::move(search_mode.error()));
  if (!is_vector(args[1])) return fail(FormulaError::value());
  auto groups = vector_groups(args, 1, x_exact_capable(*match_mode, *search_mode));
  auto at = x_position(scalar_at(args, 0), args[1].data, *match_mode, *search_mode, registry,
                       groups.get());
  if (!at) return fail(std::move(at.error()));
  if (!*at) return fail(FormulaError::not_available());
  return ArrayValue::scalar(CellValue::number(double(**at + 1)));
}

ArrayResult xlookup(Args args, const Registry& registry) {
  const ArrayValue& lookup = args[1];
  const ArrayValue& results = args[2];
  auto match_mode = whole_arg(args, 4, registry, 0);
  if (!match_mode) return fail(std::move(match_mode.error()));
  auto search_mode = whole_arg(args, 5, registry, 1);
  if (!search_mode) return fail(std::move(search_mode.error()));
  // A column looks up rows of the results; a row looks up their columns.
  const bool by_rows = lookup.cols == 1;
  if (!is_vector(lookup) || (by_rows ? results.rows != lookup.rows : results.cols != lookup.cols))
    return fail(value_error("XLOOKUP", "lookup and return arrays must have matching lengths"));
  auto groups = vector_groups(args, 1, x_exact_capable(*match_mode, *search_mode));
  auto at = x_position(scalar_at(args, 0), lookup.data, *match_mode, *search_mode, registry,
                       groups.get());
  if (!at) return fail(std::move(at.error()));
  if (!*at) {
    if (args.size() > 3) return args[3];
    return fail(FormulaError::not_available());
  }
  return by_rows ? row_of(results, uint32_t(**at)) : col_of(results, uint32_t(**at));
}

// VLOOKUP (by rows) and HLOOKUP (by columns).
template <bool Vertical>
ArrayResult table_lookup(Args args, const Registry& registry) {
  const CellValue& value = scalar_at(args, 0);
  if (value.is_error()) return fail(value.as_error());
  const ArrayValue& table = args[1];
  auto index = whole_arg(args, 2, registry, 0);
  if (!index) return fail(std::move(index.error()));
  auto approximate = args.size() > 3 ? to_condition(scalar_at(args, 3)) : Read<bool>(true);
  if (!approximate) return fail(std::move(approximate.error()));
  const uint32_t across = Vertical ? table.cols : table.rows;
  if (*index < 1) return fail(FormulaError::value());
  if (*index > int64_t(across)) return fail(FormulaError::ref());
  // An exact search over a kept table probes the groups of its first column (row) without
  // copying it out.
  std::optional<size_t> at;
  std::optional<std::optional<size_t>> probed;
  if (!*approximate) {
    auto groups = Vertical ? groups_of(args, 1, kFirstColumnTag, 0, table.cols, table.rows)
                           : groups_of(args, 1, kFirstRowTag, 0, 1, table.cols);
    probed = probe(Needle(value, true, registry), groups.get(), false);
  }
  if (probed) {
    at = *probed;
  } else {
    const ArrayValue keys = Vertical ? col_of(table, 0) : row_of(table, 0);
    at = match_position(value, keys.data, *approximate ? 1 : 0, registry, nullptr);
  }
  if (!at) return fail(FormulaError::not_available());
  const uint32_t k = uint32_t(*index - 1), i = uint32_t(*at);
  return ArrayValue::scalar(Vertical ? table.at(i, k) : table.at(k, i));
}

ArrayResult index(Args args, const Registry& registry) {
  const ArrayValue& a = args[0];
  auto row = whole_arg(args, 1, registry, 0);
  if (!row) return fail(std::move(row.error()));
  auto col = whole_arg(args, 2, registry, 0);
  if (!col) return fail(std::move(col.error()));
  int64_t r = *row, c = *col;
  if (args.size() < 3 && a.rows == 1 && a.cols > 1) std::swap(r, c);  // INDEX({1,2,3}, 2)
  if (r < 0 || c < 0 || r > int64_t(a.rows) || c > int64_t(a.cols))
    return fail(FormulaError::ref());
  if (r == 0 && c == 0) return a;
  if (r == 0) return col_of(a, uint32_t(c - 1));
  if (c == 0) return row_of(a, uint32_t(r - 1));
  return ArrayValue::scalar(a.at(uint32_t(r - 1), uint32_t(c - 1)));
}

ArrayResult rows(Args args, const Registry&) {
  return ArrayValue::scalar(CellValue::number(args[0].rows));
}

ArrayResult columns(Args args, const Registry&) {
  return ArrayValue::scalar(CellValue::number(args[0].cols));
}

// ---- Reshaping --------------------------------------------------------------------------------

// The block of rows [r0, r1) and columns [c0, c1) of `a`.
ArrayValue block(const ArrayValue& a, uint32_t r0, uint32_t r1, uint32_t c0, uint32_t c1) {
  std::vector<CellValue> out;
  out.reserve(size_t(r1 - r0) * (c1 - c0));
  for (uint32_t r = r0; r < r1; ++r)
    for (uint32_t c = c0; c < c1; ++c) out.push_back(a.at(r, c));
  return ArrayValue(r1 - r0, c1 - c0, std::move(out));
}

// TAKE keeps, DROP removes, n rows from the start (n > 0) or the end (n < 0).
struct Span {
  uint32_t begin, end;
};

Span take_span(uint32_t size, int64_t n) {
  const uint32_t k = uint32_t(std::min<uint64_t>(size, uint64_t(n < 0 ? -n : n)));
  return n >= 0 ? Span{0, k} : Span{size - k, size};
}

Span drop_span(uint32_t size, int64_t n) {
  const uint32_t k = uint32_t(std::min<uint64_t>(size, uint64_t(n < 0 ? -n : n)));
  return n >= 0 ? Span{k, size} : Span{0, size - k};
}

template <Span (*Select)(uint32_t, int64_t), bool Take>
ArrayResult take_or_drop(Args args, const Registry& registry) {
  const ArrayValue& a = args[0];
  auto r = whole_arg(args, 1, registry, Take ? double(a.rows) : 0);
  if (!r) return fail(std::move(r.error()));
  auto c = whole_arg(args, 2, registry, Take ? double(a.cols) : 0);
  if (!c) return fail(std::move(c.error()));
  if (Take && (*r == 0 || *c == 0)) return fail(FormulaError::value());
  const Span rs = Select(a.rows, *r), cs = Select(a.cols, *c);
  if (rs.begin == rs.end || cs.begin == cs.end) return fail(FormulaError::value());
  return block(a, rs.begin, rs.end, cs.begin, cs.end);
}

// CHOOSEROWS and CHOOSECOLS: the listed rows (columns), from 1 or from -1 at the end.
template <bool Rows>
ArrayResult choose_lines(Args args, const Registry& registry) {
  const ArrayValue& a = args[0];
  const uint32_t count = Rows ? a.rows : a.cols;
  std::vector<uint32_t> picks;
  for (size_t i = 1; i < args.size(); ++i)
    for (const CellValue& v : args[i].data) {
      auto x = to_number(v, registry);
      if (!x) return fail(std::move(x.error()));
      const int64_t k = truncate_to_int(*x);
      if (k == 0 || k > int64_t(count) || -k > int64_t(count)) return fail(FormulaError::value());
      picks.push_back(uint32_t(k > 0 ? k - 1 : int64_t(count) + k));
    }
  const uint64_t across = Rows ? a.cols : a.rows;
  if (auto size = check_cells(picks.size(), across, Rows ? "CHOOSEROWS" : "CHOOSECOLS"); !size)
    return fail(size.error());
  std::vector<CellValue> out;
  out.reserve(picks.size() * across);
  if (Rows) {
    for (uint32_t p : picks)
      for (uint32_t c = 0; c < a.cols; ++c) out.push_back(a.at(p, c));
    return ArrayValue(uint32_t(picks.size()), a.cols, std::move(out));
  }
  for (uint32_t r = 0; r < a.rows; ++r)
    for (uint32_t p : picks) out.push_back(a.at(r, p));
  return ArrayValue(a.rows, uint32_t(picks.size()), std::move(out));
}

CellValue na_value() {
  return CellValue::error(FormulaError::not_available());
}

// VSTACK and HSTACK: the arrays one below (beside) the other, short ones padded with #N/A.
template <bool Vertical>
ArrayResult stack(Args args, const Registry&) {
  uint64_t along = 0, across = 0;
  for (const ArrayValue& a : args) {
    if (a.size() == 0) continue;
    along += Vertical ? a.rows : a.cols;
    across = std::max<uint64_t>(across, Vertical ? a.cols : a.rows);
  }
  const uint64_t rows = Vertical ? along : across, cols = Vertical ? across : along;
  if (auto size = check_cells(rows, cols, Vertical ? "VSTACK" : "HSTACK"); !size)
    return fail(size.error());
  std::vector<CellValue> out(rows * cols, na_value());
  uint64_t offset = 0;
  for (const ArrayValue& a : args) {
    if (a.size() == 0) continue;
    for (uint32_t r = 0; r < a.rows; ++r)
      for (uint32_t c = 0; c < a.cols; ++c)
        out[Vertical ? (offset + r) * cols + c : r * cols + offset + c] = a.at(r, c);
    offset += Vertical ? a.rows : a.cols;
  }
  return ArrayValue(uint32_t(rows), uint32_t(cols), std::move(out));
}

// TOCOL and TOROW: every element, by rows (or by columns), skipping blanks (ignore 1), errors
// (2) or both (3).
template <bool Column>
ArrayResult flatten_to(Args args, const Registry& registry) {
  const ArrayValue& a = args[0];
  auto ignore = whole_arg(args, 1, registry, 0);
  if (!ignore) return fail(std::move(ignore.error()));
  auto by_column = to_condition(scalar_at(args, 2));
  if (!by_column) return fail(std::move(by_column.error()));
  if (*ignore < 0 || *ignore > 3) return fail(FormulaError::value());
  std::vector<CellValue> out;
  out.reserve(a.data.size());
  const uint32_t outer = *by_column ? a.cols : a.rows, inner = *by_column ? a.rows : a.cols;
  for (uint32_t i = 0; i < outer; ++i)
    for (uint32_t j = 0; j < inner; ++j) {
      const CellValue& v = *by_column ? a.at(j, i) : a.at(i, j);
      if ((*ignore & 1) && v.is_empty()) continue;
      if ((*ignore & 2) && v.is_error()) continue;
      out.push_back(v);
    }
  if (out.empty()) return fail(FormulaError::value());
  const auto n = uint32_t(out.size());
  return Column ? ArrayValue(n, 1, std::move(out)) : ArrayValue(1, n, std::move(out));
}

// WRAPROWS and WRAPCOLS: a vector cut into rows (columns) of `count`, the last one padded.
template <bool Rows>
ArrayResult wrap(Args args, const Registry& registry) {
  const ArrayValue& v = args[0];
  if (!is_vector(v)) return fail(FormulaError::value());
  auto count = whole_arg(args, 1, registry, 0);
  if (!count) return fail(std::move(count.error()));
  if (*count < 1) return fail(num_error());
  const uint64_t width = uint64_t(*count), lines = (v.data.size() + width - 1) / width;
  if (auto size = check_cells(lines, width, Rows ? "WRAPROWS" : "WRAPCOLS"); !size)
    return fail(size.error());
  const CellValue pad = args.size() > 2 ? scalar_at(args, 2) : na_value();
  std::vector<CellValue> out(lines * width, pad);
  for (size_t k = 0; k < v.data.size(); ++k) {
    const size_t line = k / width, at = k % width;
    out[Rows ? line * width + at : at * lines + line] = v.data[k];
  }
  return Rows ? ArrayValue(uint32_t(lines), uint32_t(width), std::move(out))
              : ArrayValue(uint32_t(width), uint32_t(lines), std::move(out));
}

ArrayResult expand(Args args, const Registry& registry) {
  const ArrayValue& a = args[0];
  auto rows = whole_arg(args, 1, registry, a.rows);
  if (!rows) return fail(std::move(rows.error()));
  auto cols = whole_arg(args, 2, registry, a.cols);
  if (!cols) return fail(std::move(cols.error()));
  if (*rows < int64_t(a.rows) || *cols < int64_t(a.cols)) return fail(FormulaError::value());
  if (auto size = check_cells(uint64_t(*rows), uint64_t(*cols), "EXPAND"); !size)
    return fail(size.error());
  const CellValue pad = args.size() > 3 ? scalar_at(args, 3) : na_value();
  std::vector<CellValue> out(size_t(*rows * *cols), pad);
  for (uint32_t r = 0; r < a.rows; ++r)
    for (uint32_t c = 0; c < a.cols; ++c) out[size_t(r) * size_t(*cols) + c] = a.at(r, c);
  return ArrayValue(uint32_t(*rows), uint32_t(*cols), std::move(out));
}

// SORTBY(array, by1, order1, by2, order2, ...): the rows (or columns, when the keys are
// rows) sorted by the keys in turn with the order of SORT; equal keys keep their order.
ArrayResult sortby(Args args, const Registry& registry) {
  const ArrayValue& a = args[0];
  struct Key {
    const ArrayValue* values;
    bool descending;
  };
  std::vector<Key> keys;
  std::optional<bool> by_rows;
  for (size_t i = 1; i < args.size(); i += 2) {
    const ArrayValue& by = args[i];
    const bool rows_key = by.cols == 1 && by.rows == a.rows;
    const bool cols_key = by.rows == 1 && by.cols == a.cols;
    if (!rows_key && !cols_key) return fail(value_error("SORTBY", "by_array must match array"));
    // The first key decides (rows when it fits both ways); every later key must fit that way.
    const bool key_by_rows = by_rows ? *by_rows : rows_key;
    if (key_by_rows ? !rows_key : !cols_key)
      return fail(value_error("SORTBY", "by_arrays must all be rows or all columns"));
    by_rows = key_by_rows;
    auto order = whole_arg(args, i + 1, registry, 1);
    if (!order) return fail(std::move(order.error()));
    if (*order != 1 && *order != -1) return fail(value_error("SORTBY", "order must be 1 or -1"));
    keys.push_back({&by, *order == -1});
  }
  const uint32_t n = *by_rows ? a.rows : a.cols;
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
    for (const Key& k : keys) {
      auto c = sort_order(k.values->data[x], k.values->data[y], registry);
      if (c != 0) return k.descending ? c > 0 : c < 0;
    }
    return false;
  });
  std::vector<CellValue> out;
  out.reserve(a.data.size());
  for (uint32_t r = 0; r < a.rows; ++r)
    for (uint32_t c = 0; c < a.cols; ++c)
      out.push_back(*by_rows ? a.at(order[r], c) : a.at(r, order[c]));
  return ArrayValue(a.rows, a.cols, std::move(out));
}

// ---- Catalog ----------------------------------------------------------------------------------

constexpr BuiltinParam kArray[] = {{"array", "The array or range.", false}};
constexpr BuiltinParam kIndexParams[] = {
    {"array", "The array or range.", false},
    {"row", "Row number from 1; 0 for the whole column.", false},
    {"col", "Column number from 1; 0 for the whole row.", true}};
constexpr BuiltinParam kMatchParams[] = {
    {"value", "The value to find.", false},
    {"array", "A single row or column to search.", false},
    {"match_type",
     "1 (default): largest value not above, in ascending order; 0: exact; -1: "
     "smallest value not below, in descending order.",
     true}};
constexpr BuiltinParam kXmatchParams[] = {
    {"value", "The value to find.", false},
    {"array", "A single row or column to search.", false},
    {"match_mode", "0 exact (default), -1 or next smaller, 1 or next larger, 2 wildcards.", true},
    {"search_mode", "1 first to last (default), -1 last to first, 2 or -2 binary search.", true}};
constexpr BuiltinParam kXlookupParams[] = {
    {"value", "The value to find.", false},
    {"lookup_array", "A single row or column to search.", false},
    {"return_array", "The rows (or columns) to return from.", false},
    {"if_not_found", "Returned when nothing matches (default #N/A).", true},
    {"match_mode", "0 exact (default), -1 or next smaller, 1 or next larger, 2 wildcards.", true},
    {"search_mode", "1 first to last (default), -1 last to first, 2 or -2 binary search.", true}};
constexpr BuiltinParam kVlookupParams[] = {
    {"value", "The value to find in the first column.", false},
    {"table", "The table to search.", false},
    {"col", "The column to return, from 1.", false},
    {"approximate",
     "TRUE (default) for the largest value not above in a sorted first "
     "column; FALSE for an exact match.",
     true}};
constexpr BuiltinParam kHlookupParams[] = {
    {"value", "The value to find in the first row.", false},
    {"table", "The table to search.", false},
    {"row", "The row to return, from 1.", false},
    {"approximate",
     "TRUE (default) for the largest value not above in a sorted first row; "
     "FALSE for an exact match.",
     true}};
constexpr BuiltinParam kTakeParams[] = {
    {"array", "The array.", false},
    {"rows", "Rows to keep; negative counts from the end.", false},
    {"cols", "Columns to keep; negative counts from the end.", true}};
constexpr BuiltinParam kDropParams[] = {
    {"array", "The array.", false},
    {"rows", "Rows to remove; negative counts from the end.", false},
    {"cols", "Columns to remove; negative counts from the end.", true}};
constexpr BuiltinParam kChooseArray[] = {{"array", "The array.", false}};
constexpr BuiltinParam kRowNumbers{"row_num", "Row numbers; negative counts from the end.", false};
constexpr BuiltinParam kColNumbers{"col_num", "Column numbers; negative counts from the end.",
                                   false};
constexpr BuiltinParam kStackArrays{"array", "The arrays to stack.", false};
constexpr BuiltinParam kToParams[] = {
    {"array", "The array.", false},
    {"ignore", "0 keep all (default), 1 skip blanks, 2 skip errors, 3 skip both.", true},
    {"scan_by_column", "TRUE to read column by column (default FALSE).", true}};
constexpr BuiltinParam kWrapParams[] = {{"vector", "A single row or column.", false},
                                        {"wrap_count", "Values per line.", false},
                                        {"pad_with", "Fills the last line (default #N/A).", true}};
constexpr BuiltinParam kExpandParams[] = {{"array", "The array.", false},
                                          {"rows", "The new number of rows.", false},
                                          {"cols", "The new number of columns.", true},
                                          {"pad_with", "Fills new cells (default #N/A).", true}};
constexpr BuiltinParam kSortbyParams[] = {
    {"array", "The array to sort.", false},
    {"by_array", "A column (or row) of keys, one per row (column) of the array.", false},
    {"sort_order", "1 ascending (default) or -1 descending.", true}};
constexpr BuiltinParam kSortbyMore{"by_array, sort_order", "Further keys, used for ties.", true};

constexpr BuiltinExample kIndexEx[] = {{"=INDEX({1,2;3,4}, 2, 1)", "3"}};
constexpr BuiltinExample kMatchEx[] = {{"=MATCH(\"b*\", {\"a\",\"bc\"}, 0)", "2"}};
constexpr BuiltinExample kXmatchEx[] = {{"=XMATCH(25, {10,20,30}, -1)", "2"}};
constexpr BuiltinExample kXlookupEx[] = {{"=XLOOKUP(2, {1;2}, {\"a\";\"b\"})", "\"b\""}};
constexpr BuiltinExample kVlookupEx[] = {{"=VLOOKUP(2, {1,\"a\";2,\"b\"}, 2, FALSE)", "\"b\""}};
constexpr BuiltinExample kHlookupEx[] = {{"=HLOOKUP(2, {1,2;\"a\",\"b\"}, 2, FALSE)", "\"b\""}};
constexpr BuiltinExample kRowsEx[] = {{"=ROWS({1;2;3})", "3"}};
constexpr BuiltinExample kColumnsEx[] = {{"=COLUMNS({1,2,3})", "3"}};
constexpr BuiltinExample kTakeEx[] = {{"=TAKE({1;2;3}, -2)", "{2; 3}"}};
constexpr BuiltinExample kDropEx[] = {{"=DROP({1;2;3}, 1)", "{2; 3}"}};
constexpr BuiltinExample kChooseRowsEx[] = {{"=CHOOSEROWS({1;2;3}, 3, 1)", "{3; 1}"}};
constexpr BuiltinExample kChooseColsEx[] = {{"=CHOOSECOLS({1,2,3}, -1)", "3"}};
constexpr BuiltinExample kVstackEx[] = {{"=VSTACK({1,2}, {3})", "{1, 2; 3, #N/A}"}};
constexpr BuiltinExample kHstackEx[] = {{"=HSTACK({1;2}, {3;4})", "{1, 3; 2, 4}"}};
constexpr BuiltinExample kTocolEx[] = {{"=TOCOL({1,2;3,4})", "{1; 2; 3; 4}"}};
constexpr BuiltinExample kTorowEx[] = {{"=TOROW({1,2;3,4}, 0, TRUE)", "{1, 3, 2, 4}"}};
constexpr BuiltinExample kWraprowsEx[] = {{"=WRAPROWS({1,2,3}, 2, 0)", "{1, 2; 3, 0}"}};
constexpr BuiltinExample kWrapcolsEx[] = {{"=WRAPCOLS({1,2,3}, 2, 0)", "{1, 3; 2, 0}"}};
constexpr BuiltinExample kExpandEx[] = {{"=EXPAND({1}, 2, 2, 0)", "{1, 0; 0, 0}"}};
constexpr BuiltinExample kSortbyEx[] = {{"=SORTBY({\"a\";\"b\"}, {2;1})", "{\"b\"; \"a\"}"}};

constexpr std::string_view kLookup = "Lookup";

// clang-format off
constexpr PackEntry kLookupTable[] = {
    {"INDEX", kLookup, kIndexParams, nullptr,
     "The value at a row and column of an array, or a whole row or column.", kIndexEx, index, kReadsInPlace},
    {"MATCH", kLookup, kMatchParams, nullptr, "The position of a value in a row or column.",
     kMatchEx, match, kReadsInPlace},
    {"XMATCH", kLookup, kXmatchParams, nullptr,
     "The position of a value in a row or column, with match and search modes.", kXmatchEx,
     xmatch, kReadsInPlace},
    {"XLOOKUP", kLookup, kXlookupParams, nullptr,
     "Finds a value and returns the matching row or column of another array.", kXlookupEx,
     xlookup, kReadsInPlace},
    {"VLOOKUP", kLookup, kVlookupParams, nullptr,
     "Finds a value in the first column of a table and returns a cell of its row.",
     kVlookupEx, table_lookup<true>, kReadsInPlace},
    {"HLOOKUP", kLookup, kHlookupParams, nullptr,
     "Finds a value in the first row of a table and returns a cell of its column.",
     kHlookupEx, table_lookup<false>, kReadsInPlace},
    {"ROWS", kLookup, kArray, nullptr, "The number of rows of an array.", kRowsEx, rows},
    {"COLUMNS", kLookup, kArray, nullptr, "The number of columns of an array.", kColumnsEx,
     columns},
    {"TAKE", "Array", kTakeParams, nullptr, "The first or last rows and columns of an array.",
     kTakeEx, take_or_drop<take_span, true>},
    {"DROP", "Array", kDropParams, nullptr, "An array without its first or last rows and columns.",
     kDropEx, take_or_drop<drop_span, false>},
    {"CHOOSEROWS", "Array", kChooseArray, &kRowNumbers, "The listed rows of an array.",
     kChooseRowsEx, choose_lines<true>},
    {"CHOOSECOLS", "Array", kChooseArray, &kColNumbers, "The listed columns of an array.",
     kChooseColsEx, choose_lines<false>},
    {"VSTACK", "Array", {}, &kStackArrays,
     "Stacks arrays vertically, padding short rows with #N/A.", kVstackEx, stack<true>},
    {"HSTACK", "Array", {}, &kStackArrays,
     "Stacks arrays side by side, padding short columns with #N/A.", kHstackEx, stack<false>},
    {"TOCOL", "Array", kToParams, nullptr, "The values of an array as one column.", kTocolEx,
     flatten_to<true>},
    {"TOROW", "Array", kToParams, nullptr, "The values of an array as one row.", kTorowEx,
     flatten_to<false>},
    {"WRAPROWS", "Array", kWrapParams, nullptr, "Cuts a row or column into rows.", kWraprowsEx,
     wrap<true>},
    {"WRAPCOLS", "Array", kWrapParams, nullptr, "Cuts a row or column into columns.",
     kWrapcolsEx, wrap<false>},
    {"EXPAND", "Array", kExpandParams, nullptr, "Pads an array to a larger size.", kExpandEx,
     expand},
    {"SORTBY", "Array", kSortbyParams, &kSortbyMore,
     "Sorts an array by the values of other arrays.", kSortbyEx, sortby},
};
// clang-format on

}  // namespace

std::span<const PackEntry> lookup_functions() {
  return kLookupTable;
}

}  // namespace tabrix::standard
