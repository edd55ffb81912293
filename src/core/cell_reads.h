// The cells a formula reads, as the dependency graph sees them: reading an id into 1-based
// column and row numbers, writing column letters, expanding rectangles into ids, and
// collecting the cells a syntax tree reads. The operations keep the `dag::` names the sheet
// has always called them by.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tabrix {

struct AstNode;

namespace dag {

struct ColRow {
  uint32_t col;  // 1-based
  uint32_t row;  // 1-based
};

// A row number of 32 bits: one optional "+", then ASCII digits only (0 included); nothing
// otherwise. Cannot fail.
std::optional<uint32_t> row_number(std::string_view s);
// "B12" -> column 2, row 12. Refuses ids without letters before the first digit, with a
// non-letter there, or whose row is not a 32-bit number other than 0 (one leading "+"
// allowed).
std::optional<ColRow> parse_cell_id(std::string_view text);
// True when the id is written canonically: upper-case letters and a row without leading
// zeros or sign, as references write cells. Cannot fail.
bool is_canonical_cell_id(std::string_view text);
// Appends the ids of every cell of the rectangle spanned by two corners, or nothing when it
// has more than 100000 cells. Cannot fail.
void expand_rect(std::vector<std::string>& out, std::string_view letters1, uint32_t row1,
                 std::string_view letters2, uint32_t row2);
// Appends the ids of every cell the tree reads (depth first; whole columns and rows reach
// the bounds). Iterative. Cannot fail.
void collect_refs_inner(const AstNode& node, std::vector<std::string>& out, uint32_t max_row,
                        uint32_t max_col);

// A rectangle of cells by 1-based rows and columns, first <= last; a row may be 0, which
// names no cell a sheet writes canonically ("A0" is a cell id of its own).
struct CellRect {
  uint32_t first_row, last_row;
  uint32_t first_col, last_col;
};
// What collect_refs_inner lists, without writing an id per cell of a range: `cell` gets the
// id of each cell and spill reference, `rect` each range of at most 100000 cells (larger
// ones read nothing), in the same order. Cannot fail unless a callback does.
void for_each_read(const AstNode& node, uint32_t max_row, uint32_t max_col,
                   const std::function<void(std::string)>& cell,
                   const std::function<void(const CellRect&)>& rect);

}  // namespace dag
}  // namespace tabrix
