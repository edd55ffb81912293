// Ranges that lookup and criteria functions read in place, kept for one evaluator's life (one
// recalculation pass), with the indexes those functions build over them.
//
// A function flagged `kReadsInPlace` gets each large range argument lent from this cache
// instead of read again: the first call over a rectangle reads it once, later calls over the
// same rectangle receive the same array (moved onto the argument stack and back, never
// copied) together with what earlier calls attached to it: a hash index, a grouping. The
// sheet tells the evaluator about every cell it writes during the pass
// (`Evaluator::forget_ranges_meeting`); an entry that meets a written cell is dropped with its
// attachments, so a range read from the cache always holds what a fresh read would give.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/a1.h"
#include "core/value.h"

namespace tabrix {

class RangeCache {
 public:
  struct Entry {
    CellCoord corner;
    uint32_t rows = 0, cols = 0;
    ArrayValue array;       // the cells, row-major; moved out while lent to a call
    bool lent = false;      // the array is on an argument stack
    bool dropped = false;   // a write met the rectangle, or a lent array was lost
    uint64_t last_use = 0;  // for evicting the least recently used beyond the budget
    // Data derived from the array, by the address of a tag its builder owns.
    std::vector<std::pair<const void*, std::shared_ptr<const void>>> attachments;
  };

  // Ranges with fewer cells are read as before: an index would not pay for itself.
  static constexpr uint64_t kMinCells = 64;
  // The cells kept at most: beyond them the least recently used ranges that are not lent go
  // (formulas copied down with relative ranges read a new rectangle each).
  static constexpr uint64_t kMaxCells = 1000000;

  // The live entry of exactly this rectangle; null when none. Cannot fail.
  Entry* find(CellCoord corner, uint32_t rows, uint32_t cols);
  // A new entry for a rectangle just read, whose array is lent at once; older entries that
  // are not lent may be evicted to stay within `kMaxCells`. Cannot fail.
  Entry* add(CellCoord corner, uint32_t rows, uint32_t cols);
  // Drops every entry that shares a cell with the rectangle. Cannot fail.
  void forget_meeting(CellCoord corner, uint32_t rows, uint32_t cols);
  // Drops one entry (its lent array was lost with a failing formula). Cannot fail.
  void drop(Entry* entry);

 private:
  // Entries live in unique_ptrs so that lent entries keep their addresses.
  std::vector<std::unique_ptr<Entry>> entries_;
  uint64_t uses_ = 0;
  uint64_t cells_ = 0;  // of the entries in `entries_`
};

// Data derived from argument `arg` of the function call now running, kept with the range the
// argument was read from until a write meets it: `build()` on first use, the kept data after.
// `args` must be the arguments the running function received. Returns null (and builds
// nothing) when the argument is not a range kept by the evaluator (a literal array, the
// result of another call, a small range, a call from outside a recalculation). Cannot fail
// unless `build` does.
std::shared_ptr<const void> argument_attachment(
    std::span<const ArrayValue> args, size_t arg, const void* tag,
    const std::function<std::shared_ptr<const void>()>& build);

// Typed form of `argument_attachment`: T is built by `build()` returning a shared_ptr<T>.
template <class T, class Build>
std::shared_ptr<const T> argument_index(std::span<const ArrayValue> args, size_t arg,
                                        const void* tag, Build build) {
  return std::static_pointer_cast<const T>(
      argument_attachment(args, arg, tag, [&] { return std::shared_ptr<const void>(build()); }));
}

// The running call's view of its arguments' cache entries, installed by the evaluator around
// one call (and restored after, so nested evaluations keep their own). Cannot fail.
class CallArguments {
 public:
  CallArguments(std::span<const ArrayValue> args, std::span<RangeCache::Entry* const> entries);
  ~CallArguments();
  CallArguments(const CallArguments&) = delete;
  CallArguments& operator=(const CallArguments&) = delete;

  static const CallArguments* current();
  RangeCache::Entry* entry(std::span<const ArrayValue> args, size_t arg) const;

 private:
  std::span<const ArrayValue> args_;
  std::span<RangeCache::Entry* const> entries_;
  const CallArguments* outer_;
};

}  // namespace tabrix
