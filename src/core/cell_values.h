// CellValues: the computed values of a sheet by cell id, in insertion order, with a second
// index by position for the ids written canonically ("B12"). References reach only those
// ids, so a formula reading a cell or a range looks positions up instead of writing and
// hashing ids.
// The position index is paged (core/position_index.h), so a range read makes one lookup per
// page of 64 rows rather than one per cell.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/a1.h"
#include "core/ordered_map.h"
#include "core/position_index.h"
#include "core/value.h"

namespace tabrix {

class CellValues {
 public:
  using const_iterator = OrderedMap<CellValue>::const_iterator;
  const_iterator begin() const { return map_.begin(); }
  const_iterator end() const { return map_.end(); }
  size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }

  // By exact id text; canonical ids are looked up by position, which touches less memory
  // than hashing the text. Cannot fail.
  const CellValue* find(std::string_view id) const;
  bool contains(std::string_view id) const { return map_.contains(id); }
  // The value of the cell a reference reaches at 0-based `cell` (the id
  // `range::format_cell_id(cell.row, cell.col)`); null when it has none. Cannot fail.
  const CellValue* find(CellCoord cell) const;
  // By id, for a caller that knows `at`, the id's a1::canonical_position. Cannot fail.
  const CellValue* find(std::string_view id, std::optional<CellCoord> at) const {
    return at ? find(*at) : map_.find(id);
  }
  // Appends the values of the `rows` x `cols` cells whose top-left cell is the 0-based
  // `corner`, row by row, Empty where a cell has none: what `find` gives cell by cell.
  // Cannot fail (the rectangle must lie within 32-bit positions).
  void read_rect(CellCoord corner, uint32_t rows, uint32_t cols, std::vector<CellValue>& out) const;

  // Makes room for `n` values in all. Cannot fail.
  void reserve(size_t n) { map_.reserve(n); }
  // Replaces the value of a present id in place, or appends a new entry. Cannot fail.
  void set(std::string_view id, CellValue value) {
    set(id, a1::canonical_position(id), std::move(value));
  }
  // The same for a caller that knows `at`, the id's a1::canonical_position.
  void set(std::string_view id, std::optional<CellCoord> at, CellValue value);
  // Removes the id if present; returns whether it was. Cannot fail.
  bool erase(std::string_view id);
  void clear();

 private:
  static constexpr uint32_t kPageRows = PositionIndex::kPageRows;
  // Rebuilds the position index after the map renumbered its slots.
  void reindex();

  OrderedMap<CellValue> map_;
  PositionIndex slots_;  // 1 + the map slot of each canonical id's value
  uint64_t layout_ = 0;  // the map's layout the index follows
};

}  // namespace tabrix
