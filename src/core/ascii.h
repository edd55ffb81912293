// ASCII character classes and case mapping, for the grammars that are ASCII by definition:
// cell references, number text, names, operators and URL syntax. Unlike <cctype> they ignore
// the locale, take any char (bytes of UTF-8 sequences are neither letters nor digits) and work
// in constant expressions. Unicode classes and full case mapping live in unicode.h.
#pragma once

#include <string_view>

namespace tabrix {

// "0"-"9". Cannot fail.
constexpr bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
// "A"-"Z". Cannot fail.
constexpr bool is_ascii_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
// "a"-"z". Cannot fail.
constexpr bool is_ascii_lower(char c) {
  return c >= 'a' && c <= 'z';
}
// "A"-"Z" or "a"-"z". Cannot fail.
constexpr bool is_ascii_letter(char c) {
  return is_ascii_upper(c) || is_ascii_lower(c);
}
// A letter or a digit. Cannot fail.
constexpr bool is_ascii_alnum(char c) {
  return is_ascii_letter(c) || is_ascii_digit(c);
}
// The value of a hex digit in either case ("a" and "A" are 10); -1 for any other byte. Cannot
// fail.
constexpr int ascii_hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// True for a non-empty text of ASCII letters only. Cannot fail.
constexpr bool is_ascii_letters(std::string_view s) {
  for (char c : s)
    if (!is_ascii_letter(c)) return false;
  return !s.empty();
}

// The letter in the other case; every other byte unchanged. Cannot fail.
constexpr char ascii_lower(char c) {
  return is_ascii_upper(c) ? char(c - 'A' + 'a') : c;
}
constexpr char ascii_upper(char c) {
  return is_ascii_lower(c) ? char(c - 'a' + 'A') : c;
}

// Equal texts once ASCII letters are folded to one case; other bytes compare as they are.
// Cannot fail.
constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

}  // namespace tabrix
