// Text: LEFT, RIGHT, MID, TRIM, SUBSTITUTE, REPLACE, FIND, SEARCH, TEXTJOIN, TEXTBEFORE,
// TEXTAFTER, TEXTSPLIT, REPT, EXACT, VALUE, PROPER, CHAR, CODE, UNICHAR, UNICODE, CLEAN.
//
// Positions and lengths count characters as a user sees them: code points, not bytes. Numbers
// read as text take the engine's number text (LEFT(1234.5, 3) is "123"). CHAR and CODE use
// Unicode code points (CHAR(233) is "é"), not a legacy code page. Texts built here hold at most
// 33554432 bytes (Size error beyond).
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/unicode.h"
#include "standard/args.h"
#include "standard/functions.h"
#include "standard/text_match.h"

namespace tabrix::standard {
namespace {

using Values = std::span<const CellValue>;

// An index past the supplied values reads as the empty text. An error value is passed on as the
// failure rather than converted.
Read<std::string> text_at(Values a, size_t i, const Registry& registry) {
  if (i >= a.size()) return std::string();
  if (a[i].is_error()) return fail(a[i].as_error());
  return to_text(a[i], registry);
}

// A count or position argument: a whole number (fraction dropped), `fallback` when absent.
Read<int64_t> count_at(Values a, size_t i, const Registry& registry, double fallback) {
  auto x = number_at(a, i, registry, fallback);
  if (!x) return fail(std::move(x.error()));
  return truncate_to_int(*x);
}

// Used by the functions whose result can grow beyond their input (SUBSTITUTE, REPLACE). The others
// return CellValue::string directly.
ValueResult text_result(std::string s) {
  if (s.size() > kMaxTextBytes) return fail(text_size_error());
  return CellValue::string(std::move(s));
}

// The code points [from, from + n) of `s`, clamped to its length.
std::string code_points(std::string_view s, size_t from, size_t n) {
  const size_t begin = byte_offset_of(s, from);
  // When from + n would overflow size_t, as with a huge count, the end is the text's end and the
  // sum is never formed. For example, LEFT("abc", 5) has from 0 and n 5, which clamps to the whole
  // text.
  const size_t end = n > SIZE_MAX - from ? s.size() : byte_offset_of(s, from + n);
  return std::string(s.substr(begin, end - begin));
}

// Reading the common arguments: `t` the text, `n` a count; each aborts with its failure.
#define TEXT(var, i)                                   \
  auto var##_ = text_at(a, i, registry);               \
  if (!var##_) return fail(std::move(var##_.error())); \
  const std::string& var = *var##_
// Both macros declare `var_` and `var` in the caller's scope and assume parameters named `a` and
// `registry`. The order of the reads decides whose error wins: in MID, a failing text is reported
// before a failing start.
#define COUNT(var, i, fallback)                        \
  auto var##_ = count_at(a, i, registry, fallback);    \
  if (!var##_) return fail(std::move(var##_.error())); \
  const int64_t var = *var##_

ValueResult left(Values a, const Registry& registry) {
  TEXT(t, 0);
  COUNT(n, 1, 1);
  if (n < 0) return fail(FormulaError::value());
  // n is known to be non-negative here, so the cast is exact. LEFT("héllo", 2) is "hé" even though
  // "é" takes two bytes.
  return CellValue::string(code_points(t, 0, size_t(n)));
}

ValueResult right(Values a, const Registry& registry) {
  TEXT(t, 0);
  COUNT(n, 1, 1);
  if (n < 0) return fail(FormulaError::value());
  const size_t len = code_point_count(t);
  // Clamping the count to the length keeps len - k from wrapping. RIGHT("hello", 9) gives k 5 and
  // starts at 0, so it returns the whole text.
  const size_t k = std::min<uint64_t>(len, uint64_t(n));
  return CellValue::string(code_points(t, len - k, k));
}

ValueResult mid(Values a, const Registry& registry) {
  TEXT(t, 0);
  COUNT(start, 1, 1);
  COUNT(n, 2, 0);
  // start counts from 1. A start past the end gives the empty text through the clamping in
  // code_points. MID("hello", 2, 3) takes from 1, n 3, which is "ell".
  if (start < 1 || n < 0) return fail(FormulaError::value());
  return CellValue::string(code_points(t, size_t(start - 1), size_t(n)));
}

// Spaces removed from both ends and runs of spaces inside cut to one.
ValueResult trim(Values a, const Registry& registry) {
  TEXT(t, 0);
  std::string out;
  out.reserve(t.size());
  for (char c : t) {
    // A space is dropped when nothing has been kept yet (a leading space) or the last kept byte is
    // already a space (a run). Only byte 0x20 counts, not tabs. Working byte-wise cannot split a
    // UTF-8 character, since 0x20 never occurs inside one.
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  // At most one trailing space can remain here, since inner runs were already cut to one.
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return CellValue::string(std::move(out));
}

ValueResult substitute(Values a, const Registry& registry) {
  TEXT(t, 0);
  TEXT(old_text, 1);
  TEXT(new_text, 2);
  COUNT(instance, 3, 0);
  // instance is checked only when it is given. When absent it falls back to 0, meaning every
  // occurrence. A given 0 or a negative is #VALUE!.
  if (a.size() > 3 && instance < 1) return fail(FormulaError::value());
  // An empty old_text would be found at `from` again and again without moving, so the text is
  // returned as is.
  if (old_text.empty()) return CellValue::string(t);
  std::string out;
  int64_t seen = 0;
  size_t from = 0;
  // Matching is byte-wise, case-sensitive and not overlapping, since each search resumes after the
  // previous match. SUBSTITUTE("aaa", "aa", "b") finds "aa" at 0 and nothing from 2, giving "ba".
  for (size_t at; (at = t.find(old_text, from)) != std::string::npos; from = at + old_text.size()) {
    ++seen;
    out.append(t, from, at - from);
    // seen counts every occurrence, replaced or not. With instance 2 on "a-b-c", the first "-" is
    // kept and the second is replaced, giving "a-b+c".
    if (instance == 0 || seen == instance) {
      out += new_text;
      // Checked inside the loop so that many replacements stop the output early, before the final
      // check in text_result.
      if (out.size() > kMaxTextBytes) return fail(text_size_error());
    } else {
      out += old_text;
    }
  }
  out.append(t, from);
  return text_result(std::move(out));
}

ValueResult replace(Values a, const Registry& registry) {
  TEXT(t, 0);
  COUNT(start, 1, 1);
  COUNT(n, 2, 0);
  TEXT(new_text, 3);
  if (start < 1 || n < 0) return fail(FormulaError::value());
  // Converts the 1-based code point position to a byte offset. A start past the end puts new_text
  // after the whole text. REPLACE("abcdef", 2, 3, "X") has begin byte 1 and end byte 4, giving "a"
  // + "X" + "ef".
  const size_t begin = byte_offset_of(t, size_t(start - 1));
  // Both are below 2^63, so their sum fits; a count beyond the text ends at its end.
  const size_t end = byte_offset_of(t, size_t(uint64_t(start - 1) + uint64_t(n)));
  return text_result(t.substr(0, begin) + new_text + t.substr(end));
}

// FIND (case-sensitive, no wildcards) and SEARCH (ignoring case, with wildcards): the
// position of the first match at or after `start`, from 1.
template <bool Search>
ValueResult find(Values a, const Registry& registry) {
  TEXT(needle, 0);
  TEXT(hay, 1);
  COUNT(start, 2, 1);
  const size_t len = code_point_count(hay);
  // start may be one past the last character (len + 1), where only an empty needle can match. For
  // a 3-character text, 4 is accepted and 5 is #VALUE!.
  if (start < 1 || uint64_t(start) > len + 1) return fail(FormulaError::value());
  const size_t from = size_t(start - 1);
  // An empty needle matches at once, so FIND("", "abc", 4) is 4.
  if (needle.empty()) return CellValue::number(double(start));
  if (!Search) {
    // Searches bytes from the byte offset of `from`, then turns the match back into a position by
    // counting the code points before it. For "l" in "héllo", byte 3 is preceded by "hé", which is
    // 2 code points, giving 3.
    const size_t at = hay.find(needle, byte_offset_of(hay, from));
    if (at == std::string::npos) return fail(FormulaError::value());
    return CellValue::number(double(code_point_count(std::string_view(hay).substr(0, at)) + 1));
  }
  // Each position of the folded text at or after `from` is tried in turn, and the first where the
  // pattern matches a prefix gives p + 1. When `from` equals the folded length, the loop does not
  // run and the result is #VALUE!.
  const TextPattern pattern(needle, true);
  const std::u32string folded = fold_text(hay);
  for (size_t p = from; p < folded.size(); ++p)
    if (pattern.matches_prefix(std::u32string_view(folded).substr(p)))
      return CellValue::number(double(p + 1));
  return fail(FormulaError::value());
}

ValueResult rept(Values a, const Registry& registry) {
  TEXT(t, 0);
  COUNT(n, 1, 0);
  if (n < 0) return fail(FormulaError::value());
  // Returning early for the empty text also keeps the division in the size check below from being
  // by zero.
  if (t.empty()) return CellValue::string("");
  // Comparing n with the limit divided by the size avoids forming n * size, which could wrap.
  // REPT("ab", 3) passes because 3 is at most half the limit, and then reserves 6 bytes.
  if (uint64_t(n) > kMaxTextBytes / t.size()) return fail(text_size_error());
  std::string out;
  out.reserve(t.size() * size_t(n));
  for (int64_t i = 0; i < n; ++i) out += t;
  return CellValue::string(std::move(out));
}

ValueResult exact(Values a, const Registry& registry) {
  TEXT(x, 0);
  TEXT(y, 1);
  // Compares the texts byte for byte, so "a" and "A" differ.
  return CellValue::boolean(x == y);
}

// VALUE: a number as itself; a text, trimmed of spaces and with an optional trailing "%",
// read with the engine's number grammar. Booleans and other texts are #VALUE!.
ValueResult value(Values a, const Registry&) {
  const CellValue& v = a[0];
  if (v.is_number()) return v;
  // An empty cell reads as 0. Booleans reach the is_string check and give #VALUE!.
  if (v.is_empty()) return CellValue::number(0);
  if (v.is_error()) return fail(v.as_error());
  if (!v.is_string()) return fail(FormulaError::value());
  std::string_view s = v.as_string();
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  double scale = 1;
  // Only one "%" is removed, after the spaces at both ends: " 12.5% " becomes "12.5", scaled to
  // 0.125.
  if (s.ends_with('%')) {
    s.remove_suffix(1);
    scale = 0.01;
  }
  auto x = parse_number(s);
  // Non-finite readings are refused here, so VALUE never returns an infinity or a NaN.
  if (!x || !std::isfinite(*x)) return fail(FormulaError::value());
  return CellValue::number(*x * scale);
}

// The first letter of every run of letters in title case, the other letters in lower case.
ValueResult proper(Values a, const Registry& registry) {
  TEXT(t, 0);
  std::string out;
  out.reserve(t.size());
  bool in_word = false;
  // decode_utf8 advances i past one code point per step. in_word remembers whether the previous
  // character was a letter, so the first letter after any non-letter is title-cased. In "hello
  // wORLD", "w" follows a space and becomes "W", and "ORLD" becomes lower case.
  for (size_t i = 0; i < t.size();) {
    const char32_t c = decode_utf8(t, i);
    const bool letter = is_alphabetic(c);
    append_utf8(out,
                letter ? char32_t(in_word ? u_tolower(UChar32(c)) : u_totitle(UChar32(c))) : c);
    in_word = letter;
  }
  return CellValue::string(std::move(out));
}

ValueResult char_from(char32_t lo, char32_t hi, Values a, const Registry& registry) {
  auto x = number_at(a, 0, registry);
  if (!x) return fail(std::move(x.error()));
  const int64_t n = truncate_to_int(*x);
  // The bounds are inclusive and are checked after dropping the fraction. Zero and negatives fall
  // below lo. Surrogate code points 0xD800 to 0xDFFF are refused, as they are not characters that
  // UTF-8 can encode.
  if (n < int64_t(lo) || n > int64_t(hi) || (n >= 0xD800 && n <= 0xDFFF))
    return fail(FormulaError::value());
  std::string out;
  append_utf8(out, char32_t(n));
  return CellValue::string(std::move(out));
}

ValueResult char_(Values a, const Registry& registry) {
  // CHAR and UNICHAR differ only in their upper bound.
  return char_from(1, 255, a, registry);
}

ValueResult unichar(Values a, const Registry& registry) {
  return char_from(1, 0x10FFFF, a, registry);
}

// CODE and UNICODE: the code point of the first character.
ValueResult code(Values a, const Registry& registry) {
  TEXT(t, 0);
  // An empty text has no first character.
  if (t.empty()) return fail(FormulaError::value());
  size_t i = 0;
  // Shared by CODE and UNICODE, so both give the same code point: for "€" that is 8364.
  return CellValue::number(double(decode_utf8(t, i)));
}

ValueResult clean(Values a, const Registry& registry) {
  TEXT(t, 0);
  std::string out;
  out.reserve(t.size());
  for (char c : t)
    if (static_cast<unsigned char>(c) >= 32) out += c;
  return CellValue::string(std::move(out));
}

#undef TEXT
#undef COUNT

// ---- Functions over whole arguments -----------------------------------------------------------

// TEXTJOIN(delimiter, ignore_empty, text...): the delimiters (an array is used in turn) between
// the texts of every element.
ArrayResult textjoin(Args args, const Registry& registry) {
  std::vector<std::string> delimiters;
  // Every element of the first argument is a delimiter, taken in the order of the array's data. An
  // error among them fails the whole call.
  for (const CellValue& d : args[0].data) {
    if (d.is_error()) return fail(d.as_error());
    delimiters.push_back(to_text(d, registry));
  }
  // An empty delimiter array acts as a single empty delimiter, which also keeps the modulo below
  // from dividing by zero.
  if (delimiters.empty()) delimiters.emplace_back();
  auto ignore_empty = to_condition(scalar_at(args, 1));
  if (!ignore_empty) return fail(std::move(ignore_empty.error()));
  std::string out;
  size_t joined = 0;
  for (const ArrayValue& a : args.subspan(2))
    for (const CellValue& v : a.data) {
      if (v.is_error()) return fail(v.as_error());
      std::string t = to_text(v, registry);
      if (*ignore_empty && t.empty()) continue;
      // joined counts the texts appended. The first gets no delimiter, and the k-th (k from 2) is
      // preceded by delimiter (k - 2) mod count. Joining a, b, c, d with {"-", "+"} gives
      // "a-b+c-d". Skipped empty texts use no delimiter; kept empty ones do, leaving two
      // delimiters side by side.
      if (joined++) out += delimiters[(joined - 2) % delimiters.size()];
      out += t;
      // Checked after each piece, so an oversized join stops as soon as it passes the limit.
      if (out.size() > kMaxTextBytes) return fail(text_size_error());
    }
  return ArrayValue::scalar(CellValue::string(std::move(out)));
}

// The delimiters of TEXTBEFORE, TEXTAFTER and TEXTSPLIT: every element of an argument, as
// code points (folded when matching ignores case).
Read<std::vector<std::u32string>> delimiters_of(const ArrayValue& a, bool fold,
                                                const Registry& registry) {
  std::vector<std::u32string> out;
  for (const CellValue& v : a.data) {
    if (v.is_error()) return fail(v.as_error());
    const std::string t = to_text(v, registry);
    std::u32string cps;
    if (fold) {
      // Folding the delimiters the same way as the searched text (see chars_of) lets both be
      // compared in one form.
      cps = fold_text(t);
    } else {
      for (size_t i = 0; i < t.size();) cps.push_back(decode_utf8(t, i));
    }
    out.push_back(std::move(cps));
  }
  return out;
}

// A text as code points, and the form the delimiters are searched in.
struct Chars {
  std::u32string original, searched;
};

Chars chars_of(std::string_view t, bool fold) {
  Chars c;
  for (size_t i = 0; i < t.size();) c.original.push_back(decode_utf8(t, i));
  // Callers find positions in `searched` and cut pieces from `original` at the same indexes, so
  // the two must line up code point for code point.
  c.searched = fold ? fold_text(t) : c.original;
  return c;
}

std::string utf8_of(std::u32string_view cps) {
  std::string out;
  for (char32_t c : cps) append_utf8(out, c);
  return out;
}

// Every occurrence of any delimiter, left to right, not overlapping: [begin, end) in code
// points. An empty delimiter matches nowhere unless it is the only one, when it matches at 0.
std::vector<std::pair<size_t, size_t>> occurrences(const std::u32string& s,
                                                   const std::vector<std::u32string>& delims) {
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t i = 0; i < s.size();) {
    size_t best = 0;
    for (const auto& d : delims)
      if (!d.empty() && d.size() > best && s.compare(i, d.size(), d) == 0) best = d.size();
    if (best) {
      out.push_back({i, i + best});
      i += best;
    } else {
      ++i;
    }
  }
  return out;
}

// TEXTBEFORE and TEXTAFTER(text, delimiter, [instance], [match_mode], [match_end],
// [if_not_found]).
template <bool Before>
ArrayResult text_around(Args args, const Registry& registry) {
  auto t = text_arg(args, 0, registry);
  if (!t) return fail(std::move(t.error()));
  auto instance = number_arg(args, 2, registry, 1);
  if (!instance) return fail(std::move(instance.error()));
  auto mode = number_arg(args, 3, registry, 0);
  if (!mode) return fail(std::move(mode.error()));
  auto match_end = to_condition(scalar_at(args, 4));
  if (!match_end) return fail(std::move(match_end.error()));
  auto delims = delimiters_of(args[1], *mode != 0, registry);
  if (!delims) return fail(std::move(delims.error()));
  const Chars chars = chars_of(*t, *mode != 0);
  const int64_t n = truncate_to_int(*instance);
  // An instance of 0 is #VALUE!, as is one whose size exceeds the number of characters plus one,
  // whatever the delimiters.
  if (n == 0 || uint64_t(n < 0 ? -n : n) > chars.original.size() + 1)
    return fail(FormulaError::value());
  auto found = occurrences(chars.searched, *delims);
  bool only_empty = std::all_of(delims->begin(), delims->end(), [](auto& d) { return d.empty(); });
  // With only empty delimiters there is a single zero-width match: at the start for a positive
  // instance, at the end for a negative one. TEXTAFTER("abc", "") is "abc" and TEXTAFTER("abc",
  // "", -1) is "".
  if (only_empty) found = {{n > 0 ? 0 : chars.original.size(), n > 0 ? 0 : chars.original.size()}};
  if (*match_end) {  // the end (or start) of the text acts as one more delimiter
    const size_t edge = n > 0 ? chars.original.size() : 0;
    // A positive instance gets the edge appended and a negative one gets it prepended. This keeps
    // `found` in left-to-right order, so counting from either end stays correct.
    if (n > 0)
      found.push_back({edge, edge});
    else
      found.insert(found.begin(), {edge, edge});
  }
  const uint64_t k = uint64_t(n < 0 ? -n : n);
  if (k > found.size()) {
    // The if_not_found argument is returned whole, as given, not converted to text.
    if (args.size() > 5) return args[5];
    return fail(FormulaError::not_available());
  }
  // A positive k counts matches from the left and a negative one from the right.
  // TEXTBEFORE("a.b.c", ".", -1) has found = {[1,2), [3,4)}, takes [3,4) and returns "a.b".
  const auto [begin, end] = n > 0 ? found[k - 1] : found[found.size() - k];
  const std::u32string_view all(chars.original);
  return ArrayValue::scalar(
      CellValue::string(utf8_of(Before ? all.substr(0, begin) : all.substr(end))));
}

// Splits [begin, end) of `s` at the delimiters; empty pieces are dropped when asked.
std::vector<std::pair<size_t, size_t>> split(const std::u32string& s, size_t begin, size_t end,
                                             const std::vector<std::u32string>& delims,
                                             bool ignore_empty) {
  std::vector<std::pair<size_t, size_t>> pieces;
  size_t from = begin;
  // Searching the text cut at `end` keeps any match from running past the piece. The scan starts
  // at 0, so matches line up as in a scan of the whole text, and those before `begin` are skipped.
  for (auto [b, e] : occurrences(s.substr(0, end), delims)) {
    if (b < begin) continue;
    // With ignore_empty, a delimiter directly after the previous one (or at `begin`) adds no
    // piece. For "a,,b" split at "," this gives "a" and "b" instead of "a", "" and "b".
    if (!(ignore_empty && b == from)) pieces.push_back({from, b});
    from = e;
  }
  // The last piece runs from the last delimiter to `end`. With no delimiter found, the whole range
  // is one piece, even when it is empty, unless empty pieces are dropped.
  if (!(ignore_empty && from == end)) pieces.push_back({from, end});
  return pieces;
}

// TEXTSPLIT(text, col_delimiter, [row_delimiter], [ignore_empty], [match_mode], [pad_with]).
ArrayResult textsplit(Args args, const Registry& registry) {
  auto t = text_arg(args, 0, registry);
  if (!t) return fail(std::move(t.error()));
  auto ignore_empty = to_condition(scalar_at(args, 3));
  if (!ignore_empty) return fail(std::move(ignore_empty.error()));
  auto mode = number_arg(args, 4, registry, 0);
  if (!mode) return fail(std::move(mode.error()));
  auto col_delims = delimiters_of(args[1], *mode != 0, registry);
  if (!col_delims) return fail(std::move(col_delims.error()));
  std::vector<std::u32string> row_delims;
  // Without row delimiters, row_delims stays empty and the whole text forms a single row.
  if (args.size() > 2) {
    auto r = delimiters_of(args[2], *mode != 0, registry);
    if (!r) return fail(std::move(r.error()));
    row_delims = std::move(*r);
  }
  const Chars chars = chars_of(*t, *mode != 0);
  std::vector<std::vector<std::pair<size_t, size_t>>> grid;
  size_t width = 0;
  for (auto [b, e] : split(chars.searched, 0, chars.searched.size(), row_delims, *ignore_empty)) {
    grid.push_back(split(chars.searched, b, e, *col_delims, *ignore_empty));
    width = std::max(width, grid.back().size());
    // The grid size is checked as each row is added, before any output cells are built.
    if (auto size = check_cells(grid.size(), width, "TEXTSPLIT"); !size) return fail(size.error());
  }
  // No rows, or rows with no pieces at all, is #VALUE!, as for an empty text with ignore_empty
  // TRUE.
  if (grid.empty() || width == 0) return fail(FormulaError::value());
  // Shorter rows are filled up to the widest one. For "a,b;c" with "," and ";", the rows hold 2
  // and 1 pieces, width is 2, and the second row ends in the pad, #N/A by default.
  const CellValue pad =
      args.size() > 5 ? scalar_at(args, 5) : CellValue::error(FormulaError::not_available());
  std::vector<CellValue> out;
  out.reserve(grid.size() * width);
  const std::u32string_view all(chars.original);
  for (const auto& row : grid)
    for (size_t c = 0; c < width; ++c)
      out.push_back(c < row.size() ? CellValue::string(utf8_of(
                                         all.substr(row[c].first, row[c].second - row[c].first)))
                                   : pad);
  // The cells are laid out row by row, with grid.size() rows of `width` columns.
  return ArrayValue(uint32_t(grid.size()), uint32_t(width), std::move(out));
}

// ---- Catalog ----------------------------------------------------------------------------------

constexpr BuiltinParam kText[] = {{"text", "The text.", false}};
// Shared by LEFT and RIGHT, whose count is optional with a default of 1.
constexpr BuiltinParam kLeftParams[] = {{"text", "The text.", false},
                                        {"count", "Characters to take (default 1).", true}};
constexpr BuiltinParam kMidParams[] = {{"text", "The text.", false},
                                       {"start", "Position of the first character, from 1.", false},
                                       {"count", "Characters to take.", false}};
constexpr BuiltinParam kSubstituteParams[] = {
    {"text", "The text.", false},
    {"old_text", "The text to replace (case-sensitive).", false},
    {"new_text", "The replacement.", false},
    {"instance", "Which occurrence to replace (default: all).", true}};
constexpr BuiltinParam kReplaceParams[] = {
    {"text", "The text.", false},
    {"start", "Position of the first character to replace, from 1.", false},
    {"count", "Characters to replace.", false},
    {"new_text", "The replacement.", false}};
constexpr BuiltinParam kFindParams[] = {
    {"find", "The text to find.", false},
    {"within", "The text to search.", false},
    {"start", "Position to start at, from 1 (default 1).", true}};
constexpr BuiltinParam kTextJoinParams[] = {
    {"delimiter", "Placed between the texts; an array is used in turn.", false},
    {"ignore_empty", "TRUE to skip empty texts.", false}};
// TEXTJOIN is the only entry in this table with a non-null pointer in this position, next to its
// two fixed parameters.
constexpr BuiltinParam kTextJoinValue{"text", "A value, cell or range to join.", false};
constexpr BuiltinParam kAroundParams[] = {
    {"text", "The text.", false},
    {"delimiter", "The delimiter; an array gives several.", false},
    {"instance", "Which occurrence, negative from the end (default 1).", true},
    {"match_mode", "0 case-sensitive (default), 1 ignoring case.", true},
    {"match_end", "TRUE to treat the end of the text as a delimiter.", true},
    {"if_not_found", "Returned when there is no such occurrence (default #N/A).", true}};
constexpr BuiltinParam kSplitParams[] = {
    {"text", "The text.", false},
    {"col_delimiter", "Splits columns; an array gives several.", false},
    {"row_delimiter", "Splits rows; an array gives several.", true},
    {"ignore_empty", "TRUE to drop empty pieces (default FALSE).", true},
    {"match_mode", "0 case-sensitive (default), 1 ignoring case.", true},
    {"pad_with", "Fills short rows (default #N/A).", true}};
constexpr BuiltinParam kReptParams[] = {{"text", "The text.", false},
                                        {"count", "How many times.", false}};
constexpr BuiltinParam kExactParams[] = {{"text1", "The first text.", false},
                                         {"text2", "The second text.", false}};
constexpr BuiltinParam kNumberParam[] = {{"number", "The code point.", false}};

// Each example pairs a formula with its expected result text. This one shows counts in code
// points: "é" is one character.
constexpr BuiltinExample kLeftEx[] = {{"=LEFT(\"héllo\", 2)", "\"hé\""}};
constexpr BuiltinExample kRightEx[] = {{"=RIGHT(\"hello\", 3)", "\"llo\""}};
constexpr BuiltinExample kMidEx[] = {{"=MID(\"hello\", 2, 3)", "\"ell\""}};
constexpr BuiltinExample kTrimEx[] = {{"=TRIM(\"  a   b \")", "\"a b\""}};
constexpr BuiltinExample kSubstituteEx[] = {
    {"=SUBSTITUTE(\"a-b-c\", \"-\", \"+\", 2)", "\"a-b+c\""}};
constexpr BuiltinExample kReplaceEx[] = {{"=REPLACE(\"abcdef\", 2, 3, \"X\")", "\"aXef\""}};
constexpr BuiltinExample kFindEx[] = {{"=FIND(\"l\", \"hello\")", "3"}};
constexpr BuiltinExample kSearchEx[] = {{"=SEARCH(\"L?O\", \"hello\")", "3"}};
constexpr BuiltinExample kTextJoinEx[] = {
    {"=TEXTJOIN(\", \", TRUE, \"a\", \"\", \"b\")", "\"a, b\""}};
constexpr BuiltinExample kTextBeforeEx[] = {{"=TEXTBEFORE(\"a.b.c\", \".\", -1)", "\"a.b\""}};
constexpr BuiltinExample kTextAfterEx[] = {{"=TEXTAFTER(\"a.b.c\", \".\")", "\"b.c\""}};
constexpr BuiltinExample kTextSplitEx[] = {
    {"=TEXTSPLIT(\"a,b;c\", \",\", \";\")", "{\"a\", \"b\"; \"c\", #N/A}"}};
constexpr BuiltinExample kReptEx[] = {{"=REPT(\"ab\", 3)", "\"ababab\""}};
constexpr BuiltinExample kExactEx[] = {{"=EXACT(\"a\", \"A\")", "FALSE"}};
constexpr BuiltinExample kValueEx[] = {{"=VALUE(\" 12.5% \")", "0.125"}};
constexpr BuiltinExample kProperEx[] = {{"=PROPER(\"hello wORLD\")", "\"Hello World\""}};
constexpr BuiltinExample kCharEx[] = {{"=CHAR(65)", "\"A\""}};
constexpr BuiltinExample kCodeEx[] = {{"=CODE(\"A\")", "65"}};
constexpr BuiltinExample kUnicharEx[] = {{"=UNICHAR(8364)", "\"€\""}};
constexpr BuiltinExample kUnicodeEx[] = {{"=UNICODE(\"€\")", "8364"}};
constexpr BuiltinExample kCleanEx[] = {{"=CLEAN(\"a\" & CHAR(10) & \"b\")", "\"ab\""}};

// clang-format off
constexpr PackEntry kTextTable[] = {
    {"LEFT", "Text", kLeftParams, nullptr, "The first characters of a text. Elementwise.",
     kLeftEx, lifted<left>},
    {"RIGHT", "Text", kLeftParams, nullptr, "The last characters of a text. Elementwise.",
     kRightEx, lifted<right>},
    {"MID", "Text", kMidParams, nullptr, "Characters from the middle of a text. Elementwise.",
     kMidEx, lifted<mid>},
    {"TRIM", "Text", kText, nullptr,
     "Removes leading and trailing spaces and repeated inner spaces. Elementwise.", kTrimEx,
     lifted<trim>},
    {"SUBSTITUTE", "Text", kSubstituteParams, nullptr,
     "Replaces occurrences of a text by another. Elementwise.", kSubstituteEx,
     lifted<substitute>},
    {"REPLACE", "Text", kReplaceParams, nullptr,
     "Replaces characters at a position. Elementwise.", kReplaceEx, lifted<replace>},
    {"FIND", "Text", kFindParams, nullptr,
     "The position of a text in another, case-sensitive. Elementwise.", kFindEx,
     lifted<find<false>>},
    {"SEARCH", "Text", kFindParams, nullptr,
     "The position of a text in another, ignoring case, with wildcards. Elementwise.",
     kSearchEx, lifted<find<true>>},
    {"TEXTJOIN", "Text", kTextJoinParams, &kTextJoinValue,
     "Joins texts with a delimiter.", kTextJoinEx, textjoin},
    {"TEXTBEFORE", "Text", kAroundParams, nullptr, "The text before a delimiter.",
     kTextBeforeEx, text_around<true>},
    {"TEXTAFTER", "Text", kAroundParams, nullptr, "The text after a delimiter.", kTextAfterEx,
     text_around<false>},
    {"TEXTSPLIT", "Text", kSplitParams, nullptr,
     "Splits a text into columns and rows at delimiters.", kTextSplitEx, textsplit},
    {"REPT", "Text", kReptParams, nullptr, "Repeats a text. Elementwise.", kReptEx,
     lifted<rept>},
    {"EXACT", "Text", kExactParams, nullptr,
     "TRUE when two texts are equal, case-sensitive. Elementwise.", kExactEx, lifted<exact>},
    {"VALUE", "Text", kText, nullptr, "Reads a text as a number. Elementwise.", kValueEx,
     lifted<value>},
    {"PROPER", "Text", kText, nullptr,
     "Capitalises the first letter of each word. Elementwise.", kProperEx, lifted<proper>},
    {"CHAR", "Text", kNumberParam, nullptr, "The character of a code point 1 to 255. "
     "Elementwise.", kCharEx, lifted<char_>},
    {"CODE", "Text", kText, nullptr, "The code point of the first character. Elementwise.",
     kCodeEx, lifted<code>},
    {"UNICHAR", "Text", kNumberParam, nullptr, "The character of a Unicode code point. "
     "Elementwise.", kUnicharEx, lifted<unichar>},
    {"UNICODE", "Text", kText, nullptr,
     "The Unicode code point of the first character. Elementwise.", kUnicodeEx, lifted<code>},
    {"CLEAN", "Text", kText, nullptr, "Removes control characters 0 to 31. Elementwise.",
     kCleanEx, lifted<clean>},
};
// clang-format on

}  // namespace

// The span refers to the static table. CODE and UNICODE share one function, and the functions over
// whole arguments (TEXTJOIN, TEXTBEFORE, TEXTAFTER, TEXTSPLIT) are listed without lifted.
std::span<const PackEntry> text_functions() {
  return kTextTable;
}

}  // namespace tabrix::standard
