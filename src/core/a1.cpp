/*
 * Converts between A1 text and positions: bijective base-26 column letters to and from 1-based
 * numbers under several reading rules, canonical cell ids to 0-based coordinates, and editor text
 * to cells and normalised ParsedRange values. The range:: parsers first pass their input through
 * clean, which strips white space and "$" and upper-cases ASCII letters. They then split letters
 * from digits with leading_letters. Rows go through parse_row_opt and columns through
 * col_to_index, which rests on the strict a1::column_number. Rows are parsed before columns, so a
 * text that is bad in both reports the row error.
 */
#include "core/a1.h"

#include "core/ascii.h"
#include "core/unicode.h"

namespace tabrix {

// Every Kind has a case; the trailing return is reached only for a value outside the enumerators,
// and then gives an empty text.
std::string RangeParseError::display() const {
  switch (kind) {
    case Kind::Empty:
      return "Empty: range string is empty";
    case Kind::UnknownShape:
      return "UnknownShape: input does not match any supported range form";
    case Kind::InvalidColumn:
      return "InvalidColumn: " + quoted_form(text);
    case Kind::InvalidRow:
      return "InvalidRow: " + quoted_form(text);
  }
  return {};
}

namespace a1 {
namespace {

// The largest column number a 32-bit value holds. Every reader stops at or just past it, so a step
// n * 26 + 26 stays far below 2^64.
constexpr uint64_t kLastColumn = UINT32_MAX;

// One more letter of a column number: n * 26 + digit.
constexpr uint64_t next_column(uint64_t n, uint64_t digit) {
  return n * 26 + digit;
}

}  // namespace

// Example: "ab" counts 1, then 1 * 26 + 2 = 28. Upper case is folded first, so "AB" also gives 28.
// The check after each letter stops the scan before the running value can grow large.
std::optional<uint32_t> column_number(std::string_view letters) {
  if (letters.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : letters) {
    if (!is_ascii_letter(c)) return std::nullopt;
    n = next_column(n, uint64_t(ascii_lower(c) - 'a' + 1));
    if (n > kLastColumn) return std::nullopt;
  }
  return uint32_t(n);
}

// Unlike column_number, empty text gives 0 rather than none. Case is folded with c | 0x20, which
// maps "A"-"Z" onto "a"-"z".
uint32_t column_number_saturating(std::string_view letters) {
  uint64_t n = 0;
  for (char c : letters) {
    n = next_column(n, uint64_t((c | 0x20) - 'a' + 1));
    if (n >= kLastColumn) return uint32_t(kLastColumn);  // later letters cannot lower it
  }
  return uint32_t(n);
}

// b - 65 wraps in eight bits, so "A" counts 1 and "Z" counts 26, while bytes below "A" count high
// values instead of failing.
uint32_t column_number_bytes(std::string_view letters) {
  uint64_t n = 0;
  for (unsigned char b : letters) {
    n = next_column(n, uint64_t(uint8_t(b - 65)) + 1);
    if (n >= kLastColumn) return uint32_t(kLastColumn);
  }
  return uint32_t(n);
}

// Bijective base 26 has no zero digit, so each step takes one off before dividing. Example 27: 26
// gives "A" and leaves 1; 1 becomes 0, gives "A" and ends, so the result is "AA". For 26: 25 gives
// "Z" and leaves 0, so the result is just "Z". Letters fill buf from its end, so the most
// significant letter comes out first.
void append_column_letters(std::string& out, uint64_t number) {
  char buf[16];  // 26^14 > 2^64
  size_t k = sizeof buf;
  while (number > 0) {
    --number;
    buf[--k] = char('A' + number % 26);
    number /= 26;
  }
  out.append(buf + k, sizeof buf - k);
}

std::string column_letters(uint64_t number) {
  std::string out;
  append_column_letters(out, number);
  return out;
}

// Only canonical ids pass. The column run must be upper case, and a first digit of "0" rejects
// both row 0 and leading zeros. A row up to 4294967296 is accepted because it becomes 4294967295
// after the 1-based shift. "B12" gives (11, 1).
std::optional<CellCoord> canonical_position(std::string_view id) {
  size_t i = 0;
  uint64_t col = 0;
  for (; i < id.size() && is_ascii_upper(id[i]); ++i) {
    col = col * 26 + uint64_t(id[i] - 'A' + 1);
    // format_cell_id writes no column past 4294967295.
    if (col > UINT32_MAX) return std::nullopt;
  }
  if (i == 0 || i == id.size() || id[i] == '0') return std::nullopt;
  uint64_t row = 0;
  for (; i < id.size(); ++i) {
    if (!is_ascii_digit(id[i])) return std::nullopt;
    row = row * 10 + uint64_t(id[i] - '0');
    if (row > uint64_t(UINT32_MAX) + 1) return std::nullopt;
  }
  return CellCoord{uint32_t(row - 1), uint32_t(col - 1)};
}

}  // namespace a1

namespace range {
namespace {

// Only InvalidColumn and InvalidRow carry text; the other kinds keep the empty default.
Failure<RangeParseError> error(RangeParseError::Kind kind, std::string_view text = {}) {
  return {{kind, std::string(text)}};
}

// Drops white space and "$", upper-cases ASCII letters; other characters stay.
std::string clean(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    // decode_utf8 moves i past one character, so the bytes from start to i belong to that
    // character and are copied unchanged unless the character is dropped or upper-cased.
    char32_t c = decode_utf8(text, i);
    if (c == '$' || is_white_space(c)) continue;
    if (c < 0x80 && is_ascii_lower(char(c))) {
      out += ascii_upper(char(c));
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

// Counts only ASCII letters. A non-ASCII character that clean kept ends the run, and the digit
// scan then rejects it as UnknownShape.
size_t leading_letters(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && is_ascii_letter(s[n])) ++n;
  return n;
}

}  // namespace

// Shifts the 1-based number down: "A" (1) gives 0 and "AA" (27) gives 26. Number 0 cannot come
// back, because column_number refuses empty text.
RangeResult<uint32_t> col_to_index(std::string_view letters) {
  auto number = a1::column_number(letters);
  if (!number) return error(RangeParseError::Kind::InvalidColumn, letters);
  return *number - 1;
}

std::string index_to_col(uint32_t index) {
  // Column 4294967296 has no 32-bit number; the last index writes the last column instead.
  return a1::column_letters(index == UINT32_MAX ? uint64_t(index) : uint64_t(index) + 1);
}

std::string format_cell_id(uint32_t row, uint32_t col) {
  std::string out = index_to_col(col);
  // The row is widened before adding 1, so row 4294967295 prints as 4294967296 instead of wrapping
  // to 0.
  out += std::to_string(uint64_t(row) + 1);
  return out;
}

std::string cell_id(uint32_t row, uint32_t col) {
  return format_cell_id(row, col);
}

RangeResult<std::optional<uint32_t>> parse_row_opt(std::string_view text) {
  // Empty digits mean no row at all, which is the case for the column-only corners of "A:C".
  if (text.empty()) return std::optional<uint32_t>();
  uint64_t n = 0;
  bool overflow = false;
  for (char c : text) {
    if (!is_ascii_digit(c)) return error(RangeParseError::Kind::UnknownShape);
    n = n * 10 + uint64_t(c - '0');
    if (n > UINT32_MAX) {
      overflow = true;
      n = UINT32_MAX + uint64_t(1);  // keep scanning for non-digits without overflowing
    }
  }
  // Both "0" and "00" end with n == 0 and fail as InvalidRow, the same way as a row past 32 bits.
  if (overflow || n == 0) return error(RangeParseError::Kind::InvalidRow, text);
  return std::optional<uint32_t>(uint32_t(n));
}

RangeResult<CellCoord> parse_cell_id(std::string_view text) {
  std::string s = clean(text);
  if (s.empty()) return error(RangeParseError::Kind::Empty);
  // A colon marks a range rather than a cell id, so the text is refused here before any splitting.
  if (s.find(':') != std::string::npos) return error(RangeParseError::Kind::UnknownShape);
  size_t n = leading_letters(s);
  if (n == 0) return error(RangeParseError::Kind::UnknownShape);
  auto row = parse_row_opt(std::string_view(s).substr(n));
  if (!row) return fail(row.error());
  auto r = *row;
  // Letters without digits, such as "B", name a column and not a cell.
  if (!r) return error(RangeParseError::Kind::UnknownShape);
  auto col = col_to_index(std::string_view(s).substr(0, n));
  if (!col) return fail(col.error());
  return CellCoord{*r - 1, *col};
}

RangeResult<ParsedRange> parse_range(std::string_view text) {
  std::string s = clean(text);
  if (s.empty()) return error(RangeParseError::Kind::Empty);
  size_t colon = s.find(':');
  // Exactly one colon with text on both sides is required; "A1:", ":B2" and "A1:B2:C3" all fail as
  // UnknownShape.
  if (colon == std::string::npos || colon == 0 || colon + 1 == s.size() ||
      s.find(':', colon + 1) != std::string::npos)
    return error(RangeParseError::Kind::UnknownShape);
  std::string_view parts[2] = {std::string_view(s).substr(0, colon),
                               std::string_view(s).substr(colon + 1)};
  std::string_view letters[2], digits[2];
  for (int k = 0; k < 2; ++k) {
    size_t n = leading_letters(parts[k]);
    if (n == 0) return error(RangeParseError::Kind::UnknownShape);
    letters[k] = parts[k].substr(0, n);
    digits[k] = parts[k].substr(n);
  }
  std::optional<uint32_t> rows[2];
  for (int k = 0; k < 2; ++k) {
    auto r = parse_row_opt(digits[k]);
    if (!r) return fail(r.error());
    rows[k] = *r;
  }
  uint32_t cols[2];
  for (int k = 0; k < 2; ++k) {
    auto c = col_to_index(letters[k]);
    if (!c) return fail(c.error());
    cols[k] = *c;
  }
  ParsedRange out;
  // Corners are normalised: "C10:A1" gives start (0, 0), end_row 9 and end_col 2, while normalized
  // keeps the cleaned text "C10:A1" as written. With no rows ("A:C") the range starts at row 0 and
  // has no end. With only a first row ("A5:C") it starts at that row. A row on the second corner
  // alone ("A:C5") fails.
  if (rows[0] && rows[1]) {
    out.start.row = std::min(*rows[0], *rows[1]) - 1;
    out.end_row = std::max(*rows[0], *rows[1]) - 1;
  } else if (!rows[0] && !rows[1]) {
    out.start.row = 0;
  } else if (rows[0]) {
    out.start.row = *rows[0] - 1;
  } else {
    return error(RangeParseError::Kind::UnknownShape);
  }
  out.start.col = std::min(cols[0], cols[1]);
  out.end_col = std::max(cols[0], cols[1]);
  out.normalized = std::move(s);
  return out;
}

// Any parse failure gives false, and so does a range that has an end row.
bool is_unbounded_range(std::string_view text) {
  auto r = parse_range(text);
  return r && r->unbounded();
}

}  // namespace range
}  // namespace tabrix
