// PositionIndex: a 32-bit number per cell position, 0 for none, for the cells a sheet holds.
//
// The index is paged: each column is cut into pages of 64 rows, found through one hash table,
// so a walk down a column makes one lookup per page rather than one per cell, and a sheet
// pays at most one page per cell it holds.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <tsl/robin_map.h>

#include "core/a1.h"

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

class PositionIndex {
 public:
  static constexpr uint32_t kPageRows = 64;
  // The numbers of the 64 rows of one page of a column, by row % 64.
  using Page = std::array<uint32_t, kPageRows>;
  // A page's key: its column and its block of 64 rows.
  static uint64_t page_key(CellCoord cell) {
    return uint64_t(cell.col) << 32 | cell.row / kPageRows;
  }

  // The page holding `cell`; null when no cell of it was ever set. Cannot fail.
  const Page* page(CellCoord cell) const {
    const uint64_t key = page_key(cell);
    // Reads cluster (a formula reads its neighbours, a range runs down a column): the page
    // found last is tried first. (So a lookup writes: an index is not read from two threads
    // at once, which the interpreter lock the sheets are used under ensures.)
    if (key == last_key_ && last_ != kNoPage) return &pages_[last_];
    auto it = page_of_.find(key);
    if (it == page_of_.end()) return nullptr;
    last_key_ = key;
    last_ = it->second;
    return &pages_[last_];
  }
  uint32_t get(CellCoord cell) const {
    const Page* p = page(cell);
    return p ? (*p)[cell.row % kPageRows] : 0;
  }
  void set(CellCoord cell, uint32_t number) {
    auto [it, added] = page_of_.try_emplace(page_key(cell), uint32_t(pages_.size()));
    if (added) pages_.emplace_back().fill(0);
    pages_[it->second][cell.row % kPageRows] = number;
  }
  // Sets `cell` to 0 when its page exists (a cell never set stays without a page).
  void reset(CellCoord cell) {
    auto it = page_of_.find(page_key(cell));
    if (it != page_of_.end()) pages_[it->second][cell.row % kPageRows] = 0;
  }
  void clear() {
    page_of_.clear();
    pages_.clear();
    last_ = kNoPage;
  }

 private:
  static constexpr uint32_t kNoPage = UINT32_MAX;

  tsl::robin_map<uint64_t, uint32_t, PositionHash> page_of_;  // page index by page key
  std::vector<Page> pages_;
  // The page `page` found last, by key and index (pages are never removed but by clear).
  mutable uint64_t last_key_ = 0;
  mutable uint32_t last_ = kNoPage;
};

}  // namespace tabrix
