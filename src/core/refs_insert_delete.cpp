// Rewriting references for inserted and deleted rows and columns, on the token frame of
// refs_frame.h. Index lists are sorted once per call, so each reference costs a few binary
// searches whatever the lists' lengths.
#include <algorithm>

#include "core/refs.h"
#include "core/refs_frame.h"

namespace tabrix::refs {
namespace {

// Takes the list by value and keeps duplicates, which insertion needs: each entry counts as one
// inserted line, so two entries at the same index shift later indices by two.
std::vector<uint32_t> sorted(std::vector<uint32_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Deletion lists become duplicate-free here, which the run search below relies on, since it
// assumes consecutive entries differ by at least one.
std::vector<uint32_t> sorted_set(std::vector<uint32_t> v) {
  v = sorted(std::move(v));
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

// Entries of the sorted list that are <= i, counted with multiplicity.
uint64_t count_at_or_before(const std::vector<uint32_t>& list, uint32_t i) {
  // upper_bound stops at the first entry greater than i, so its offset is the count; for {2,2,5}
  // and i 2 it gives 2.
  return uint64_t(std::upper_bound(list.begin(), list.end(), i) - list.begin());
}

// Entries of the sorted list that are < i.
uint64_t count_before(const std::vector<uint32_t>& list, uint32_t i) {
  // For {2,5} and i 5 this gives 1, because lower_bound stops at the entry equal to i.
  return uint64_t(std::lower_bound(list.begin(), list.end(), i) - list.begin());
}

// Requires a sorted list; every caller passes one built by sorted_set.
bool contains(const std::vector<uint32_t>& set, uint32_t i) {
  return std::binary_search(set.begin(), set.end(), i);
}

// Without a leading "=" the text holds no references, and with both lists empty every index stays
// put, so tokenizing is skipped.
bool no_op(std::string_view formula, const Deletion& d) {
  return formula.empty() || formula[0] != '=' || (d.cols.empty() && d.rows.empty());
}

// Indices are 0-based; adding one in 64 bits keeps index UINT32_MAX from wrapping to 0 in the
// text.
void write_line(std::string& out, bool abs, uint32_t index, bool letters) {
  if (abs) out += '$';
  if (letters) {
    a1::append_column_letters(out, uint64_t(index) + 1);
  } else {
    refs_text::append_decimal(out, uint64_t(index) + 1);
  }
}

// ---- Insertion ----

// Moves index i past the insertions at or before it; nothing when that leaves the grid.
// Wrapping around to a small index would silently point at unrelated cells.
std::optional<uint32_t> inserted_index(const std::vector<uint32_t>& points, uint32_t i,
                                       uint32_t last) {
  // Insertions at i itself push i along, so with points {2,2,5} index 3 becomes 5 and index 2
  // becomes 4. The sum is taken in 64 bits so the comparison with `last` happens before any
  // truncation.
  uint64_t moved = uint64_t(i) + count_at_or_before(points, i);
  if (moved > last) return std::nullopt;
  return uint32_t(moved);
}

// Both lists are sorted but may hold duplicates; each entry is one inserted line.
struct Inserter {
  std::vector<uint32_t> cols, rows;

  // The cell after the insertion, or nothing when it leaves the grid.
  std::optional<FrameCell> cell(const FrameCell& c) const {
    // Columns are bounded by kLastColumn and rows by kLastIndex; if either axis leaves the grid
    // the whole cell is lost.
    auto col = inserted_index(cols, c.col, kLastColumn);
    auto row = inserted_index(rows, c.row, kLastIndex);
    if (!col || !row) return std::nullopt;
    // Copying the endpoint keeps its "$" markers for the rewritten text.
    FrameCell moved = c;
    moved.col = *col;
    moved.row = *row;
    return moved;
  }

  void operator()(const FrameRef& ref, std::vector<RefEdit>& edits) const {
    // Compares positions only, since insertion never changes the markers.
    auto moved_cell = [](const FrameCell& a, const FrameCell& b) {
      return a.col != b.col || a.row != b.row;
    };
    std::string text;
    switch (ref.kind) {
      case FrameRef::Cell: {
        const FrameCell& c = ref.cell[0];
        if (!c.valid) return;
        auto m = cell(c);
        // An unmoved cell records no edit, so its source text is kept as written.
        if (m && !moved_cell(*m, c)) return;
        if (!m) {
          text = kRefErrorText;
        } else {
          write_cell_indexed(m->col_abs, m->col, m->row_abs, m->row, text);
        }
        break;
      }
      case FrameRef::Range: {
        const FrameCell &a = ref.cell[0], &b = ref.cell[1];
        if (!a.valid || !b.valid) return;
        auto ma = cell(a), mb = cell(b);
        // A range is left alone only when both ends stay put; one end leaving the grid turns the
        // whole span into the error text.
        if (ma && mb && !moved_cell(*ma, a) && !moved_cell(*mb, b)) return;
        if (!ma || !mb) {
          text = kRefErrorText;
        } else {
          // Endpoints keep their source order and their own "$" markers.
          write_cell_indexed(ma->col_abs, ma->col, ma->row_abs, ma->row, text);
          text += ':';
          write_cell_indexed(mb->col_abs, mb->col, mb->row_abs, mb->row, text);
        }
        break;
      }
      case FrameRef::WholeRow:
      case FrameRef::WholeColumn: {
        const FrameLine &a = ref.line[0], &b = ref.line[1];
        if (!a.valid || !b.valid) return;
        bool letters = ref.kind == FrameRef::WholeColumn;
        const std::vector<uint32_t>& points = letters ? cols : rows;
        const uint32_t last = letters ? kLastColumn : kLastIndex;
        auto na = inserted_index(points, a.index, last), nb = inserted_index(points, b.index, last);
        // Whole rows shift only by row insertions and whole columns only by column insertions.
        if (na && nb && *na == a.index && *nb == b.index) return;
        if (!na || !nb) {
          text = kRefErrorText;
        } else {
          write_line(text, a.abs, *na, letters);
          text += ':';
          write_line(text, b.abs, *nb, letters);
        }
        break;
      }
    }
    // References arrive in source order, so edits stay ordered as splice_edits requires.
    edits.push_back(RefEdit{ref.start, ref.end, std::move(text)});
  }
};

// ---- Deletion ----

struct Deleter {
  std::vector<uint32_t> cols, rows;  // sorted sets

  void operator()(const FrameRef& ref, std::vector<RefEdit>& edits) const {
    std::string text;
    switch (ref.kind) {
      case FrameRef::Cell: {
        const FrameCell& c = ref.cell[0];
        if (!c.valid) return;
        // A cell on a deleted row or column has nothing to point at, so its whole span becomes the
        // error text.
        if (contains(cols, c.col) || contains(rows, c.row)) {
          text = kRefErrorText;
          break;
        }
        // Subtracting the deleted indices below cannot underflow: each counted index is distinct
        // and smaller. Column 5 with deleted {1,3} becomes 3.
        uint32_t col = c.col - uint32_t(count_before(cols, c.col));
        uint32_t row = c.row - uint32_t(count_before(rows, c.row));
        if (col == c.col && row == c.row) return;
        // format_cell receives only the indices, so the cell's "$" markers are not passed on.
        text = format_cell(col, row);
        break;
      }
      case FrameRef::Range: {
        const FrameCell &a = ref.cell[0], &b = ref.cell[1];
        if (!a.valid || !b.valid) return;
        // Corners are normalised per axis, so a rewritten B5:A1 comes out in top-left to
        // bottom-right order.
        uint32_t c0 = std::min(a.col, b.col), c1 = std::max(a.col, b.col);
        uint32_t r0 = std::min(a.row, b.row), r1 = std::max(a.row, b.row);
        auto tc = trim_and_shift_range(c0, c1, cols);
        auto tr = trim_and_shift_range(r0, r1, rows);
        if (!tc || !tr) {
          text = kRefErrorText;
          break;
        }
        // An unchanged range keeps its source text, including a reversed order and its markers.
        if (*tc == std::pair(c0, c1) && *tr == std::pair(r0, r1)) return;
        // Both marker flags are false, so a rewritten range drops any "$".
        write_cell_indexed(false, tc->first, false, tr->first, text);
        text += ':';
        write_cell_indexed(false, tc->second, false, tr->second, text);
        break;
      }
      case FrameRef::WholeRow:
      case FrameRef::WholeColumn: {
        const FrameLine &a = ref.line[0], &b = ref.line[1];
        if (!a.valid || !b.valid) return;
        bool letters = ref.kind == FrameRef::WholeColumn;
        uint32_t lo = std::min(a.index, b.index), hi = std::max(a.index, b.index);
        auto t = trim_and_shift_range(lo, hi, letters ? cols : rows);
        if (!t) {
          text = kRefErrorText;
          break;
        }
        if (*t == std::pair(lo, hi)) return;
        // As with ranges, the rewritten lines carry no "$".
        write_line(text, false, t->first, letters);
        text += ':';
        write_line(text, false, t->second, letters);
        break;
      }
    }
    edits.push_back(RefEdit{ref.start, ref.end, std::move(text)});
  }
};

// ---- Marking deleted endpoints ----

struct Marker {
  std::vector<uint32_t> cols, rows;  // sorted sets

  // Invalid endpoints never count as deleted.
  bool deleted(const FrameCell& c) const {
    return c.valid && (contains(cols, c.col) || contains(rows, c.row));
  }

  void operator()(const FrameRef& ref, std::vector<RefEdit>& edits) const {
    // Marks deleted endpoints with the error text without shifting any surviving index.
    bool first = false, second = false;
    switch (ref.kind) {
      case FrameRef::Cell:
        if (deleted(ref.cell[0]))
          edits.push_back(RefEdit{ref.start, ref.end, std::string(kRefErrorText)});
        return;
      case FrameRef::Range:
        first = deleted(ref.cell[0]);
        second = deleted(ref.cell[1]);
        break;
      case FrameRef::WholeRow:
      case FrameRef::WholeColumn: {
        const std::vector<uint32_t>& set = ref.kind == FrameRef::WholeRow ? rows : cols;
        first = ref.line[0].valid && contains(set, ref.line[0].index);
        second = ref.line[1].valid && contains(set, ref.line[1].index);
        break;
      }
    }
    // With one end deleted only that endpoint's token is replaced, so a range whose first end is
    // deleted becomes the error text, a colon, then the second endpoint's source text.
    if (first && second) {
      edits.push_back(RefEdit{ref.start, ref.end, std::string(kRefErrorText)});
    } else if (first) {
      edits.push_back(RefEdit{ref.start, ref.first_end, std::string(kRefErrorText)});
    } else if (second) {
      edits.push_back(RefEdit{ref.second_start, ref.end, std::string(kRefErrorText)});
    }
  }
};

}  // namespace

namespace {

// In a sorted, duplicate-free list, d[i] - i never decreases, and it stays constant exactly
// along a run of consecutive values. These find the ends of the run through entry p by binary
// search, so trimming a long run of deleted indices costs no step per index.
uint64_t run_key(const std::vector<uint32_t>& d, size_t i) {
  // In a sorted duplicate-free list d[i] >= i, so this cannot underflow; for {3,4,5,9} the keys
  // are 3,3,3,6.
  return uint64_t(d[i]) - i;
}

size_t run_end(const std::vector<uint32_t>& d, size_t p) {
  // The keys never decrease, so the first entry after p with a different key bounds the run; for
  // {3,4,5,9} and p 0 this returns 3.
  size_t lo = p + 1, hi = d.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (run_key(d, mid) == run_key(d, p)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;  // one past the run's last entry
}

size_t run_begin(const std::vector<uint32_t>& d, size_t p) {
  // Finds the first entry whose key equals p's key; for {3,4,5,9} and p 2 it returns 0.
  size_t lo = 0, hi = p;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (run_key(d, mid) < run_key(d, p)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

}  // namespace

std::optional<std::pair<uint32_t, uint32_t>> trim_and_shift_range(
    uint32_t low, uint32_t high, const std::vector<uint32_t>& deleted) {
  // Callers pass min and max, so a reversed pair is refused rather than swapped.
  if (high < low) return std::nullopt;
  const std::vector<uint32_t>& d = deleted;
  // Raise `low` past the run of deleted indices starting at it.
  size_t p = size_t(std::lower_bound(d.begin(), d.end(), low) - d.begin());
  // With low 3, high 10 and d {3,4,5,9}, the run 3..5 ends at entry 3, so low becomes 6.
  if (p < d.size() && d[p] == low) {
    uint64_t next = uint64_t(low) + (run_end(d, p) - p);
    // When the run reaches past high, every index of the interval is deleted.
    if (next > high) return std::nullopt;
    low = uint32_t(next);
  }
  // Lower `high` past the run of deleted indices ending at it.
  size_t q = size_t(std::upper_bound(d.begin(), d.end(), high) - d.begin());
  if (q > 0 && d[q - 1] == high) {
    // With high 9 instead, entry 3 starts a run of length 1, so high becomes 8.
    uint64_t run = q - run_begin(d, q - 1);
    if (uint64_t(high) < uint64_t(low) + run) return std::nullopt;
    high = uint32_t(high - run);
  }
  // Survivors shift down by the deleted indices below them: low 6 and high 10 over {3,4,5,9} give
  // 3 and 6, the new places of 6 and 10.
  return std::pair(low - uint32_t(count_before(d, low)), high - uint32_t(count_before(d, high)));
}

std::string adjust_refs_for_insertion(std::string_view formula, const Deletion& inserted) {
  // Insertion reuses the Deletion lists but only sorts them, keeping duplicates as extra lines.
  if (no_op(formula, inserted)) return std::string(formula);
  return rewrite_each_ref(formula, Inserter{sorted(inserted.cols), sorted(inserted.rows)});
}

std::string adjust_refs_for_deletion(std::string_view formula, const Deletion& deleted) {
  if (no_op(formula, deleted)) return std::string(formula);
  // Deleter shifts surviving references to their new places.
  return rewrite_each_ref(formula, Deleter{sorted_set(deleted.cols), sorted_set(deleted.rows)});
}

std::string rewrite_refs_for_deletion(std::string_view formula, const Deletion& deleted) {
  if (no_op(formula, deleted)) return std::string(formula);
  // Marker only replaces deleted endpoints with the error text and leaves every other index as
  // written.
  return rewrite_each_ref(formula, Marker{sorted_set(deleted.cols), sorted_set(deleted.rows)});
}

}  // namespace tabrix::refs
