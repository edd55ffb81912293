// Spill bookkeeping: the rectangles array results occupy, the placed arrays, and which region
// covers a cell. Placement (`place_result`) and the pin operations of the sheet live in
// spill.cpp; the state is rebuilt by every recalculation pass.
//
// The cells a spill writes are not stored one by one: a cell inside a placed region reads its
// element of the region's array, found by position. Placing or clearing a spill of any size
// then costs a few table entries, and the array is shared with the readers of `A1#`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tsl/robin_map.h>

#include "core/a1.h"
#include "core/cell_values.h"
#include "core/ordered_map.h"
#include "core/position_index.h"
#include "core/value.h"

namespace tabrix {

struct SpillRegion {
  std::string anchor;
  uint32_t rows = 0;
  uint32_t cols = 0;
  bool operator==(const SpillRegion&) const = default;
};

// The regions that wrote cells, found by position. Regions never overlap: placement refuses
// a region that meets one placed before it.
class PlacedSpills {
 public:
  struct Region {
    CellCoord origin;  // 0-based top-left cell, the anchor
    uint32_t rows = 0, cols = 0;
    std::string anchor;
    SharedArray array;  // rows x cols, never null
    bool contains(CellCoord cell) const {
      return cell.row >= origin.row && cell.row - origin.row < rows && cell.col >= origin.col &&
             cell.col - origin.col < cols;
    }
    // Whether the region shares a cell with the `rows` x `cols` rectangle at `corner`.
    bool meets(CellCoord corner, uint32_t rect_rows, uint32_t rect_cols) const {
      return uint64_t(origin.row) < uint64_t(corner.row) + rect_rows &&
             uint64_t(corner.row) < uint64_t(origin.row) + rows &&
             uint64_t(origin.col) < uint64_t(corner.col) + rect_cols &&
             uint64_t(corner.col) < uint64_t(origin.col) + cols;
    }
  };

  bool empty() const { return regions_.empty(); }
  // The regions in the order they were placed.
  const std::vector<Region>& regions() const { return regions_; }
  // Adds the region of `array` (at least one row and column) with its top-left cell at
  // `origin`; the caller has checked that it meets no placed region. Cannot fail.
  void add(CellCoord origin, std::string anchor, SharedArray array);
  // The region covering a cell; null when none does. Cannot fail.
  const Region* at(CellCoord cell) const;
  // The same for a cell id: only ids written canonically name a position. Cannot fail.
  const Region* at(std::string_view id) const;
  // The value a region wrote into a cell (by position or id); null when none did. Cannot fail.
  const CellValue* find(CellCoord cell) const;
  const CellValue* find(std::string_view id) const;
  // The region holding the whole `rows` x `cols` rectangle at `corner`; null when none does.
  // Cannot fail.
  const Region* covering(CellCoord corner, uint32_t rows, uint32_t cols) const;
  // Whether any region meets the `rows` x `cols` rectangle at `corner`. Cannot fail.
  bool meets(CellCoord corner, uint32_t rows, uint32_t cols) const;
  // Appends each region that meets the `rows` x `cols` rectangle at `corner` to `out`, once.
  // Cannot fail.
  void meeting(CellCoord corner, uint32_t rows, uint32_t cols,
               std::vector<const Region*>& out) const;
  // Writes what the regions wrote inside the rectangle at `corner` over `out`, which holds its
  // cells row by row. Cannot fail.
  void overlay(CellCoord corner, uint32_t rows, uint32_t cols, CellValue* out) const;
  void clear();

 private:
  // Regions are listed per tile of 64 x 64 cells they meet: a chain through `links_` starting
  // at the tile's entry in `first_`.
  static constexpr uint32_t kTile = 64;
  static uint64_t tile_key(uint32_t row_tile, uint32_t col_tile) {
    return uint64_t(col_tile) << 32 | row_tile;
  }
  struct Link {
    uint32_t region;
    uint32_t next;  // index into links_, or kEnd
  };
  static constexpr uint32_t kEnd = UINT32_MAX;
  // Calls f(region) for each region listed in the tiles the rectangle meets; a region may come
  // more than once.
  template <class F>
  void for_each_near(CellCoord corner, uint32_t rows, uint32_t cols, F f) const;

  std::vector<Region> regions_;
  tsl::robin_map<uint64_t, uint32_t, PositionHash> first_;
  std::vector<Link> links_;
};

// The positions of the inputs that block a spill (every input with a text; an input whose
// text is empty does not), kept as one bit per cell in blocks of 64 rows of a column.
class InputCells {
 public:
  void add(CellCoord cell);
  // Whether an input lies in the `rows` x `cols` rectangle at `corner`, its top-left cell left
  // out. Cannot fail.
  bool any_besides_corner(CellCoord corner, uint32_t rows, uint32_t cols) const;
  void clear() { blocks_.clear(); }

 private:
  // One bit per row of each page (PositionIndex::page_key) that holds an input.
  tsl::robin_map<uint64_t, uint64_t, PositionHash> blocks_;
};

struct SpillState {
  OrderedMap<SpillRegion> regions;  // anchor -> placed region
  OrderedMap<SharedArray> arrays;   // anchor -> the whole placed array (never null)
  PlacedSpills placed;              // the regions that wrote cells, by position
};

// Placement of results during a recalculation pass. `place_value` writes a single value at its
// anchor (`at` is the anchor's a1::canonical_position), unless the anchor lies in a region
// placed earlier in the pass. `place_result` writes a 1 x 1 array as its value and spills a
// larger one into the cells right of and below a canonical anchor, unless one of them holds an
// input (`inputs`) or lies in a region placed earlier in the pass: the anchor then shows
// #SPILL!. Neither can fail.
void place_value(CellValues& values, const SpillState& spill, const std::string& anchor,
                 std::optional<CellCoord> at, CellValue value);
void place_result(CellValues& values, SpillState& spill, const std::string& anchor,
                  SharedArray array, const InputCells& inputs);

// Failure of pin_value: "InvalidShape: {message}".
struct SpillError {
  std::string message;
  std::string display() const { return "InvalidShape: " + message; }
};

}  // namespace tabrix
