#include "core/lexer.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/operator_table.h"
#include "core/unicode.h"
#include "core/value.h"

namespace tabrix {

namespace {

constexpr std::string_view kTokenTypeNames[] = {
    "Number", "String", "Boolean", "CellRef", "Function",  "Operator", "LParen", "RParen",
    "LBrace", "RBrace", "Comma",   "Colon",   "Semicolon", "Hash",     "Eof",    "Error",
};
static_assert(std::size(kTokenTypeNames) == size_t(TokenType::Error) + 1);

// Punctuation that forms a token on its own; operators come from the operator table.
struct SingleChar {
  char c;
  TokenType type;
};
constexpr SingleChar kSingleChars[] = {
    {'(', TokenType::LParen},    {')', TokenType::RParen}, {'{', TokenType::LBrace},
    {'}', TokenType::RBrace},    {',', TokenType::Comma},  {':', TokenType::Colon},
    {';', TokenType::Semicolon}, {'#', TokenType::Hash},
};

bool is_tail_char(char c) {
  return is_ascii_alnum(c) || c == '_';
}
bool is_lexer_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

std::string dollar_error(size_t position) {
  return "Unexpected character: $ at position " + std::to_string(position);
}

}  // namespace

std::string_view token_type_name(TokenType type) {
  return kTokenTypeNames[size_t(type)];
}

Lexer::Lexer(std::string_view text) : text_(text) {}

char Lexer::peek(size_t ahead) const {
  return byte_ + ahead < text_.size() ? text_[byte_ + ahead] : '\0';
}

void Lexer::advance_ascii(size_t n) {
  byte_ += n;
  cp_ += n;
}

void Lexer::skip_white_space() {
  while (!at_end() && is_lexer_space(peek())) advance_ascii();
}

Token Lexer::single(TokenType type, size_t length) {
  Token t{text_.substr(byte_, length), cp_, length, type};
  advance_ascii(length);
  return t;
}

std::string Lexer::unexpected_character() const {
  size_t i = byte_;
  std::string out = "Unexpected character: ";
  append_utf8(out, decode_utf8(text_, i));
  out += " at position " + std::to_string(cp_);
  return out;
}

Result<std::optional<Token>, std::string> Lexer::next_token() {
  skip_white_space();
  if (at_end()) return std::optional<Token>();
  const char c = peek();
  if (c == '"' || c == '\'') {
    auto s = read_string(c);
    if (!s) return fail(std::move(s.error()));
    return std::optional<Token>(std::move(*s));
  }
  if (c == '$') {
    if (is_ascii_letter(peek(1))) {
      auto id = read_identifier();
      if (!id) return fail(std::move(id.error()));
      return std::optional<Token>(std::move(*id));
    }
    if (is_ascii_digit(peek(1))) return std::optional<Token>(read_number());
    return fail(dollar_error(cp_));
  }
  if (is_ascii_digit(c) || (c == '.' && is_ascii_digit(peek(1))))
    return std::optional<Token>(read_number());
  // The longest spelling wins: "<=" is one operator, not "<" followed by "=".
  if (size_t n = operator_length_at(std::string_view(text_).substr(byte_)))
    return std::optional<Token>(single(TokenType::Operator, n));
  if (is_ascii_letter(c)) {
    auto id = read_identifier();
    if (!id) return fail(std::move(id.error()));
    return std::optional<Token>(std::move(*id));
  }
  if (c == '#')
    if (auto literal = read_error_literal()) return literal;
  for (const SingleChar& s : kSingleChars)
    if (s.c == c) return std::optional<Token>(single(s.type, 1));
  return fail(unexpected_character());
}

// A text literal runs to the next occurrence of its own quote; there are no escapes.
Result<Token, std::string> Lexer::read_string(char quote) {
  const size_t start_cp = cp_;
  const size_t inner_begin = byte_ + 1;
  size_t i = inner_begin, inner_cps = 0;
  while (i < text_.size() && text_[i] != quote) {
    decode_utf8(text_, i);
    ++inner_cps;
  }
  if (i >= text_.size()) return fail(std::string("Unterminated string"));
  Token t{text_.substr(inner_begin, i - inner_begin), start_cp, inner_cps + 2, TokenType::String};
  byte_ = i + 1;
  cp_ = start_cp + inner_cps + 2;
  return t;
}

// Digits with at most one "."; a leading "$" is consumed but not part of the value.
Token Lexer::read_number() {
  const size_t start_cp = cp_;
  if (peek() == '$') advance_ascii();
  const size_t begin = byte_;
  bool seen_point = false;
  while (!at_end()) {
    char c = peek();
    if (c == '.' && !seen_point) {
      seen_point = true;
    } else if (!is_ascii_digit(c)) {
      break;
    }
    advance_ascii();
  }
  return Token{text_.substr(begin, byte_ - begin), start_cp, cp_ - start_cp, TokenType::Number};
}

// An error literal at the current "#", or nothing (the "#" is then a Hash). The literals
// are ASCII, so their byte length is their length in code points.
std::optional<Token> Lexer::read_error_literal() {
  const std::string_view rest = std::string_view(text_).substr(byte_);
  for (const ErrorText& literal : kErrorTexts)
    if (rest.starts_with(literal.text)) return single(TokenType::Error, literal.text.size());
  return std::nullopt;
}

// [$] letters [$] digits tail: a cell reference when letters and digits are followed by no
// tail; otherwise an identifier, which may not carry "$" markers unless it is letters only.
Result<Token, std::string> Lexer::read_identifier() {
  const size_t start_cp = cp_;
  bool marker = false;
  if (peek() == '$') {
    marker = true;
    advance_ascii();
  }
  // The extent is measured first and the value built in one piece, upper-cased: every
  // identifier character is ASCII, so bytes and code points agree.
  const size_t letters_at = byte_;
  while (is_ascii_letter(peek())) advance_ascii();
  const size_t letters = byte_ - letters_at;
  if (peek() == '$' && is_ascii_digit(peek(1))) {
    marker = true;
    advance_ascii();
  }
  const size_t digits_at = byte_;
  while (is_ascii_digit(peek())) advance_ascii();
  const size_t digits = byte_ - digits_at;
  while (is_tail_char(peek())) advance_ascii();
  const size_t tail = byte_ - digits_at - digits;
  std::string value;
  value.reserve(letters + digits + tail);
  for (char c : std::string_view(text_).substr(letters_at, letters)) value += ascii_upper(c);
  for (char c : std::string_view(text_).substr(digits_at, digits + tail)) value += ascii_upper(c);
  TokenType type;
  if (digits > 0 && tail == 0) {
    type = TokenType::CellRef;
  } else if (!marker) {
    type = (value == "TRUE" || value == "FALSE") ? TokenType::Boolean : TokenType::Function;
  } else if (digits == 0 && tail == 0) {
    type = TokenType::Function;
  } else {
    return fail(dollar_error(start_cp));
  }
  return Token{std::move(value), start_cp, cp_ - start_cp, type};
}

// Room for the tokens of a typical formula, reserved at once instead of grown step by step.
size_t Lexer::expected_tokens() const {
  return std::min<size_t>(text_.size() / 2 + 2, 64);
}

Result<std::vector<Token>, std::string> Lexer::tokenize() {
  std::vector<Token> tokens;
  tokens.reserve(expected_tokens());
  for (;;) {
    auto t = next_token();
    if (!t) return fail(std::move(t.error()));
    if (!*t) break;
    tokens.push_back(std::move(**t));
  }
  tokens.push_back(Token{"", cp_, 0, TokenType::Eof});
  return tokens;
}

PartialTokens Lexer::tokenize_partial() {
  PartialTokens out;
  out.tokens.reserve(expected_tokens());
  byte_ = cp_ = 0;
  for (;;) {
    skip_white_space();
    if (at_end()) break;
    const size_t p = cp_;
    auto t = next_token();
    if (!t) {
      out.error_position = p;
      break;
    }
    if (!*t) break;
    out.tokens.push_back(std::move(**t));
  }
  return out;
}

}  // namespace tabrix
