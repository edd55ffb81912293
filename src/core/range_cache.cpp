/*
 * Keeps the rectangles that reads-in-place functions read, in a list searched linearly, evicting
 * the least recently used entries that are not lent once the cell total passes kMaxCells, and
 * dropping every entry a written rectangle meets. CallArguments forms a per-thread stack: each
 * constructor pushes itself and each destructor restores the outer call, so they must nest.
 * argument_attachment finds the running call's entry for an argument and builds or reuses data
 * tagged on it.
 */
#include "core/range_cache.h"

#include <algorithm>

namespace tabrix {

namespace {

// Whether two rectangles share a cell; sums are taken in 64 bits so that extents like ~0u rows
// cannot wrap. Example: rows 5 to 7 (corner 5, 3 rows) and a corner at row 8 do not meet, since 8
// < 5 + 3 fails.
bool meets(const RangeCache::Entry& e, CellCoord corner, uint32_t rows, uint32_t cols) {
  return uint64_t(e.corner.row) < uint64_t(corner.row) + rows &&
         uint64_t(corner.row) < uint64_t(e.corner.row) + e.rows &&
         uint64_t(e.corner.col) < uint64_t(corner.col) + cols &&
         uint64_t(corner.col) < uint64_t(e.corner.col) + e.cols;
}

thread_local const CallArguments* current_call = nullptr;

}  // namespace

RangeCache::Entry* RangeCache::find(CellCoord corner, uint32_t rows, uint32_t cols) {
  for (const auto& e : entries_)
    if (!e->dropped && e->corner.row == corner.row && e->corner.col == corner.col &&
        e->rows == rows && e->cols == cols) {
      e->last_use = ++uses_;
      return e.get();
    }
  return nullptr;
}

RangeCache::Entry* RangeCache::add(CellCoord corner, uint32_t rows, uint32_t cols) {
  auto e = std::make_unique<Entry>();
  e->corner = corner;
  e->rows = rows;
  e->cols = cols;
  e->lent = true;
  e->last_use = ++uses_;
  cells_ += uint64_t(rows) * cols;
  // cells_ already counts the new entry, which is not in entries_ yet and so cannot evict itself;
  // when every other entry is lent, the loop stops over budget.
  while (cells_ > kMaxCells) {
    Entry* oldest = nullptr;
    for (const auto& other : entries_)
      if (!other->lent && (!oldest || other->last_use < oldest->last_use)) oldest = other.get();
    if (!oldest) break;
    drop(oldest);
  }
  entries_.push_back(std::move(e));
  return entries_.back().get();
}

// A dropped entry that is lent stays allocated until its loan ends (the evaluator still
// points at it); it is unlinked from lookups at once.
void RangeCache::forget_meeting(CellCoord corner, uint32_t rows, uint32_t cols) {
  for (auto& e : entries_)
    if (meets(*e, corner, rows, cols)) e->dropped = true;
  // Dropped entries that are lent stay in entries_ and in cells_; find skips them.
  std::erase_if(entries_, [this](const auto& e) {
    if (!e->dropped || e->lent) return false;
    cells_ -= uint64_t(e->rows) * e->cols;
    return true;
  });
}

void RangeCache::drop(Entry* entry) {
  std::erase_if(entries_, [this, entry](const auto& e) {
    if (e.get() != entry) return false;
    cells_ -= uint64_t(e->rows) * e->cols;
    return true;
  });
}

CallArguments::CallArguments(std::span<const ArrayValue> args,
                             std::span<RangeCache::Entry* const> entries)
    : args_(args), entries_(entries), outer_(current_call) {
  current_call = this;
}

CallArguments::~CallArguments() {
  current_call = outer_;
}

const CallArguments* CallArguments::current() {
  return current_call;
}

RangeCache::Entry* CallArguments::entry(std::span<const ArrayValue> args, size_t arg) const {
  // A span other than the installed one, by address or size, reaches no entry.
  if (args.data() != args_.data() || args.size() != args_.size() || arg >= entries_.size())
    return nullptr;
  RangeCache::Entry* e = entries_[arg];
  return e && !e->dropped ? e : nullptr;
}

std::shared_ptr<const void> argument_attachment(
    std::span<const ArrayValue> args, size_t arg, const void* tag,
    const std::function<std::shared_ptr<const void>()>& build) {
  const CallArguments* call = CallArguments::current();
  RangeCache::Entry* e = call ? call->entry(args, arg) : nullptr;
  if (!e) return nullptr;
  for (const auto& [t, data] : e->attachments)
    if (t == tag) return data;
  // When build throws, nothing is attached.
  auto data = build();
  e->attachments.emplace_back(tag, data);
  return data;
}

}  // namespace tabrix
