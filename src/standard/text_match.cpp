/*
 * Folds UTF-8 text one code point at a time, ASCII through ascii_lower and everything else through
 * ICU's default case folding, then compares or matches the folded code points. TextPattern folds
 * its pattern once, when it is built. During that step it resolves "~" escapes and turns unescaped
 * "*" and "?" into the kAny and kOne markers. A pattern without wildcards is matched by walking
 * the candidate directly. A pattern with wildcards is matched over the fully folded candidate,
 * backtracking to the last star.
 */
#include "standard/text_match.h"

#include <unicode/uchar.h>

#include <vector>

#include "core/ascii.h"
#include "core/unicode.h"

namespace tabrix::standard {
namespace {

char32_t fold(char32_t c) {
  if (c < 0x80) return char32_t(ascii_lower(char(c)));
  return char32_t(u_foldCase(UChar32(c), U_FOLD_CASE_DEFAULT));
}

}  // namespace

std::u32string fold_text(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) out.push_back(fold(decode_utf8(text, i)));
  return out;
}

int compare_folded(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const char32_t x = fold(decode_utf8(a, i)), y = fold(decode_utf8(b, j));
    if (x != y) return x < y ? -1 : 1;
  }
  // When one text runs out first, the longer text orders after it: "ab" against "abc" gives 0 - 1
  // = -1.
  return (i < a.size()) - (j < b.size());
}

TextPattern::TextPattern(std::string_view text, bool wildcards) {
  folded_.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t c = decode_utf8(text, i);
    // A "~" at the very end has nothing to escape, so it falls through to the last branch and
    // stays a literal "~".
    if (wildcards && c == '~' && i < text.size()) {
      folded_.push_back(fold(decode_utf8(text, i)));
    } else if (wildcards && (c == '*' || c == '?')) {
      folded_.push_back(c == '*' ? kAny : kOne);
      wild_ = true;
    } else {
      folded_.push_back(fold(c));
    }
  }
}

bool TextPattern::matches(std::string_view candidate) const {
  if (!wild_) {  // a plain comparison, without building the folded candidate
    size_t i = 0, k = 0;
    while (i < candidate.size() && k < folded_.size())
      if (fold(decode_utf8(candidate, i)) != folded_[k++]) return false;
    // Both sides must be used up: pattern "ab" against candidate "abc" stops with i short of the
    // end and fails.
    return i == candidate.size() && k == folded_.size();
  }
  // Greedy matching that backtracks to the last "*": linear for patterns with one star,
  // at most len(pattern) x len(candidate) steps in general.
  const std::u32string text = fold_text(candidate);
  size_t t = 0, p = 0, star = std::u32string::npos, resume = 0;
  while (t < text.size()) {
    if (p < folded_.size() && (folded_[p] == kOne || folded_[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < folded_.size() && folded_[p] == kAny) {
      star = p++;
      resume = t;
    } else if (star != std::u32string::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < folded_.size() && folded_[p] == kAny) ++p;
  return p == folded_.size();
}

bool TextPattern::matches_prefix(std::u32string_view text) const {
  size_t t = 0, p = 0, star = std::u32string::npos, resume = 0;
  while (p < folded_.size()) {
    if (t < text.size() && (folded_[p] == kOne || folded_[p] == text[t])) {
      ++t;
      ++p;
    } else if (folded_[p] == kAny) {
      star = p++;
      resume = t;
    } else if (star != std::u32string::npos && resume < text.size()) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  // Reaching the end of the pattern is enough, and any text left after that point is ignored.
  return true;
}

}  // namespace tabrix::standard
