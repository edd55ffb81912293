// Fuzz target: the lexer (`tokenize`, `tokenize_partial`) and the parser on any bytes.
//
// Invariants checked for every input:
// - `tokenize_partial` never fails; its tokens are non-empty, in order, do not overlap and lie
//   inside the text; an error position lies after the last token and inside the text.
// - `tokenize` succeeds exactly when `tokenize_partial` read the whole text, and then yields
//   the same tokens followed by one Eof at the end of the text.
// - Identifier tokens are upper-case ASCII; a string token's value is its inner characters.
// - The parser fails with the lexer's own message when the lexer fails; a tree it builds
//   clones to an identical tree.
// - A tree written back as formula text (fully parenthesised, see `formula_text`) parses to
//   the same tree, unless the added parentheses pass the nesting limit.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/ast.h"
#include "core/lexer.h"
#include "core/parser.h"
#include "core/registry.h"
#include "core/unicode.h"
#include "core/value.h"
#include "fuzz_support.h"

namespace tabrix {
namespace {

bool is_identifier_text(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// The code points [from, to) of `text` as bytes.
std::string_view slice(std::string_view text, size_t from, size_t to) {
  size_t b = byte_offset_of(text, from);
  return text.substr(b, byte_offset_of(text, to) - b);
}

void check_tokens(std::string_view text) {
  const size_t n = fuzz::decoded_length(text);
  PartialTokens partial = Lexer(text).tokenize_partial();
  size_t end = 0;
  for (const Token& t : partial.tokens) {
    FUZZ_CHECK(t.length > 0 && t.position >= end && t.position + t.length <= n, text);
    FUZZ_CHECK(t.token_type != TokenType::Eof, text);
    end = t.position + t.length;
    switch (t.token_type) {
      case TokenType::CellRef:
      case TokenType::Function:
      case TokenType::Boolean:
        FUZZ_CHECK(is_identifier_text(t.value), text);
        break;
      case TokenType::String:
        FUZZ_CHECK(t.length >= 2 && t.value == slice(text, t.position + 1, end - 1), text);
        break;
      default:
        break;
    }
  }
  if (partial.error_position)
    FUZZ_CHECK(*partial.error_position >= end && *partial.error_position < n, text);

  auto full = Lexer(text).tokenize();
  FUZZ_CHECK(full.ok() == !partial.error_position, text);
  if (!full.ok()) return;
  const auto& tokens = *full;
  FUZZ_CHECK(tokens.size() == partial.tokens.size() + 1, text);
  for (size_t i = 0; i < partial.tokens.size(); ++i)
    FUZZ_CHECK(tokens[i] == partial.tokens[i], text);
  const Token& eof = tokens.back();
  FUZZ_CHECK(
      eof.token_type == TokenType::Eof && eof.position == n && eof.length == 0 && eof.value.empty(),
      text);
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The text of a tree that the parser reads back as the same tree: every operator in its own
// parentheses, so precedence and associativity play no part; texts in whichever quote they
// do not contain (a token never holds both); numbers by their number text, an infinite one
// (from an overlong literal) as digits that overflow again; names and column ranges that
// spell a boolean ("$TRUE", "$TRUE:$B") with the "$" that keeps them what they are. Recursive: fuzz
// inputs are short.
void write_formula(const AstNode& node, std::string& out) {
  auto cell = [&](const std::string& col, uint32_t row) { out += col + std::to_string(row); };
  std::visit(
      Overloaded{
          [&](const AstNode::Number& n) {
            out += std::isinf(n.value) ? "1" + std::string(400, '0') : number_text(n.value);
          },
          [&](const AstNode::String& s) {
            char q = s.value.find('"') == std::string::npos ? '"' : '\'';
            out += q + s.value + q;
          },
          [&](const AstNode::Boolean& b) { out += b.value ? "TRUE" : "FALSE"; },
          [&](const AstNode::CellRef& r) { cell(r.col, r.row); },
          [&](const AstNode::Range& r) {
            cell(r.start_col, r.start_row);
            out += ':';
            cell(r.end_col, r.end_row);
          },
          [&](const AstNode::ColumnRange& r) { out += "$" + r.start_col + ":$" + r.end_col; },
          [&](const AstNode::RowRange& r) {
            out += std::to_string(r.start_row) + ":" + std::to_string(r.end_row);
          },
          [&](const AstNode::Name& n) {
            // "$TRUE" is the way to write a name that would read as a boolean.
            if (n.name == "TRUE" || n.name == "FALSE") out += '$';
            out += n.name;
          },
          [&](const AstNode::BinaryOp& b) {
            out += '(';
            write_formula(*b.left, out);
            out += operator_info(b.op).spelling;
            write_formula(*b.right, out);
            out += ')';
          },
          [&](const AstNode::UnaryOp& u) {
            out += '(';
            out += operator_info(u.op).spelling;
            write_formula(*u.operand, out);
            out += ')';
          },
          [&](const AstNode::FunctionCall& f) {
            // "$TRUE(...)" calls a function whose name would read as a boolean.
            if (f.name == "TRUE" || f.name == "FALSE") out += '$';
            out += f.name + "(";
            for (size_t i = 0; i < f.args.size(); ++i) {
              if (i) out += ',';
              write_formula(*f.args[i], out);
            }
            out += ')';
          },
          [&](const AstNode::ArrayLiteral& a) {
            out += '{';
            for (size_t r = 0; r < a.rows.size(); ++r) {
              if (r) out += ';';
              for (size_t c = 0; c < a.rows[r].size(); ++c) {
                if (c) out += ',';
                write_formula(*a.rows[r][c], out);
              }
            }
            out += '}';
          },
          [&](const AstNode::SpillRef& r) {
            cell(r.col, r.row);
            out += '#';
          },
          [&](const AstNode::Compare& c) {
            out += '(';
            write_formula(*c.left, out);
            out += operator_info(c.op).spelling;
            write_formula(*c.right, out);
            out += ')';
          },
          [&](const AstNode::ErrorLiteral& e) { out += e.error.display(); },
      },
      node.v);
}

void check_reparse(const AstNode& tree, std::string_view text) {
  std::string printed = "=";
  write_formula(tree, printed);
  auto again = Parser::parse(printed);
  // The report shows the input, the text written and the two trees.
  std::string report =
      std::string(text) + "\nwritten: " + printed + "\ntree: " + to_prefix_text(tree);
  if (!again.ok()) {
    FUZZ_CHECK(again.error().find("nests too deeply") != std::string::npos, report);
    return;
  }
  report += "\nreparsed: " + to_prefix_text(*again);
  FUZZ_CHECK(to_prefix_text(*again) == to_prefix_text(tree), report);
}

void check_parse(std::string_view text) {
  auto tree = Parser::parse(text);
  std::string_view body = text.substr(!text.empty() && text[0] == '=' ? 1 : 0);
  auto tokens = Lexer(body).tokenize();
  if (!tokens.ok()) {
    FUZZ_CHECK(!tree.ok() && tree.error() == tokens.error(), text);
    return;
  }
  if (!tree.ok()) {
    FUZZ_CHECK(!tree.error().empty(), text);
    return;
  }
  AstNode copy = clone_ast(*tree);
  FUZZ_CHECK(to_prefix_text(copy) == to_prefix_text(*tree), text);
  check_reparse(*tree, text);
}

}  // namespace
}  // namespace tabrix

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = tabrix::fuzz::as_view(data, size);
  tabrix::check_tokens(text);
  tabrix::check_parse(text);
  return 0;
}
