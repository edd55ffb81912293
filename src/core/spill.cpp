// Spill placement and pins: how a result occupies the cells right of and below its anchor,
// what blocks it, and the sheet's pinned arrays.
#include <algorithm>

#include "core/a1.h"
#include "core/cell_reads.h"
#include "core/sheet.h"

namespace tabrix {

namespace {

// Up to this many regions a lookup scans them all; beyond, it goes through the tiles.
constexpr size_t kScanRegions = 8;

// The cells of [start, start + n) in 64-bit arithmetic: exclusive ends past 32 bits stay exact.
uint64_t end_of(uint32_t start, uint32_t n) {
  return uint64_t(start) + n;
}

}  // namespace

void PlacedSpills::add(CellCoord origin, std::string anchor, SharedArray array) {
  const uint32_t index = uint32_t(regions_.size());
  const uint32_t rows = array->rows, cols = array->cols;
  regions_.push_back(Region{origin, rows, cols, std::move(anchor), std::move(array)});
  const uint32_t last_row = origin.row + (rows - 1), last_col = origin.col + (cols - 1);
  for (uint32_t ct = origin.col / kTile; ct <= last_col / kTile; ++ct)
    for (uint32_t rt = origin.row / kTile; rt <= last_row / kTile; ++rt) {
      auto [it, added] = first_.try_emplace(tile_key(rt, ct), kEnd);
      links_.push_back(Link{index, it->second});
      it.value() = uint32_t(links_.size() - 1);
    }
}

template <class F>
void PlacedSpills::for_each_near(CellCoord corner, uint32_t rows, uint32_t cols, F f) const {
  if (regions_.size() <= kScanRegions) {
    for (const Region& r : regions_) f(r);
    return;
  }
  const uint64_t last_row = end_of(corner.row, rows) - 1, last_col = end_of(corner.col, cols) - 1;
  const uint64_t tiles =
      (last_row / kTile - corner.row / kTile + 1) * (last_col / kTile - corner.col / kTile + 1);
  // A rectangle over more tiles than there are regions is cheaper to test region by region.
  if (tiles >= regions_.size()) {
    for (const Region& r : regions_) f(r);
    return;
  }
  for (uint64_t ct = corner.col / kTile; ct <= last_col / kTile; ++ct)
    for (uint64_t rt = corner.row / kTile; rt <= last_row / kTile; ++rt) {
      auto it = first_.find(tile_key(uint32_t(rt), uint32_t(ct)));
      if (it == first_.end()) continue;
      for (uint32_t l = it->second; l != kEnd; l = links_[l].next) f(regions_[links_[l].region]);
    }
}

const PlacedSpills::Region* PlacedSpills::at(CellCoord cell) const {
  if (regions_.empty()) return nullptr;
  cell = id_position(cell);
  const Region* found = nullptr;
  for_each_near(cell, 1, 1, [&](const Region& r) {
    if (r.contains(cell)) found = &r;
  });
  return found;
}

const PlacedSpills::Region* PlacedSpills::at(std::string_view id) const {
  if (regions_.empty()) return nullptr;
  auto cell = a1::canonical_position(id);
  return cell ? at(*cell) : nullptr;
}

const CellValue* PlacedSpills::find(CellCoord cell) const {
  const Region* r = at(cell);
  if (!r) return nullptr;
  cell = id_position(cell);
  return &r->array->at(cell.row - r->origin.row, cell.col - r->origin.col);
}

const CellValue* PlacedSpills::find(std::string_view id) const {
  if (regions_.empty()) return nullptr;
  auto cell = a1::canonical_position(id);
  return cell ? find(*cell) : nullptr;
}

const PlacedSpills::Region* PlacedSpills::covering(CellCoord corner, uint32_t rows,
                                                   uint32_t cols) const {
  if (rows == 0 || cols == 0) return nullptr;
  const Region* r = at(corner);
  const CellCoord far{corner.row + (rows - 1), corner.col + (cols - 1)};
  // (at() reads the last column index as the one before it; the rectangle itself must lie
  // inside the region.)
  return r && r->contains(corner) && r->contains(far) ? r : nullptr;
}

bool PlacedSpills::meets(CellCoord corner, uint32_t rows, uint32_t cols) const {
  bool met = false;
  for_each_near(corner, rows, cols,
                [&](const Region& r) { met = met || r.meets(corner, rows, cols); });
  return met;
}

void PlacedSpills::meeting(CellCoord corner, uint32_t rows, uint32_t cols,
                           std::vector<const Region*>& out) const {
  if (regions_.empty() || rows == 0 || cols == 0) return;
  const size_t first = out.size();
  for_each_near(corner, rows, cols, [&](const Region& r) {
    if (r.meets(corner, rows, cols)) out.push_back(&r);
  });
  // A region listed in several tiles the rectangle meets is kept once.
  std::sort(out.begin() + first, out.end());
  out.erase(std::unique(out.begin() + first, out.end()), out.end());
}

void PlacedSpills::overlay(CellCoord corner, uint32_t rows, uint32_t cols, CellValue* out) const {
  if (regions_.empty() || rows == 0 || cols == 0) return;
  const uint64_t row_end = end_of(corner.row, rows), col_end = end_of(corner.col, cols);
  std::vector<const Region*> met;
  meeting(corner, rows, cols, met);
  for (const Region* r : met) {
    const uint32_t r0 = std::max(corner.row, r->origin.row);
    const uint32_t r1 = uint32_t(std::min(row_end, end_of(r->origin.row, r->rows)));
    const uint32_t c0 = std::max(corner.col, r->origin.col);
    const uint32_t c1 = uint32_t(std::min(col_end, end_of(r->origin.col, r->cols)));
    for (uint32_t row = r0; row < r1; ++row) {
      CellValue* dst = out + size_t(row - corner.row) * cols + (c0 - corner.col);
      const CellValue* src = &r->array->at(row - r->origin.row, c0 - r->origin.col);
      std::copy(src, src + (c1 - c0), dst);
    }
  }
  // The last column index reads the cells of the one before it (see id_position).
  if (col_end == uint64_t(UINT32_MAX) + 1)
    for (uint32_t i = 0; i < rows; ++i)
      if (const CellValue* v = find(CellCoord{corner.row + i, UINT32_MAX}))
        out[size_t(i) * cols + (cols - 1)] = *v;
}

void PlacedSpills::clear() {
  regions_.clear();
  first_.clear();
  links_.clear();
}

// A page's rows are the bits of one word.
static_assert(PositionIndex::kPageRows == 64);

void InputCells::add(CellCoord cell) {
  blocks_[PositionIndex::page_key(cell)] |= uint64_t(1) << (cell.row % 64);
}

bool InputCells::any_besides_corner(CellCoord corner, uint32_t rows, uint32_t cols) const {
  if (blocks_.empty() || rows == 0 || cols == 0) return false;
  const uint64_t row_end = end_of(corner.row, rows), col_end = end_of(corner.col, cols);
  // The bits of block `b` for the rows of the rectangle, the corner left out in its column.
  auto mask = [&](uint64_t col, uint64_t b) {
    const uint64_t lo = std::max<uint64_t>(corner.row, b * 64);
    const uint64_t hi = std::min<uint64_t>(row_end, b * 64 + 64);  // exclusive
    if (lo >= hi) return uint64_t(0);
    const uint64_t n = hi - lo;
    uint64_t m = (n == 64 ? ~uint64_t(0) : ((uint64_t(1) << n) - 1)) << (lo - b * 64);
    if (col == corner.col && corner.row / 64 == b) m &= ~(uint64_t(1) << (corner.row % 64));
    return m;
  };
  const uint64_t blocks = (col_end - corner.col) * ((row_end - 1) / 64 - corner.row / 64 + 1);
  if (blocks > blocks_.size()) {
    // Fewer blocks hold inputs than the rectangle spans: test those.
    for (const auto& [key, bits] : blocks_) {
      const uint64_t col = key >> 32, b = key & UINT32_MAX;
      if (col >= corner.col && col < col_end && (bits & mask(col, b))) return true;
    }
    return false;
  }
  for (uint64_t col = corner.col; col < col_end; ++col)
    for (uint64_t b = corner.row / 64; b <= (row_end - 1) / 64; ++b) {
      auto it = blocks_.find(PositionIndex::page_key(CellCoord{uint32_t(b * 64), uint32_t(col)}));
      if (it != blocks_.end() && (it->second & mask(col, b))) return true;
    }
  return false;
}

const SpillRegion* Sheet::spill_at(std::string_view cell_id) const {
  return spill_.regions.find(cell_id);
}

const std::string* Sheet::owner_of(std::string_view cell_id) const {
  const PlacedSpills::Region* r = spill_.placed.at(cell_id);
  return r ? &r->anchor : nullptr;
}

const ArrayValue* Sheet::spill_array(std::string_view cell_id) const {
  const SharedArray* array = spill_.arrays.find(cell_id);
  return array ? array->get() : nullptr;
}

// Places a single value at its anchor, unless the anchor lies in a region placed earlier in
// this pass (see place_result).
void place_value(CellValues& values, const SpillState& spill, const std::string& anchor,
                 std::optional<CellCoord> at, CellValue value) {
  if (at && !spill.placed.empty() && spill.placed.at(*at)) return;
  values.set(anchor, at, std::move(value));
}

// Places one result at its anchor: a single value in place, a larger array into the cells
// right of and below the anchor unless one of them holds an input (`inputs`) or was written
// by a region placed earlier in this pass.
void place_result(CellValues& values, SpillState& spill, const std::string& anchor,
                  SharedArray shared, const InputCells& inputs) {
  const ArrayValue& array = *shared;
  auto origin = dag::parse_cell_id(anchor);
  // Ids written in another form than references use ("a1", "A01") name cells of their own;
  // their letters and digits say nothing about neighbours, so they do not spill.
  const bool canonical = origin && dag::is_canonical_cell_id(anchor);
  const CellCoord at = canonical ? CellCoord{origin->row - 1, origin->col - 1} : CellCoord{};
  // An anchor inside a region placed earlier in this pass (only a pin without input can be
  // there) stays that region's cell: placing over it would give the cell two owners.
  if (canonical && spill.placed.at(at)) return;
  if (array.rows == 1 && array.cols == 1) {
    values.set(anchor, array.data[0]);
    return;
  }
  if (!canonical) {
    values.set(anchor, array.first());
    return;
  }
  if (array.rows > 0 && array.cols > 0) {
    // Targets past the last row or column cannot be written: the spill is blocked.
    if (uint64_t(origin->row) + array.rows - 1 > UINT32_MAX ||
        uint64_t(origin->col) + array.cols - 1 > UINT32_MAX ||
        inputs.any_besides_corner(at, array.rows, array.cols) ||
        spill.placed.meets(at, array.rows, array.cols)) {
      values.set(anchor, CellValue::error(FormulaError::spill()));
      return;
    }
    values.set(anchor, array.data[0]);
    spill.placed.add(at, anchor, shared);
  } else {
    // An empty result leaves nothing to show at the anchor.
    values.set(anchor, CellValue());
  }
  spill.regions.set(anchor, SpillRegion{anchor, array.rows, array.cols});
  spill.arrays.set(anchor, std::move(shared));
}

std::optional<SpillError> Sheet::pin_value(std::string cell_id,
                                           std::vector<std::vector<CellValue>> rows) {
  if (rows.empty()) return SpillError{"array must have at least one row"};
  if (rows[0].empty()) return SpillError{"array must have at least one column"};
  const size_t cols = rows[0].size();
  for (const auto& row : rows)
    if (row.size() != cols) return SpillError{"rows must all have the same length"};
  if (uint64_t(rows.size()) * cols > UINT32_MAX || rows.size() > UINT32_MAX)
    return SpillError{"array is too large"};
  std::vector<CellValue> data;
  data.reserve(rows.size() * cols);
  for (auto& row : rows)
    for (auto& v : row) data.push_back(std::move(v));
  pins_.set(cell_id, std::make_shared<const ArrayValue>(uint32_t(rows.size()), uint32_t(cols),
                                                        std::move(data)));
  structure_changed();
  recalculate();
  return std::nullopt;
}

void Sheet::unpin_value(std::string_view cell_id) {
  if (!pins_.contains(cell_id)) return;
  // An anchor without input of its own showed only what the pin put there. A spilled pin's
  // cells are cleared by the next pass, but a one-cell pin, a blocked pin ("#SPILL!") and a
  // pin whose anchor cannot spill own no cell, so no pass would clear them: the anchor reads
  // Empty again. (An anchor inside another region gets that region's value back.)
  if (!inputs_.contains(cell_id)) values_.erase(cell_id);
  pins_.erase(cell_id);
  structure_changed();
  recalculate();
}

std::vector<std::string> Sheet::pinned_cells() const {
  std::vector<std::string> out;
  for (const auto& [id, array] : pins_) out.push_back(id);
  std::stable_sort(out.begin(), out.end());
  return out;
}

bool Sheet::is_pinned(std::string_view cell_id) const {
  return pins_.contains(cell_id);
}

}  // namespace tabrix
