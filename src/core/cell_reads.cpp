/*
 * Parses A1 cell identifiers and finds the cells a formula's syntax tree reads. for_each_read
 * walks the tree, reports single and spill references as identifiers and ranges as rectangles,
 * with whole-column and whole-row ranges bounded by max_row and max_col. span drops any rectangle
 * over kMaxArrayCells, so an oversized range reports nothing. expand_rect and collect_refs_inner
 * flatten rectangles into identifiers, row by row.
 */
#include "core/cell_reads.h"

#include <algorithm>

#include "core/a1.h"
#include "core/ascii.h"
#include "core/ast.h"
#include "core/cell_limit.h"

namespace tabrix::dag {

// Accepts one optional '+' and then digits only. Empty text or a lone "+" gives null, and so does
// "4294967296", the first value past UINT32_MAX. Because n is checked after every digit, it never
// exceeds UINT32_MAX before the multiply, so the uint64_t cannot wrap. "0" is accepted here.
std::optional<uint32_t> row_number(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : s) {
    if (!is_ascii_digit(c)) return std::nullopt;
    n = n * 10 + uint64_t(c - '0');
    if (n > UINT32_MAX) return std::nullopt;
  }
  return uint32_t(n);
}

std::optional<ColRow> parse_cell_id(std::string_view text) {
  size_t digit = 0;
  while (digit < text.size() && !is_ascii_digit(text[digit])) ++digit;
  // Letters must come first and digits must follow: "A" and "12" both fail. For "AB12", digit is 2
  // and the row text is "12".
  if (digit == text.size() || digit == 0) return std::nullopt;
  for (size_t i = 0; i < digit; ++i)
    if (!is_ascii_letter(text[i])) return std::nullopt;
  // (A "+" would stand before the first digit and fail the letter check above.)
  auto row = row_number(text.substr(digit));
  // Row 0 is rejected here, since row_number alone accepts it.
  if (!row || *row == 0) return std::nullopt;
  return ColRow{a1::column_number_bytes(text.substr(0, digit)), *row};
}

bool is_canonical_cell_id(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_ascii_upper(text[i])) ++i;
  // Canonical means upper-case letters then digits with no leading zero, so "a1", "A01" and "A0"
  // are all false.
  if (i == 0 || i == text.size() || text[i] == '0') return false;
  for (size_t j = i; j < text.size(); ++j)
    if (!is_ascii_digit(text[j])) return false;
  return true;
}

namespace {

// The rectangle two corners span, unless it has more cells than a range may read.
std::optional<CellRect> span(std::string_view letters1, uint32_t row1, std::string_view letters2,
                             uint32_t row2) {
  const uint32_t c1 = a1::column_number_bytes(letters1), c2 = a1::column_number_bytes(letters2);
  // Corners are normalised, so "B3:A1" and "A1:B3" give the same rectangle with rows 1 to 3.
  const CellRect r{std::min(row1, row2), std::max(row1, row2), std::min(c1, c2), std::max(c1, c2)};
  // Each side is checked first so that the product of two 32-bit spans cannot wrap.
  if (exceeds_cell_limit(uint64_t(r.last_row) - r.first_row + 1,
                         uint64_t(r.last_col) - r.first_col + 1))
    return std::nullopt;
  return r;
}

void append_ids(std::vector<std::string>& out, const CellRect& r) {
  std::vector<std::string> letters;
  // The loop counters are 64-bit, so `<=` still ends when the last column or row is UINT32_MAX.
  // Column letters are built once and reused for every row.
  for (uint64_t c = r.first_col; c <= r.last_col; ++c) letters.push_back(a1::column_letters(c));
  // The order is row-major: A1:B2 gives A1, B1, A2, B2.
  for (uint64_t row = r.first_row; row <= r.last_row; ++row) {
    std::string digits = std::to_string(row);
    for (const std::string& l : letters) out.push_back(l + digits);
  }
}

}  // namespace

void expand_rect(std::vector<std::string>& out, std::string_view letters1, uint32_t row1,
                 std::string_view letters2, uint32_t row2) {
  if (auto r = span(letters1, row1, letters2, row2)) append_ids(out, *r);
}

void for_each_read(const AstNode& node, uint32_t max_row, uint32_t max_col,
                   const std::function<void(std::string)>& cell,
                   const std::function<void(const CellRect&)>& rect) {
  auto range = [&](std::string_view l1, uint32_t r1, std::string_view l2, uint32_t r2) {
    if (auto r = span(l1, r1, l2, r2)) rect(*r);
  };
  walk(node, [&](const AstNode& n) {
    if (auto* c = n.get_if<AstNode::CellRef>()) {
      cell(c->col + std::to_string(c->row));
    } else if (auto* r = n.get_if<AstNode::Range>()) {
      range(r->start_col, r->start_row, r->end_col, r->end_row);
    } else if (auto* cr = n.get_if<AstNode::ColumnRange>()) {
      // A whole-column range runs from row 1 to max_row.
      range(cr->start_col, 1, cr->end_col, max_row);
    } else if (auto* rr = n.get_if<AstNode::RowRange>()) {
      // A whole-row range runs from column A to the letters of max_col.
      range("A", rr->start_row, a1::column_letters(max_col), rr->end_row);
    } else if (auto* s = n.get_if<AstNode::SpillRef>()) {
      // A spill reference reports only its anchor cell.
      cell(s->col + std::to_string(s->row));
    }
  });
}

void collect_refs_inner(const AstNode& node, std::vector<std::string>& out, uint32_t max_row,
                        uint32_t max_col) {
  for_each_read(
      node, max_row, max_col, [&](std::string id) { out.push_back(std::move(id)); },
      [&](const CellRect& r) { append_ids(out, r); });
}

}  // namespace tabrix::dag
