// CellValues: the computed values of a sheet by cell id, in insertion order, with a second
// index by position for the ids written canonically ("B12"). References reach only those
// ids, so a formula reading a cell or a range looks positions up instead of writing and
// hashing ids.
//
// The position index is paged: each column is cut into pages of 64 rows, found through one
// hash table, so a range read makes one lookup per page rather than one per cell, and a
// sheet pays at most one page per cell it holds.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include <tsl/robin_map.h>

#include "core/a1.h"
#include "core/ordered_map.h"
#include "core/value.h"

namespace tabrix {

// A hash for keys that pack a column and a block of rows into 64 bits. Hash tables keep the
// low bits of a hash and such keys differ in both halves, so the bits are mixed (the
// finaliser of splitmix64).
struct PositionHash {
  size_t operator()(uint64_t x) const noexcept {
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return size_t(x ^ (x >> 31));
  }
};

// The position whose id a reference at `cell` reaches: format_cell_id writes the last column
// index with the letters of the one before it, so both indices reach the same id.
inline CellCoord id_position(CellCoord cell) {
  if (cell.col == UINT32_MAX) cell.col = UINT32_MAX - 1;
  return cell;
}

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
  // Appends the values of the `rows` x `cols` cells whose top-left cell is the 0-based
  // `corner`, row by row, Empty where a cell has none: what `find` gives cell by cell.
  // Cannot fail (the rectangle must lie within 32-bit positions).
  void read_rect(CellCoord corner, uint32_t rows, uint32_t cols, std::vector<CellValue>& out) const;

  // Makes room for `n` values in all. Cannot fail.
  void reserve(size_t n) { map_.reserve(n); }
  // Replaces the value of a present id in place, or appends a new entry. Cannot fail.
  void set(std::string_view id, CellValue value);
  // Removes the id if present; returns whether it was. Cannot fail.
  bool erase(std::string_view id);
  void clear();

 private:
  static constexpr uint32_t kPageRows = 64;
  // One page: for each of its rows, 1 + the map slot of the cell's value, 0 for none.
  using Page = std::array<uint32_t, kPageRows>;
  static uint64_t page_key(CellCoord cell) {
    return uint64_t(cell.col) << 32 | cell.row / kPageRows;
  }
  const Page* page(CellCoord cell) const;
  void index(CellCoord cell, uint32_t slot_plus_one);
  // Rebuilds the position index after the map renumbered its slots.
  void reindex();

  OrderedMap<CellValue> map_;
  tsl::robin_map<uint64_t, uint32_t, PositionHash> page_of_;  // page index by page key
  std::vector<Page> pages_;
  uint64_t layout_ = 0;  // the map's layout the index follows
};

}  // namespace tabrix
