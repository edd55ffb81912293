/*
 * Keeps sheet values in an insertion-ordered map and mirrors, in a paged position index, each
 * canonical id's map slot plus one, so 0 means no value. Writes and erasures update both
 * structures; when an erasure changes the map's layout, the whole index is rebuilt from the map.
 */
#include "core/cell_values.h"

#include <algorithm>

namespace tabrix {

const CellValue* CellValues::find(CellCoord cell) const {
  // A zero slot means no canonical value at this position; a stored slot can still give null from
  // at_slot.
  const uint32_t slot = slots_.get(id_position(cell));
  return slot ? map_.at_slot(slot - 1) : nullptr;
}

const CellValue* CellValues::find(std::string_view id) const {
  if (auto at = a1::canonical_position(id)) return find(*at);
  return map_.find(id);
}

void CellValues::read_rect(CellCoord corner, uint32_t rows, uint32_t cols,
                           std::vector<CellValue>& out) const {
  const size_t base = out.size();
  // Cells without a value keep the default value; results go row by row at index r * cols + c.
  out.resize(base + size_t(rows) * cols);
  for (uint32_t c = 0; c < cols; ++c) {
    const uint32_t col = id_position(CellCoord{0, corner.col + c}).col;
    // Down the column a page at a time: one lookup serves up to 64 rows.
    for (uint32_t r = 0; r < rows;) {
      const uint32_t row = corner.row + r;
      // With 64-row pages, corner row 60 and 10 rows reads 4 rows from one page, then 6 from the
      // next.
      const uint32_t first = row % kPageRows;
      const uint32_t run = std::min(kPageRows - first, rows - r);
      if (const PositionIndex::Page* p = slots_.page(CellCoord{row, col}))
        for (uint32_t k = 0; k < run; ++k)
          if (const uint32_t slot = (*p)[first + k])
            if (const CellValue* v = map_.at_slot(slot - 1))
              out[base + size_t(r + k) * cols + c] = *v;
      r += run;
    }
  }
}

void CellValues::set(std::string_view id, std::optional<CellCoord> at, CellValue value) {
  if (at) {
    // A present canonical id is replaced in place, found by position.
    if (const uint32_t slot = slots_.get(*at))
      if (CellValue* present = map_.at_slot(slot - 1)) {
        *present = std::move(value);
        return;
      }
  }
  // The slot end grows only when the id is new; only then does a canonical id get its slot plus
  // one in the index.
  const size_t slot = map_.slot_end();
  map_.set(id, std::move(value));
  if (at && map_.slot_end() != slot) slots_.set(*at, uint32_t(slot + 1));
}

bool CellValues::erase(std::string_view id) {
  if (!map_.erase(id)) return false;
  // A different layout means the map renumbered its slots, so every stored position is stale.
  if (map_.layout() != layout_) {
    reindex();
  } else if (auto at = a1::canonical_position(id)) {
    slots_.reset(*at);
  }
  return true;
}

void CellValues::clear() {
  map_.clear();
  slots_.clear();
  layout_ = map_.layout();
}

void CellValues::reindex() {
  slots_.clear();
  for (size_t i = 0; i < map_.slot_end(); ++i)
    if (map_.at_slot(i))
      if (auto at = a1::canonical_position(map_.key_at_slot(i))) slots_.set(*at, uint32_t(i + 1));
  layout_ = map_.layout();
}

}  // namespace tabrix
