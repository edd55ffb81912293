// The one bound on array sizes: ranges, array literals, element-wise results, SEQUENCE and
// IF hold at most `kMaxArrayCells` cells, checked before any cell is computed, and a range
// larger than that lists no cells as dependencies or references.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/value.h"

namespace tabrix {

inline constexpr uint64_t kMaxArrayCells = 100000;

// True when an array of rows x cols would hold more than `kMaxArrayCells` cells; an empty
// shape never does. Safe for any 64-bit counts. Cannot fail.
inline bool exceeds_cell_limit(uint64_t rows, uint64_t cols) {
  if (rows == 0 || cols == 0) return false;
  // Either count alone past the limit would overflow the product for huge inputs.
  if (rows > kMaxArrayCells || cols > kMaxArrayCells) return true;
  return rows * cols > kMaxArrayCells;
}

// The `Size` failure "{what} exceeds 100000 cells" ("range", "SEQUENCE", ...), the one text
// of every array limit. Cannot fail.
inline FormulaError cell_limit_error(std::string_view what) {
  return FormulaError::size(std::string(what) + " exceeds " + std::to_string(kMaxArrayCells) +
                            " cells");
}

}  // namespace tabrix
