// Reference scanning: the character-level matchers, the reference writers, the reading of
// cell-reference tokens and `extract_refs` with its table of token patterns.
#include <algorithm>

#include "core/a1.h"
#include "core/refs.h"
#include "core/refs_frame.h"

namespace tabrix {

// Maps each reference kind to its lowercase label, the label used for that kind of reference.
std::string_view formula_ref_kind_text(FormulaRefKind kind) {
  switch (kind) {
    case FormulaRefKind::Cell:
      return "cell";
    case FormulaRefKind::Range:
      return "range";
    case FormulaRefKind::WholeColumn:
      return "whole_column";
    case FormulaRefKind::WholeRow:
      return "whole_row";
    case FormulaRefKind::Name:
      return "name";
    case FormulaRefKind::Spill:
      return "spill";
  }
  // Reached only for a value outside the listed enumerators, which then reads as "cell".
  return "cell";
}

namespace refs {

// ---- Reading cell-reference tokens ----

std::optional<RefParts> parse_ref(std::string_view token_text) {
  // d ends on the first digit, so everything before it must be ASCII letters and any other
  // character rejects the token; "AB12" gives letters "AB" and row 12, while "$A1" is refused at
  // the "$". Row 0 is accepted here; endpoint_cell rejects it.
  size_t d = 0;
  while (d < token_text.size() && !is_ascii_digit(token_text[d])) {
    if (!is_ascii_letter(token_text[d])) return std::nullopt;
    ++d;
  }
  // At least one letter and at least one character after the letters are required; whether that
  // tail is a valid row is left to parse_u32.
  if (d == 0 || d == token_text.size()) return std::nullopt;
  auto row = refs_text::parse_u32(token_text.substr(d));
  if (!row) return std::nullopt;
  return RefParts{token_text.substr(0, d), *row};
}

// ---- Character-level matchers ----

namespace {

// Returns the index just past the ASCII letters starting at i, or i itself when there are none.
size_t letter_run_end(std::string_view text, size_t i) {
  while (i < text.size() && is_ascii_letter(text[i])) ++i;
  return i;
}

size_t digit_run_end(std::string_view text, size_t i) {
  while (i < text.size() && is_ascii_digit(text[i])) ++i;
  return i;
}

}  // namespace

// Matches an optional "$", letters, an optional "$" and digits at offset; for "$B$3+1" both flags
// are set and length is 4, which counts from offset and so includes the leading "$".
std::optional<CellMatch> parse_cell(std::string_view text, size_t offset) {
  CellMatch m;
  size_t i = offset;
  if (i < text.size() && text[i] == '$') {
    m.col_abs = true;
    ++i;
  }
  size_t letters_start = i;
  i = letter_run_end(text, i);
  // A run of letters that ends the text is not a cell (there are no digits), so parse_col_letters
  // is left to try it.
  if (i == letters_start || i == text.size()) return std::nullopt;
  std::string_view letters = text.substr(letters_start, i - letters_start);
  if (text[i] == '$') {
    m.row_abs = true;
    // A "$" after the letters must be followed by more text, or there can be no row.
    if (++i == text.size()) return std::nullopt;
  }
  size_t digits_start = i;
  i = digit_run_end(text, i);
  if (i == digits_start) return std::nullopt;
  // A letter or "_" right after the digits makes the run part of a longer word such as "A1B" or
  // "A1_x", so it is not a reference.
  if (i < text.size() && (is_ascii_letter(text[i]) || text[i] == '_')) return std::nullopt;
  auto col = a1::column_number(letters);
  auto row = refs_text::parse_u32(text.substr(digits_start, i - digits_start));
  // Row 0 is refused, and so are letters that a1::column_number cannot turn into a column.
  if (!col || !row || *row == 0) return std::nullopt;
  m.length = i - offset;
  m.col = *col;
  m.row = *row;
  return m;
}

// Matches a whole-column endpoint: an optional "$" and letters. Unlike parse_cell, the letters may
// end the text, but a following digit or "_" refuses the match.
std::optional<LineMatch> parse_col_letters(std::string_view text, size_t offset) {
  LineMatch m;
  size_t i = offset;
  if (i < text.size() && text[i] == '$') {
    m.abs = true;
    ++i;
  }
  size_t letters_start = i;
  i = letter_run_end(text, i);
  if (i == letters_start) return std::nullopt;
  if (i < text.size() && (text[i] == '_' || is_ascii_digit(text[i]))) return std::nullopt;
  auto col = a1::column_number(text.substr(letters_start, i - letters_start));
  if (!col) return std::nullopt;
  m.length = i - offset;
  m.number = *col;
  return m;
}

// Matches a whole-row endpoint of digits only; a following letter, "." or "_" (as in "3.5" or
// "3A") refuses it. The "$" flag is always false here; match_row_range sets it.
std::optional<LineMatch> parse_row_num(std::string_view text, size_t offset) {
  size_t i = digit_run_end(text, offset);
  if (i == offset) return std::nullopt;
  if (i < text.size() && (is_ascii_letter(text[i]) || text[i] == '.' || text[i] == '_'))
    return std::nullopt;
  auto row = refs_text::parse_u32(text.substr(offset, i - offset));
  if (!row || *row == 0) return std::nullopt;
  return LineMatch{i - offset, *row, false};
}

// ---- Writers ----

void write_cell(bool col_abs, uint64_t col, bool row_abs, uint64_t row, std::string& out) {
  if (col_abs) out += '$';
  a1::append_column_letters(out, col);
  if (row_abs) out += '$';
  refs_text::append_decimal(out, row);
}

// Adds 1 to 0-based coordinates after widening to 64 bits, so UINT32_MAX does not wrap to 0.
void write_cell_indexed(bool col_abs, uint32_t col, bool row_abs, uint32_t row, std::string& out) {
  write_cell(col_abs, uint64_t(col) + 1, row_abs, uint64_t(row) + 1, out);
}

// Takes (col, row) but passes row first to format_cell_id.
std::string format_cell(uint32_t col, uint32_t row) {
  return range::format_cell_id(row, col);
}

// ---- extract_refs ----

namespace {

// A cell-reference token's 0-based position when it is a valid endpoint: a readable row of at
// least 1 and a usable column.
std::optional<CellCoord> endpoint_cell(const Token& t) {
  // Converts to 0-based; a row of 0 is refused first, so the subtraction cannot wrap, and a
  // saturated column of UINT32_MAX counts as unusable.
  auto parts = parse_ref(t.value);
  if (!parts || parts->row == 0) return std::nullopt;
  uint32_t col = a1::column_number_saturating(parts->letters);
  if (col == UINT32_MAX) return std::nullopt;
  return CellCoord{parts->row - 1, col - 1};
}

// Every cell of the rectangle between two corners, row by row, within the cell budgets.
void list_rectangle(CellCoord a, CellCoord b, uint64_t& budget, std::vector<CellCoord>& out) {
  // The corners are normalised, so "B3:A1" lists the same cells as "A1:B3".
  uint32_t r0 = std::min(a.row, b.row), r1 = std::max(a.row, b.row);
  uint32_t c0 = std::min(a.col, b.col), c1 = std::max(a.col, b.col);
  // For A1:B3 (rows 0..2, columns 0..1) this is 3 * 2 = 6 cells.
  uint64_t count = (uint64_t(r1 - r0) + 1) * (uint64_t(c1 - c0) + 1);
  // A range over either cap lists no cells and leaves the budget untouched; extract_refs still
  // reports the reference, with empty cells.
  if (count > kMaxRangeCells || count > budget) return;
  budget -= count;
  out.reserve(size_t(count));
  // 64-bit loop counters keep the <= test from wrapping at the top of the uint32 range.
  for (uint64_t r = r0; r <= r1; ++r)
    for (uint64_t c = c0; c <= c1; ++c) out.push_back(CellCoord{uint32_t(r), uint32_t(c)});
}

}  // namespace

std::vector<FormulaRef> extract_refs(std::string_view formula) {
  std::vector<FormulaRef> found;
  // Only text starting with "=" is a formula; the lexer sees the rest, so token positions are 1
  // short of formula offsets, which explains the +1 on start and end below.
  if (formula.empty() || formula[0] != '=') return found;
  auto tokens = Lexer(formula.substr(1)).tokenize();
  // A formula the lexer rejects yields no references at all.
  if (!tokens) return found;
  const std::vector<Token>& toks = *tokens;
  refs_text::CharCursor cursor(formula);
  // One budget for the whole formula, so many ranges together cannot list more than
  // kMaxFormulaCells cells.
  uint64_t budget = kMaxFormulaCells;
  for (size_t i = 0; i < toks.size();) {
    TokenPattern p = match_token_pattern(toks, i);
    if (p.kind == TokenPattern::None) {
      i += p.consumed;
      continue;
    }
    const Token& first = toks[i];
    const Token& last = toks[i + p.consumed - 1];
    FormulaRef ref;
    ref.start = 1 + first.position;
    ref.end = 1 + last.position + last.length;
    switch (p.kind) {
      case TokenPattern::Cell:
      case TokenPattern::Spill:
        ref.kind = p.kind == TokenPattern::Cell ? FormulaRefKind::Cell : FormulaRefKind::Spill;
        // An endpoint that fails endpoint_cell leaves cells empty, but the reference is still
        // reported.
        if (auto c = endpoint_cell(first)) ref.cells.push_back(*c);
        break;
      case TokenPattern::Range:
        ref.kind = FormulaRefKind::Range;
        if (auto a = endpoint_cell(first))
          if (auto b = endpoint_cell(last)) list_rectangle(*a, *b, budget, ref.cells);
        break;
      case TokenPattern::WholeColumn:
        ref.kind = FormulaRefKind::WholeColumn;
        break;
      case TokenPattern::WholeRow:
        ref.kind = FormulaRefKind::WholeRow;
        break;
      case TokenPattern::Name:
        ref.kind = FormulaRefKind::Name;
        ref.text = first.value;
        break;
      case TokenPattern::None:
        break;
    }
    // Non-name references take their text from the formula between start and end, so "$" signs and
    // anything between the tokens are kept; names keep the token's value.
    if (ref.kind != FormulaRefKind::Name) ref.text = std::string(cursor.slice(ref.start, ref.end));
    found.push_back(std::move(ref));
    i += p.consumed;
  }
  return found;
}

// The pattern table: at token i, the first matching row decides.
TokenPattern match_token_pattern(const std::vector<Token>& toks, size_t i) {
  // Positions past the end give no type, so every lookahead comparison there is false.
  auto type_at = [&](size_t k) {
    return k < toks.size() ? std::optional<TokenType>(toks[k].token_type) : std::nullopt;
  };
  // A column endpoint such as "C" in "A:C" lexes as a Function token made only of letters.
  auto column_word = [&](size_t k) {
    return type_at(k) == TokenType::Function && is_ascii_letters(toks[k].value);
  };
  // Within each token type the checks run in order: "1:5" is a whole row, "A1:B2" a range before
  // "A1#" a spill before a lone cell, and a letters-only Function pair around a colon is a whole
  // column.
  switch (toks[i].token_type) {
    case TokenType::Number:
      if (type_at(i + 1) == TokenType::Colon && type_at(i + 2) == TokenType::Number)
        return {TokenPattern::WholeRow, 3};
      break;
    case TokenType::CellRef:
      if (type_at(i + 1) == TokenType::Colon && type_at(i + 2) == TokenType::CellRef)
        return {TokenPattern::Range, 3};
      if (type_at(i + 1) == TokenType::Hash) return {TokenPattern::Spill, 2};
      return {TokenPattern::Cell, 1};
    case TokenType::Function:
      if (column_word(i) && type_at(i + 1) == TokenType::Colon && column_word(i + 2))
        return {TokenPattern::WholeColumn, 3};
      // A name followed by "(" is a call, not a reference; only the name is consumed, so its
      // arguments are scanned on the next turns.
      if (type_at(i + 1) == TokenType::LParen) return {TokenPattern::None, 1};
      return {TokenPattern::Name, 1};
    default:
      break;
  }
  return {TokenPattern::None, 1};
}

}  // namespace refs
}  // namespace tabrix
