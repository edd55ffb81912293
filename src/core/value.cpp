/*
 * Turns values and errors to and from text, and reads numbers. Error texts are looked up in
 * `kErrorTexts` both ways: `from_text` and `from_literal` read them, and `display` writes them
 * with any detail. Cell values take their text and numeric forms from here, with
 * `append_number_text` writing doubles and `parse_number` reading the number grammar that
 * `as_number` applies to strings. The white-space helpers decode UTF-8 one code point at a time,
 * so multi-byte spaces are skipped whole.
 */
#include "core/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/a1.h"
#include "core/ascii.h"
#include "core/unicode.h"

namespace tabrix {

namespace {

// A linear scan of the table; a kind with no entry, which is `Other`, gets an empty view.
std::string_view standard_text(FormulaError::Kind kind) {
  for (const auto& e : kErrorTexts)
    if (e.kind == kind) return e.text;
  return {};
}

// Each step decodes one code point, and `decode_utf8` moves `next` past it. `i` advances only past
// white space, so the cut falls at the start of the first non-white code point, or at the end of
// the text.
std::string_view trim_leading_white_space(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t next = i;
    if (!is_white_space(decode_utf8(s, next))) break;
    i = next;
  }
  return s.substr(i);
}

bool all_white_space(std::string_view s) {
  return trim_leading_white_space(s).empty();
}

}  // namespace

std::optional<FormulaError> FormulaError::from_literal(std::string_view text) {
  for (const auto& e : kErrorTexts)
    if (text == e.text) return FormulaError{e.kind, {}};
  return std::nullopt;
}

// "#CIRCULAR!" reads back by its own rule below, which the exact match would agree with.
FormulaError FormulaError::from_text(std::string_view text) {
  for (const auto& e : kErrorTexts)
    if (text == e.text && e.kind != Kind::Circular) return {e.kind, {}};
  const std::string_view kCircular = standard_text(Kind::Circular),
                         kValue = standard_text(Kind::Value), kSize = standard_text(Kind::Size);
  // Anything but white space after the circular text keeps the whole text as `Other`, so
  // "#CIRCULAR!x" is not a circular error.
  if (text.starts_with(kCircular)) {
    if (all_white_space(text.substr(kCircular.size()))) return circular();
    return other(std::string(text));
  }
  // The detail is the rest with only leading white space trimmed: "#VALUE!  bad arg" gives
  // value("bad arg"). "#VALUE! " gives a present but empty detail, while the exact text, matched
  // above, gives an absent one.
  if (text.starts_with(kValue))
    return value(std::string(trim_leading_white_space(text.substr(kValue.size()))));
  if (text.starts_with(kSize))
    return size(std::string(trim_leading_white_space(text.substr(kSize.size()))));
  return other(std::string(text));
}

std::string FormulaError::display() const {
  switch (kind) {
    case Kind::Other:
      return text.value_or("");
    case Kind::Value:
    case Kind::Size:
      // An empty detail shows as the bare standard text, so value("") and value() display alike
      // though `==` tells them apart.
      if (text && !text->empty()) return std::string(standard_text(kind)) + " " + *text;
      [[fallthrough]];
    default:
      return std::string(standard_text(kind));
  }
}

std::string SheetError::display() const {
  // Cell ids are listed in the given order: {"A1", "B2"} gives "#CIRCULAR! Cycle detected
  // involving: A1, B2".
  if (kind != Kind::Cycle) return message;
  std::string out(standard_text(FormulaError::Kind::Circular));
  out += " Cycle detected involving: ";
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) out += ", ";
    out += cells[i];
  }
  return out;
}

ArrayValue::ArrayValue(uint32_t r, uint32_t c, std::vector<CellValue> d)
    : rows(r), cols(c), data(std::move(d)) {
  // The product is taken in 64 bits, so two 32-bit sizes cannot wrap before the comparison.
  if (data.size() != uint64_t(r) * c) {
    std::fputs("shape/data mismatch\n", stderr);
    std::abort();
  }
}

ArrayValue ArrayValue::scalar(CellValue v) {
  ArrayValue a;
  a.rows = a.cols = 1;
  a.data.push_back(std::move(v));
  return a;
}

CellValue ArrayValue::first() const {
  return data.empty() ? CellValue() : data.front();
}

std::optional<double> CellValue::as_number() const {
  switch (kind()) {
    case Kind::Number:
      return as_double();
    case Kind::Boolean:
      return as_bool() ? 1.0 : 0.0;
    case Kind::String:
      // Text is not trimmed first, so " 1" has no numeric reading.
      return parse_number(as_string());
    default:
      return std::nullopt;
  }
}

std::string CellValue::display() const {
  switch (kind()) {
    case Kind::Number:
      return number_text(as_double());
    case Kind::String:
      return as_string();
    case Kind::Boolean:
      return as_bool() ? "TRUE" : "FALSE";
    case Kind::Empty:
      return {};
    case Kind::Error:
      return as_error().display();
    case Kind::Custom:
      // Only the data shows; the type tag is not part of the text.
      return as_custom().data;
  }
  return {};
}

// Shortest round-trip digits come from std::to_chars in scientific form ("d.ddde±XX"); they
// are then laid out positionally.
void append_number_text(std::string& out, double x) {
  // NaN is written before any sign, so a negative NaN still reads "NaN". The sign bit is checked
  // before infinity to give "-inf", and negative zero later gives "-0".
  if (std::isnan(x)) {
    out += "NaN";
    return;
  }
  if (std::signbit(x)) out += '-';
  if (std::isinf(x)) {
    out += "inf";
    return;
  }
  char buf[64];
  // `to_chars` with no precision gives the shortest digits that read back to the same double. It
  // is called on the magnitude, so 1234.5 becomes "1.2345e+03".
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  std::string_view sci(buf, res.ptr - buf);
  size_t e = sci.find('e');
  std::string digits;
  // The point is dropped and the exponent kept: "1.2345e+03" gives digits "12345" and exp10 3.
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  int exp10 = std::atoi(std::string(sci.substr(e + 1)).c_str());
  // Zero prints as "0e+00", which is the only case where the digits are "0".
  if (digits == "0") {
    out += '0';
    return;
  }
  // The decimal point sits after `point` digits.
  long point = long(exp10) + 1;
  long n = long(digits.size());
  // With 1e20, digits "1" and point 21 give "1" and 20 zeros. With 1234.5, point 4 splits the
  // digits into "1234.5". With 0.00125, exp10 -3 gives point -2, so "0." is followed by "00" and
  // then "125".
  if (point >= n) {
    out += digits;
    out.append(size_t(point - n), '0');
  } else if (point > 0) {
    out.append(digits, 0, size_t(point));
    out += '.';
    out.append(digits, size_t(point));
  } else {
    out += "0.";
    out.append(size_t(-point), '0');
    out += digits;
  }
}

std::string number_text(double x) {
  std::string out;
  append_number_text(out, x);
  return out;
}

bool truthy(const CellValue& v) {
  switch (v.kind()) {
    case CellValue::Kind::Number:
      return v.as_double() != 0.0;
    case CellValue::Kind::String:
      return !v.as_string().empty();
    case CellValue::Kind::Boolean:
      return v.as_bool();
    case CellValue::Kind::Custom:
      return true;
    default:
      return false;
  }
}

std::optional<double> parse_number(std::string_view text) {
  bool negative = false;
  std::string_view s = text;
  // One sign is taken and stripped before the inf/nan checks, so "-inf" works. The sign is applied
  // at the end, so `from_chars` only ever reads an unsigned text.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  double sign = negative ? -1.0 : 1.0;
  if (equals_ignoring_ascii_case(s, "inf") || equals_ignoring_ascii_case(s, "infinity"))
    return sign * HUGE_VAL;
  if (equals_ignoring_ascii_case(s, "nan")) return std::copysign(std::nan(""), sign);

  // Mantissa: digits, optional ".", digits; at least one digit in all.
  size_t i = 0, mantissa_digits = 0;
  long first_nonzero = -1, point_at = -1;  // positions to estimate the magnitude
  // Positions are counted in digits, not characters. For "0.0025" that gives 5 mantissa digits,
  // point_at 1 and first_nonzero 3. A second '.' ends the mantissa and then fails the exponent
  // check below.
  for (; i < s.size(); ++i) {
    if (is_ascii_digit(s[i])) {
      if (s[i] != '0' && first_nonzero < 0) first_nonzero = long(mantissa_digits);
      ++mantissa_digits;
    } else if (s[i] == '.' && point_at < 0) {
      point_at = long(mantissa_digits);
    } else {
      break;
    }
  }
  // "", "." and "e5" have no digit and are not numbers.
  if (mantissa_digits == 0) return std::nullopt;
  long exponent = 0;
  if (i < s.size()) {
    // Only an exponent may follow the mantissa, so any trailing space or letter rejects the text.
    if (s[i] != 'e' && s[i] != 'E') return std::nullopt;
    size_t j = i + 1;
    bool exp_negative = false;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp_negative = s[j++] == '-';
    if (j >= s.size()) return std::nullopt;
    for (; j < s.size(); ++j) {
      if (!is_ascii_digit(s[j])) return std::nullopt;
      // Accumulation stops once the exponent reaches 100000000, so a long run of digits cannot
      // overflow `long`; it keeps checking that the rest are digits.
      if (exponent < 100000000) exponent = exponent * 10 + (s[j] - '0');
    }
    if (exp_negative) exponent = -exponent;
  }
  // A mantissa of zeros is zero whatever its exponent, so "0e999999" is 0 and "-0" is -0.0,
  // without calling `from_chars`.
  if (first_nonzero < 0) return sign * 0.0;

  double value = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // The decimal magnitude decides between overflow and underflow.
    long int_digits = (point_at < 0 ? long(mantissa_digits) : point_at) - first_nonzero;
    value = (int_digits + exponent > 0) ? HUGE_VAL : 0.0;
  } else if (res.ec != std::errc() || res.ptr != s.data() + s.size()) {
    return std::nullopt;
  }
  return sign * value;
}

namespace types {

std::string index_to_col(uint32_t n) {
  return a1::column_letters(n);
}

std::string cell_id(std::string_view letters, uint32_t row) {
  std::string out(letters);
  out += std::to_string(row);
  return out;
}

}  // namespace types
}  // namespace tabrix
