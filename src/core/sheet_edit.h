// Structural edits of a sheet in place: inserting, deleting and moving whole rows or columns,
// and pasting a block of cells elsewhere.
//
// An edit moves every input and pin whose id is written canonically ("B12"), rewrites every
// formula and every name definition with the reference rewriters (a reference into deleted
// rows or columns becomes "#REF!"), and recalculates once. Ids written any other way ("b12")
// stay where they are, since no reference reaches them. Every argument is checked before
// anything changes, so a refused edit leaves the sheet as it was.
//
// Rows and columns are 1-based here, as in A1 ids: row 1, column 1 is "A".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/sheet.h"

namespace tabrix::edit {

enum class Axis : uint8_t { Rows, Cols };

// Most rows or columns one edit may insert, delete or move: the rewriters are given one entry
// per row or column.
inline constexpr uint32_t kMaxCount = 1048576;

// What an edit did, for a host to show.
struct EditSummary {
  uint64_t cells_moved = 0;         // inputs and pins now under another id (pasted ones too)
  uint64_t cells_removed = 0;       // inputs and pins dropped with their row or column, or
                                    // cleared by a paste of empty cells
  uint64_t formulas_rewritten = 0;  // formulas and name definitions whose text changed
};

// The outcome: a refusal (a message, nothing changed), or the summary together with the
// status of the recalculation (a Cycle leaves the edit stored, as `Sheet::set_cells` does).
struct EditDone {
  EditSummary summary;
  SheetStatus status;
};
using EditResult = Result<EditDone, std::string>;

// Puts `count` empty rows (columns) before row (column) `at`. Refused when `at` is not on the
// grid, `count` is not 1 to kMaxCount, or a cell would be pushed past the last row (column).
EditResult insert(Sheet& sheet, Axis axis, uint32_t at, uint32_t count);
// Deletes the rows (columns) `at` to `at + count - 1`. Refused when they are not all on the
// grid or `count` is not 1 to kMaxCount.
EditResult remove(Sheet& sheet, Axis axis, uint32_t at, uint32_t count);
// Moves the rows (columns) `start` to `start + count - 1` so that the first of them becomes
// row (column) `to`; the rows in between close the gap. Refused when the block does not fit
// the grid before or after the move, or `count` is not 1 to kMaxCount. A block moved onto
// itself changes nothing and does not recalculate.
EditResult move(Sheet& sheet, Axis axis, uint32_t start, uint32_t count, uint32_t to);
// Pastes the bounded range or cell `source` ("A1:B3" or "A1") with its top-left cell at `target`:
// every cell of the target block takes the input and pin of its source cell (relative
// references shifted, a cell without input cleared). Refused for a range or cell id that does
// not parse, an unbounded range, or a block that would leave the grid.
EditResult copy_range(Sheet& sheet, std::string_view source, std::string_view target);

// The last 1-based row or column number an edit can reach. Cannot fail.
uint32_t last_line(Axis axis);

}  // namespace tabrix::edit
