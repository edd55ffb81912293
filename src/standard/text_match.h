// Case-insensitive text matching for lookups and criteria: equality, ordering and the
// wildcards "*" (any run of characters), "?" (one character) and "~" (takes the next
// character literally). Texts are compared by their case-folded code points (Unicode simple
// case folding), so "Straße" and "STRASSE" differ but "ÉTÉ" and "été" are equal.
#pragma once

#include <string>
#include <string_view>

namespace tabrix::standard {

// The case-folded code points of a UTF-8 text. Cannot fail.
std::u32string fold_text(std::string_view text);

// Orders two texts by their folded code points: negative, zero or positive. Cannot fail.
int compare_folded(std::string_view a, std::string_view b);

// A text to find, compiled once and matched against many candidates.
class TextPattern {
 public:
  TextPattern() = default;
  // With `wildcards` false the text matches only itself (ignoring case). Cannot fail.
  TextPattern(std::string_view text, bool wildcards);

  // Whether the candidate matches the whole pattern. Cannot fail.
  bool matches(std::string_view candidate) const;
  // Whether the pattern matches some beginning of an already folded text. Cannot fail.
  bool matches_prefix(std::u32string_view folded) const;
  bool has_wildcards() const { return wild_; }
  // The folded code points matched, escapes resolved; the whole pattern when it has no
  // wildcards.
  const std::u32string& folded() const { return folded_; }

 private:
  // Pattern code points; kAny and kOne stand for an unescaped "*" and "?".
  static constexpr char32_t kAny = 0xFFFFFFFF, kOne = 0xFFFFFFFE;
  std::u32string folded_;
  bool wild_ = false;
};

}  // namespace tabrix::standard
