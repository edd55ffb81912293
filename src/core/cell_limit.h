// The bounds on what a formula may build. The one bound on array sizes: ranges, array literals,
// element-wise results, SEQUENCE and IF hold at most `kMaxArrayCells` cells, checked before any
// cell is computed, and a range larger than that lists no cells as dependencies or references.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

// The longest text a formula may produce. Each "=A1&A1" doubles a text, so a short chain
// would otherwise exhaust memory; no real sheet comes near the bound.
inline constexpr size_t kMaxTextBytes = size_t(32) << 20;

// Whether a text fits; the `Size` failure "text exceeds 33554432 bytes" when it does not.
// Cannot fail.
inline std::optional<FormulaError> text_limit_failure(const std::string& text) {
  if (text.size() <= kMaxTextBytes) return std::nullopt;
  return FormulaError::size("text exceeds " + std::to_string(kMaxTextBytes) + " bytes");
}

}  // namespace tabrix
