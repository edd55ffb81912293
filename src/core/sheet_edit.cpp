// Structural edits: one frame (`apply`) that carries a sheet's contents through a map of row or
// column indices and a formula rewriter, and the four edits that give it their map and
// rewriters; the paste of a block has a frame of its own.
#include "core/sheet_edit.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/a1.h"
#include "core/dag.h"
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
  auto range = range::parse_range(source);
  if (!range)  // a single cell is a block too
    if (auto cell = range::parse_cell_id(source))
      range = ParsedRange{*cell, cell->col, cell->row, {}};
  if (!range) return fail("source: " + range.error().display());
  if (range->unbounded()) return fail(std::string("source: the range must have an end row"));
  auto origin = range::parse_cell_id(target);
  if (!origin) return fail("target: " + origin.error().display());
  const CellCoord top_left = range->start;
  const uint32_t rows = *range->end_row - top_left.row + 1;  // the range is normalised
  const uint32_t cols = range->end_col - top_left.col + 1;
  if (uint64_t(origin->row) + rows - 1 > refs::kLastIndex ||
      uint64_t(origin->col) + cols - 1 > refs::kLastColumn)
    return fail(std::string("target: the block would leave the grid"));
  const int64_t d_row = int64_t(origin->row) - top_left.row;
  const int64_t d_col = int64_t(origin->col) - top_left.col;
  // Formulas are shifted by 32-bit signed deltas.
  auto too_far = [](int64_t d) { return d < INT32_MIN || d > INT32_MAX; };
  if (too_far(d_row) || too_far(d_col))
    return fail(std::string("target: more than 2147483647 rows or columns from the source"));
  auto in_block = [](CellCoord c, CellCoord corner, uint32_t h, uint32_t w) {
    return c.row >= corner.row && c.row - corner.row < h && c.col >= corner.col &&
           c.col - corner.col < w;
  };
  auto shifted = [&](CellCoord c) {
    return CellCoord{uint32_t(c.row + d_row), uint32_t(c.col + d_col)};
  };

  SheetContents contents = sheet.contents();
  EditSummary summary;
  // The sources, read before anything is written (the blocks may overlap), in row-major order.
  struct Pasted {
    CellCoord at;
    std::optional<CellInput> input;
    std::optional<ArrayValue> pin;
  };
  std::vector<Pasted> pasted;
  OrderedMap<size_t> slot;  // target id -> index into `pasted`
  auto source_of = [&](const std::string& id) -> Pasted* {
    auto cell = grid_cell(id);
    if (!cell || !in_block(*cell, top_left, rows, cols)) return nullptr;
    const std::string to = id_of(shifted(*cell));
    if (const size_t* i = slot.find(to)) return &pasted[*i];
    slot.set(to, pasted.size());
    return &pasted.emplace_back(Pasted{shifted(*cell), std::nullopt, std::nullopt});
  };
  for (const auto& [id, input] : contents.inputs)
    if (Pasted* p = source_of(id)) p->input = input;
  for (const auto& [anchor, array] : contents.pins)
    if (Pasted* p = source_of(anchor)) p->pin = array;
  std::stable_sort(pasted.begin(), pasted.end(), [](const Pasted& a, const Pasted& b) {
    return a.at.row != b.at.row ? a.at.row < b.at.row : a.at.col < b.at.col;
  });

  // The target block: a cell without a source loses its input and pin; the others take
  // their source's, in place when they had one, else appended in row-major order.
  OrderedMap<CellInput> inputs;
  for (auto& [id, input] : contents.inputs) inputs.set(id, std::move(input));
  OrderedMap<ArrayValue> pins;
  for (auto& [anchor, array] : contents.pins) pins.set(anchor, std::move(array));
  auto cleared = [&](const std::string& id) {
    auto cell = grid_cell(id);
    return cell && in_block(*cell, *origin, rows, cols) && !slot.contains(id);
  };
  std::vector<std::string> gone;
  for (const auto& [id, input] : inputs)
    if (cleared(id)) gone.push_back(id);
  for (const auto& [anchor, array] : pins)
    if (cleared(anchor)) gone.push_back(anchor);
  for (const std::string& id : gone) {
    summary.cells_removed += size_t(inputs.erase(id)) + size_t(pins.erase(id));
  }
  for (Pasted& p : pasted) {
    const std::string id = id_of(p.at);
    if (p.input) {
      if (auto* text = std::get_if<std::string>(&*p.input); text && is_formula(*text)) {
        std::string rewritten = refs::shift_formula_refs(
            *text, int32_t(d_row), int32_t(d_col), refs::kLastIndex + 1, refs::kLastColumn + 1);
        if (rewritten != *text) ++summary.formulas_rewritten;
        *text = std::move(rewritten);
      }
      inputs.set(id, std::move(*p.input));
      ++summary.cells_moved;
    } else if (inputs.erase(id)) {
      ++summary.cells_removed;
    }
    if (p.pin) {
      pins.set(id, std::move(*p.pin));
      ++summary.cells_moved;
    } else if (pins.erase(id)) {
      ++summary.cells_removed;
    }
  }
  SheetContents out;
  for (const auto& [id, input] : inputs) out.inputs.emplace_back(id, input);
  out.names = std::move(contents.names);
  for (const auto& [anchor, array] : pins) out.pins.emplace_back(anchor, array);
  SheetStatus status = sheet.replace_contents(std::move(out));
  return EditDone{summary, std::move(status)};
}

}  // namespace tabrix::edit
