/*
 * Checks the formula lexer against exact expectations: whole token lists with type, value,
 * position and length, the message for each rejected input, stepping with next_token, the partial
 * tokenization that keeps what came before a failure, and the printed names of token types.
 * expect_tokens turns the compact Tok rows into Tokens, runs tokenize and compares the whole
 * vector, trailing Eof included. When they differ, it prints the tokens actually produced through
 * describe. Positions and lengths in every expectation count code points, not bytes, and dropped
 * "$" markers still count in lengths.
 */
#include "core/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tabrix {
namespace {

using T = TokenType;

// A compact expected token: type, value, position, length.
struct Tok {
  // Rows list the type first for readability, while the Token built in expect_tokens takes value,
  // position, length and then type, so the helper reorders them.
  T type;
  std::string value;
  // Position is the code-point index of the token's first character. Length counts the code points
  // the token covered, including "$" markers absent from its value. Eof sits at the input's length
  // with length 0.
  size_t position;
  size_t length;
};

// Renders tokens as Type(value)@position+length, separated by spaces, for failure messages; the
// reference A1 at 4 spanning 2 prints as CellRef(A1)@4+2.
std::string describe(const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& t : tokens)
    out += std::string(token_type_name(t.token_type)) + "(" + t.value + ")@" +
           std::to_string(t.position) + "+" + std::to_string(t.length) + " ";
  return out;
}

void expect_tokens(const std::string& input, const std::vector<Tok>& want) {
  // ASSERT_TRUE in a void helper returns only from expect_tokens, so a lexer failure on one input
  // still lets the calling loop check the remaining cases.
  auto got = Lexer(input).tokenize();
  ASSERT_TRUE(got.ok()) << input << ": " << got.error();
  std::vector<Token> expected;
  // The braces give value, position, length and type in that order.
  for (const Tok& t : want) expected.push_back(Token{t.value, t.position, t.length, t.type});
  EXPECT_EQ(*got, expected) << input << "\n got: " << describe(*got);
}

struct TokenCase {
  std::string input;
  std::vector<Tok> tokens;  // including the trailing Eof
};

TEST(Lexer, TokenLists) {
  // Each case runs through expect_tokens separately, so one mismatch reports its input without
  // hiding failures in later cases.
  const TokenCase cases[] = {
      {"SUM(A1:B2)",
       {{T::Function, "SUM", 0, 3},
        {T::LParen, "(", 3, 1},
        {T::CellRef, "A1", 4, 2},
        {T::Colon, ":", 6, 1},
        {T::CellRef, "B2", 7, 2},
        {T::RParen, ")", 9, 1},
        {T::Eof, "", 10, 0}}},
      // "$" markers are dropped from cell references but counted in the length.
      {"$a$1", {{T::CellRef, "A1", 0, 4}, {T::Eof, "", 4, 0}}},
      {"a$1", {{T::CellRef, "A1", 0, 3}, {T::Eof, "", 3, 0}}},
      {"$B12", {{T::CellRef, "B12", 0, 4}, {T::Eof, "", 4, 0}}},
      {"true", {{T::Boolean, "TRUE", 0, 4}, {T::Eof, "", 4, 0}}},
      {"False", {{T::Boolean, "FALSE", 0, 5}, {T::Eof, "", 5, 0}}},
      {"$TRUE", {{T::Function, "TRUE", 0, 5}, {T::Eof, "", 5, 0}}},
      {"TRUEX", {{T::Function, "TRUEX", 0, 5}, {T::Eof, "", 5, 0}}},
      {"A1B", {{T::Function, "A1B", 0, 3}, {T::Eof, "", 3, 0}}},
      {"my_rate", {{T::Function, "MY_RATE", 0, 7}, {T::Eof, "", 7, 0}}},
      {"TAX2024B", {{T::Function, "TAX2024B", 0, 8}, {T::Eof, "", 8, 0}}},
      {"LOG10", {{T::CellRef, "LOG10", 0, 5}, {T::Eof, "", 5, 0}}},
      {"$b", {{T::Function, "B", 0, 2}, {T::Eof, "", 2, 0}}},
      // A "$" not followed by a digit is not a row marker: "A" then "$B".
      {"A$B", {{T::Function, "A", 0, 1}, {T::Function, "B", 1, 2}, {T::Eof, "", 3, 0}}},
      {"$5", {{T::Number, "5", 0, 2}, {T::Eof, "", 2, 0}}},
      {".5", {{T::Number, ".5", 0, 2}, {T::Eof, "", 2, 0}}},
      {"1.", {{T::Number, "1.", 0, 2}, {T::Eof, "", 2, 0}}},
      {"1.2.3", {{T::Number, "1.2", 0, 3}, {T::Number, ".3", 3, 2}, {T::Eof, "", 5, 0}}},
      // No exponents: 1 followed by the reference E5.
      {"1e5", {{T::Number, "1", 0, 1}, {T::CellRef, "E5", 1, 2}, {T::Eof, "", 3, 0}}},
      {"'it''s'", {{T::String, "it", 0, 4}, {T::String, "s", 4, 3}, {T::Eof, "", 7, 0}}},
      {"\"it's\"", {{T::String, "it's", 0, 6}, {T::Eof, "", 6, 0}}},
      {"'say \"hi\"'", {{T::String, "say \"hi\"", 0, 10}, {T::Eof, "", 10, 0}}},
      {"\"\"", {{T::String, "", 0, 2}, {T::Eof, "", 2, 0}}},
      // Positions count code points: "é" and "日本" are one position each.
      {"\"é\"&\"日本\"&A1",
       {{T::String, "é", 0, 3},
        {T::Operator, "&", 3, 1},
        {T::String, "日本", 4, 4},
        {T::Operator, "&", 8, 1},
        {T::CellRef, "A1", 9, 2},
        {T::Eof, "", 11, 0}}},
      {"<>", {{T::Operator, "<>", 0, 2}, {T::Eof, "", 2, 0}}},
      {"<=>=", {{T::Operator, "<=", 0, 2}, {T::Operator, ">=", 2, 2}, {T::Eof, "", 4, 0}}},
      {"=<", {{T::Operator, "=", 0, 1}, {T::Operator, "<", 1, 1}, {T::Eof, "", 2, 0}}},
      {"==", {{T::Operator, "=", 0, 1}, {T::Operator, "=", 1, 1}, {T::Eof, "", 2, 0}}},
      {"><", {{T::Operator, ">", 0, 1}, {T::Operator, "<", 1, 1}, {T::Eof, "", 2, 0}}},
      {"%&*+-/^",
       {{T::Operator, "%", 0, 1},
        {T::Operator, "&", 1, 1},
        {T::Operator, "*", 2, 1},
        {T::Operator, "+", 3, 1},
        {T::Operator, "-", 4, 1},
        {T::Operator, "/", 5, 1},
        {T::Operator, "^", 6, 1},
        {T::Eof, "", 7, 0}}},
      {"{1,2;3}#",
       {{T::LBrace, "{", 0, 1},
        {T::Number, "1", 1, 1},
        {T::Comma, ",", 2, 1},
        {T::Number, "2", 3, 1},
        {T::Semicolon, ";", 4, 1},
        {T::Number, "3", 5, 1},
        {T::RBrace, "}", 6, 1},
        {T::Hash, "#", 7, 1},
        {T::Eof, "", 8, 0}}},
      // The five white-space characters separate tokens and are skipped.
      {" \t1\n\r\f+ 2 ",
       {{T::Number, "1", 2, 1},
        {T::Operator, "+", 6, 1},
        {T::Number, "2", 8, 1},
        {T::Eof, "", 10, 0}}},
      {"", {{T::Eof, "", 0, 0}}},
      // Error literals are read whole; a "#" that starts none of them is a Hash.
      {"#DIV/0!+#N/A",
       {{T::Error, "#DIV/0!", 0, 7},
        {T::Operator, "+", 7, 1},
        {T::Error, "#N/A", 8, 4},
        {T::Eof, "", 12, 0}}},
      {"#REF!#", {{T::Error, "#REF!", 0, 5}, {T::Hash, "#", 5, 1}, {T::Eof, "", 6, 0}}},
      {"#NAME?#SPILL!#LOADING!#VALUE!#SIZE!#CIRCULAR!",
       {{T::Error, "#NAME?", 0, 6},
        {T::Error, "#SPILL!", 6, 7},
        {T::Error, "#LOADING!", 13, 9},
        {T::Error, "#VALUE!", 22, 7},
        {T::Error, "#SIZE!", 29, 6},
        {T::Error, "#CIRCULAR!", 35, 10},
        {T::Eof, "", 45, 0}}},
      // Three literals that share "#N": each is read whole, and a "#NUM" without its "!" is
      // a Hash and a name.
      {"#NUM!#N/A#NAME?#NUM",
       {{T::Error, "#NUM!", 0, 5},
        {T::Error, "#N/A", 5, 4},
        {T::Error, "#NAME?", 9, 6},
        {T::Hash, "#", 15, 1},
        {T::Function, "NUM", 16, 3},
        {T::Eof, "", 19, 0}}},
      {"A1#N",  // a spill "#", not the start of "#N/A"
       {{T::CellRef, "A1", 0, 2},
        {T::Hash, "#", 2, 1},
        {T::Function, "N", 3, 1},
        {T::Eof, "", 4, 0}}},
  };
  for (const auto& c : cases) expect_tokens(c.input, c.tokens);
}

TEST(Lexer, Errors) {
  // Each message names the first offending character and its code-point position, even when
  // earlier tokens were valid. An unterminated string reports no position.
  const std::pair<std::string, std::string> cases[] = {
      {"$A1B", "Unexpected character: $ at position 0"},  // marker with a tail
      {"A$1_", "Unexpected character: $ at position 0"},  // row marker with a tail
      {"1+$A$1X", "Unexpected character: $ at position 2"},
      {"$", "Unexpected character: $ at position 0"},
      {"$_", "Unexpected character: $ at position 0"},
      {"_x", "Unexpected character: _ at position 0"},
      {"A\vB", "Unexpected character: \v at position 1"},  // vertical tab is no white space
      {"1 ! 2", "Unexpected character: ! at position 2"},
      {"\"é\"+é", "Unexpected character: é at position 4"},  // position in code points
      {"'abc", "Unterminated string"},
      {"\"it's", "Unterminated string"},
      {"1 + ?", "Unexpected character: ? at position 4"},
      // Error texts match exactly: case matters and details are not part of the literal.
      {"#ref!", "Unexpected character: ! at position 4"},
      {"#div/0!", "Unexpected character: ! at position 6"},
      {"#N/A!", "Unexpected character: ! at position 4"},
  };
  for (const auto& [input, message] : cases) {
    // tokenize stops at the first bad character, and the error is the message string, compared
    // whole.
    auto got = Lexer(input).tokenize();
    ASSERT_FALSE(got.ok()) << input;
    EXPECT_EQ(got.error(), message) << input;
  }
}

TEST(Lexer, NextTokenStopsAtEnd) {
  // The input is five characters long: next_token skips the spaces on both sides, yields A1, and
  // then reports the end with the position at 5.
  Lexer lexer("  A1 ");
  auto first = lexer.next_token();
  // next_token returns a Result of an optional: the Result fails on a lexical error, and the
  // optional is empty once the input is exhausted.
  ASSERT_TRUE(first.ok() && first->has_value());
  EXPECT_EQ((*first)->value, "A1");
  auto end = lexer.next_token();
  ASSERT_TRUE(end.ok());
  EXPECT_FALSE(end->has_value());
  EXPECT_EQ(lexer.position(), 5u);
}

TEST(Lexer, TokenizePartial) {
  struct Case {
    std::string input;
    std::vector<std::string> values;
    std::optional<size_t> error_position;
  };
  // tokenize_partial keeps the tokens read before the first lexical error and gives that error's
  // position, or no position when the whole input lexes. Its list holds no Eof, as the empty list
  // for "  " shows. An unterminated string fails where it starts: in "A1 & 'unfinished" the quote
  // is at 5.
  const Case cases[] = {
      {"1 + ?", {"1", "+"}, 4},
      {"  ", {}, std::nullopt},
      {"SUM(A1", {"SUM", "(", "A1"}, std::nullopt},
      {"A1 & 'unfinished", {"A1", "&"}, 5},
      {"  $", {}, 2},
  };
  for (const auto& c : cases) {
    PartialTokens got = Lexer(c.input).tokenize_partial();
    std::vector<std::string> values;
    for (const Token& t : got.tokens) values.push_back(t.value);
    EXPECT_EQ(values, c.values) << c.input;
    EXPECT_EQ(got.error_position, c.error_position) << c.input;
  }
}

TEST(Lexer, TypeNames) {
  // These names are also what describe prints for each token in failure messages.
  EXPECT_EQ(token_type_name(T::Number), "Number");
  EXPECT_EQ(token_type_name(T::Semicolon), "Semicolon");
  EXPECT_EQ(token_type_name(T::Eof), "Eof");
}

}  // namespace
}  // namespace tabrix
