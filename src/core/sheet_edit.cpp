// Structural edits: one frame (`apply`) that carries a sheet's contents through a map of row or
// column indices and a formula rewriter, and the four edits that give it their map and
// rewriters; the paste of a block has a frame of its own.
#include "core/sheet_edit.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/a1.h"
#include "core/cell_reads.h"
#include "core/ordered_map.h"
#include "core/refs.h"

namespace tabrix::edit {
namespace {

using Rewrite = std::function<std::string(std::string_view)>;

// Where a 0-based row or column index goes; nothing when it is deleted.
using IndexMap = std::function<std::optional<uint32_t>(uint32_t)>;

struct GridEdit {
  Axis axis;
  IndexMap map;
  Rewrite formula;     // cell formulas
  Rewrite definition;  // name definitions
};

const char* line_word(Axis axis) {
  return axis == Axis::Rows ? "row" : "column";
}

// A canonical id as 0-based (row, column) indices on the grid; nothing for any other id.
std::optional<CellCoord> grid_cell(std::string_view id) {
  auto parsed = dag::parse_cell_id(id);
  if (!parsed || !dag::is_canonical_cell_id(id)) return std::nullopt;
  if (parsed->col - 1 > refs::kLastColumn || parsed->row - 1 > refs::kLastIndex)
    return std::nullopt;
  return CellCoord{parsed->row - 1, parsed->col - 1};
}

std::string id_of(CellCoord c) {
  return refs::format_cell(c.col, c.row);
}

bool is_formula(std::string_view text) {
  return !text.empty() && text[0] == '=';
}

// The new id of `id` under the edit: the same id when it is not canonical or its line stays,
// nothing when its line is deleted.
std::optional<std::string> moved_id(const GridEdit& edit, const std::string& id) {
  auto cell = grid_cell(id);
  if (!cell) return id;
  uint32_t& line = edit.axis == Axis::Rows ? cell->row : cell->col;
  auto to = edit.map(line);
  if (!to) return std::nullopt;
  if (*to == line) return id;
  line = *to;
  return id_of(*cell);
}

EditResult apply(Sheet& sheet, const GridEdit& edit) {
  SheetContents contents = sheet.contents();
  EditSummary summary;
  SheetContents out;
  out.inputs.reserve(contents.inputs.size());
  for (auto& [id, input] : contents.inputs) {
    auto to = moved_id(edit, id);
    if (!to) {
      ++summary.cells_removed;
      continue;
    }
    if (*to != id) ++summary.cells_moved;
    if (auto* text = std::get_if<std::string>(&input); text && is_formula(*text)) {
      std::string rewritten = edit.formula(*text);
      if (rewritten != *text) {
        ++summary.formulas_rewritten;
        *text = std::move(rewritten);
      }
    }
    out.inputs.emplace_back(std::move(*to), std::move(input));
  }
  for (auto& [name, definition] : contents.names) {
    std::string rewritten = edit.definition(definition);
    if (rewritten != definition) ++summary.formulas_rewritten;
    out.names.emplace_back(std::move(name), std::move(rewritten));
  }
  for (auto& [anchor, array] : contents.pins) {
    auto to = moved_id(edit, anchor);
    if (!to) {
      ++summary.cells_removed;
      continue;
    }
    if (*to != anchor) ++summary.cells_moved;
    out.pins.emplace_back(std::move(*to), std::move(array));
  }
  SheetStatus status = sheet.replace_contents(std::move(out));
  return EditDone{summary, std::move(status)};
}

std::optional<std::string> check_count(uint32_t count) {
  if (count >= 1 && count <= kMaxCount) return std::nullopt;
  return "count must be from 1 to " + std::to_string(kMaxCount);
}

// A 1-based line number `first` and the `count` lines from it must lie on the grid.
std::optional<std::string> check_block(Axis axis, const char* name, uint32_t first,
                                       uint32_t count) {
  const uint32_t last = last_line(axis);
  const std::string word = line_word(axis);
  if (first < 1 || first > last)
    return std::string(name) + " must be a " + word + " from 1 to " + std::to_string(last);
  if (uint64_t(first) + count - 1 > last)
    return std::string(name) + " + count - 1 must not pass the last " + word + " (" +
           std::to_string(last) + ")";
  return std::nullopt;
}

// The 0-based lines of every canonical input and pin along the axis.
std::vector<uint32_t> used_lines(const Sheet& sheet, Axis axis) {
  std::vector<uint32_t> out;
  auto add = [&](std::string_view id) {
    if (auto cell = grid_cell(id)) out.push_back(axis == Axis::Rows ? cell->row : cell->col);
  };
  for (const auto& [id, text] : sheet.inputs()) add(id);
  for (const std::string& anchor : sheet.pinned_cells()) add(anchor);
  return out;
}

uint32_t last_index(Axis axis) {
  return axis == Axis::Rows ? refs::kLastIndex : refs::kLastColumn;
}

Deletion lines(Axis axis, std::vector<uint32_t> indices) {
  Deletion d;
  (axis == Axis::Rows ? d.rows : d.cols) = std::move(indices);
  return d;
}

// ---- Pasting a block ----

// A block of `rows` x `cols` cells from `from` (its top-left cell) pasted at `to`.
struct Paste {
  CellCoord from;
  CellCoord to;
  uint32_t rows;
  uint32_t cols;

  int64_t d_row() const { return int64_t(to.row) - from.row; }
  int64_t d_col() const { return int64_t(to.col) - from.col; }
  static bool inside(CellCoord c, CellCoord corner, uint32_t rows, uint32_t cols) {
    return c.row >= corner.row && c.row - corner.row < rows && c.col >= corner.col &&
           c.col - corner.col < cols;
  }
  bool in_source(CellCoord c) const { return inside(c, from, rows, cols); }
  bool in_target(CellCoord c) const { return inside(c, to, rows, cols); }
  CellCoord moved(CellCoord c) const {
    return CellCoord{uint32_t(c.row + d_row()), uint32_t(c.col + d_col())};
  }
};

Result<Paste, std::string> make_paste(std::string_view source, std::string_view target) {
  auto range = range::parse_range(source);
  if (!range)  // a single cell is a block too
    if (auto cell = range::parse_cell_id(source))
      range = ParsedRange{*cell, cell->col, cell->row, {}};
  if (!range) return fail("source: " + range.error().display());
  if (range->unbounded()) return fail(std::string("source: the range must have an end row"));
  auto origin = range::parse_cell_id(target);
  if (!origin) return fail("target: " + origin.error().display());
  // parse_range puts the top-left corner first.
  const Paste paste{range->start, *origin, *range->end_row - range->start.row + 1,
                    range->end_col - range->start.col + 1};
  if (uint64_t(origin->row) + paste.rows - 1 > refs::kLastIndex ||
      uint64_t(origin->col) + paste.cols - 1 > refs::kLastColumn)
    return fail(std::string("target: the block would leave the grid"));
  // Formulas are shifted by 32-bit signed deltas.
  auto too_far = [](int64_t d) { return d < INT32_MIN || d > INT32_MAX; };
  if (too_far(paste.d_row()) || too_far(paste.d_col()))
    return fail(std::string("target: more than 2147483647 rows or columns from the source"));
  return paste;
}

// What lands on one cell of the target block.
struct Pasted {
  CellCoord at;
  std::optional<CellInput> input;
  std::optional<ArrayValue> pin;
};

// The inputs and pins of the source block with their formulas shifted, under their target
// cells in row-major order. Read before anything is written: the blocks may overlap.
std::vector<Pasted> read_sources(const SheetContents& contents, const Paste& paste) {
  std::vector<Pasted> pasted;
  OrderedMap<size_t> slot;  // target id -> index into `pasted`
  auto landing = [&](const std::string& id) -> Pasted* {
    auto cell = grid_cell(id);
    if (!cell || !paste.in_source(*cell)) return nullptr;
    const CellCoord to = paste.moved(*cell);
    if (const size_t* i = slot.find(id_of(to))) return &pasted[*i];
    slot.set(id_of(to), pasted.size());
    return &pasted.emplace_back(Pasted{to, std::nullopt, std::nullopt});
  };
  for (const auto& [id, input] : contents.inputs)
    if (Pasted* p = landing(id)) p->input = input;
  for (const auto& [anchor, array] : contents.pins)
    if (Pasted* p = landing(anchor)) p->pin = array;
  std::stable_sort(pasted.begin(), pasted.end(), [](const Pasted& a, const Pasted& b) {
    return a.at.row != b.at.row ? a.at.row < b.at.row : a.at.col < b.at.col;
  });
  return pasted;
}

// Writes `value` at `id`, or removes the entry when there is none; counts what it did.
template <class V>
void land(OrderedMap<V>& map, const std::string& id, std::optional<V> value, EditSummary& summary) {
  if (value) {
    map.set(id, std::move(*value));
    ++summary.cells_moved;
  } else if (map.erase(id)) {
    ++summary.cells_removed;
  }
}

// The contents with the target block replaced: a cell of the block without a source loses
// its input and pin; the others take their source's, in place when they had one, else
// appended in row-major order, as set_cells_typed would.
SheetContents write_block(SheetContents contents, const Paste& paste, std::vector<Pasted> pasted,
                          EditSummary& summary) {
  OrderedMap<CellInput> inputs;
  for (auto& [id, input] : contents.inputs) inputs.set(id, std::move(input));
  OrderedMap<ArrayValue> pins;
  for (auto& [anchor, array] : contents.pins) pins.set(anchor, std::move(array));
  std::unordered_set<std::string> sourced;
  for (const Pasted& p : pasted) sourced.insert(id_of(p.at));
  std::vector<std::string> cleared;
  auto clear_if_unsourced = [&](const std::string& id) {
    auto cell = grid_cell(id);
    if (cell && paste.in_target(*cell) && !sourced.contains(id)) cleared.push_back(id);
  };
  for (const auto& [id, input] : inputs) clear_if_unsourced(id);
  for (const auto& [anchor, array] : pins) clear_if_unsourced(anchor);
  for (const std::string& id : cleared)
    summary.cells_removed += size_t(inputs.erase(id)) + size_t(pins.erase(id));
  for (Pasted& p : pasted) {
    if (auto* text = p.input ? std::get_if<std::string>(&*p.input) : nullptr;
        text && is_formula(*text)) {
      std::string shifted =
          refs::shift_formula_refs(*text, int32_t(paste.d_row()), int32_t(paste.d_col()),
                                   refs::kLastIndex + 1, refs::kLastColumn + 1);
      if (shifted != *text) ++summary.formulas_rewritten;
      *text = std::move(shifted);
    }
    const std::string id = id_of(p.at);
    land(inputs, id, std::move(p.input), summary);
    land(pins, id, std::move(p.pin), summary);
  }
  SheetContents out;
  for (const auto& [id, input] : inputs) out.inputs.emplace_back(id, input);
  out.names = std::move(contents.names);
  for (const auto& [anchor, array] : pins) out.pins.emplace_back(anchor, array);
  return out;
}

}  // namespace

uint32_t last_line(Axis axis) {
  return last_index(axis) + 1;
}

EditResult insert(Sheet& sheet, Axis axis, uint32_t at, uint32_t count) {
  if (auto error = check_count(count)) return fail(std::move(*error));
  if (auto error = check_block(axis, "at", at, 1)) return fail(std::move(*error));
  const uint32_t first = at - 1;
  for (uint32_t line : used_lines(sheet, axis))
    if (line >= first && uint64_t(line) + count > last_index(axis))
      return fail(std::string("the insertion would push cells past the last ") + line_word(axis));
  auto inserted = std::make_shared<Deletion>(lines(axis, std::vector<uint32_t>(count, first)));
  Rewrite rewrite = [inserted](std::string_view f) {
    return refs::adjust_refs_for_insertion(f, *inserted);
  };
  return apply(
      sheet,
      {axis, [=](uint32_t i) -> std::optional<uint32_t> { return i >= first ? i + count : i; },
       rewrite, rewrite});
}

EditResult remove(Sheet& sheet, Axis axis, uint32_t at, uint32_t count) {
  if (auto error = check_count(count)) return fail(std::move(*error));
  if (auto error = check_block(axis, "at", at, count)) return fail(std::move(*error));
  const uint32_t first = at - 1, end = first + count;  // end: one past the last deleted index
  std::vector<uint32_t> indices(count);
  for (uint32_t k = 0; k < count; ++k) indices[k] = first + k;
  auto deleted = std::make_shared<Deletion>(lines(axis, std::move(indices)));
  Rewrite rewrite = [deleted](std::string_view f) {
    return refs::adjust_refs_for_deletion(f, *deleted);
  };
  return apply(sheet, {axis,
                       [=](uint32_t i) -> std::optional<uint32_t> {
                         if (i < first) return i;
                         if (i < end) return std::nullopt;
                         return i - count;
                       },
                       rewrite, rewrite});
}

EditResult move(Sheet& sheet, Axis axis, uint32_t start, uint32_t count, uint32_t to) {
  if (auto error = check_count(count)) return fail(std::move(*error));
  if (auto error = check_block(axis, "start", start, count)) return fail(std::move(*error));
  if (auto error = check_block(axis, "to", to, count)) return fail(std::move(*error));
  const uint32_t src_start = start - 1, src_end = start - 1 + count - 1, final_start = to - 1;
  auto block = refs::make_block_move(src_start, src_end, final_start, last_index(axis));
  if (!block) return EditDone{};  // a block moved onto itself (the grid was checked above)
  const bool rows = axis == Axis::Rows;
  return apply(
      sheet,
      {axis, [block = *block](uint32_t i) -> std::optional<uint32_t> { return block.map(i); },
       [=](std::string_view f) {
         return rows ? refs::adjust_refs_for_row_block_move(f, src_start, src_end, final_start)
                     : refs::adjust_refs_for_column_block_move(f, src_start, src_end, final_start);
       },
       [=](std::string_view f) {
         return rows ? refs::adjust_refs_for_row_block_move_data_following(f, src_start, src_end,
                                                                           final_start)
                     : refs::adjust_refs_for_column_block_move_data_following(f, src_start, src_end,
                                                                              final_start);
       }});
}

EditResult copy_range(Sheet& sheet, std::string_view source, std::string_view target) {
  auto paste = make_paste(source, target);
  if (!paste) return fail(std::move(paste.error()));
  SheetContents contents = sheet.contents();
  std::vector<Pasted> pasted = read_sources(contents, *paste);
  EditSummary summary;
  SheetContents out = write_block(std::move(contents), *paste, std::move(pasted), summary);
  SheetStatus status = sheet.replace_contents(std::move(out));
  return EditDone{summary, std::move(status)};
}

}  // namespace tabrix::edit
