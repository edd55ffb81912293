// Sheet: the one stateful object of the engine. A sheet of cells addressed by A1 ids with
// its named ranges, pinned arrays, spill bookkeeping and the registry of custom types and
// functions. Every change of inputs, names or pins stores the change and recalculates the
// whole sheet before returning; registering a type or function does not recalculate.
//
// Cell ids are map keys taken exactly as given ("b12" is a cell of its own that no reference
// reaches). The maps keep insertion order, which decides the evaluation order of cells that
// do not depend on each other.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/cell_values.h"
#include "core/ordered_map.h"
#include "core/registry.h"
#include "core/spill.h"
#include "core/value.h"

namespace tabrix {

// Editor help (core/catalog.h, core/complete.h), returned by the editor methods.
struct FunctionInfo;
struct SignatureHelp;
struct CompletionList;
struct RecalcCache;

// The input of one cell in a typed write: raw text (classified; empty deletes the cell) or a
// value stored as it is.
using CellInput = std::variant<std::string, CellValue>;

// Success, or the failure of a sheet operation.
using SheetStatus = std::optional<SheetError>;

// What a sheet stores, besides its registry and what it computes: the inputs in their order
// (raw texts, and typed values as values), the names (upper-cased) and the pins, each in order.
struct SheetContents {
  std::vector<std::pair<std::string, CellInput>> inputs;
  std::vector<std::pair<std::string, std::string>> names;
  std::vector<std::pair<std::string, ArrayValue>> pins;
};

class Sheet {
 public:
  Sheet();
  explicit Sheet(std::shared_ptr<Registry> registry);
  // Moving keeps the recalculation plan, whose pointers reach into storage that moves along;
  // a copy would share it, so sheets are not copied.
  Sheet(Sheet&&) = default;
  Sheet& operator=(Sheet&&) = default;
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;
  static Sheet new_with_registry(std::shared_ptr<Registry> registry) {
    return Sheet(std::move(registry));
  }

  // Applies (id, raw text) pairs in order, then recalculates. Fails only with the Cycle of
  // the recalculation; the changes stay stored.
  SheetStatus set_cells(const std::vector<std::pair<std::string, std::string>>& changes);
  // Same for typed inputs; a typed value is stored with its rendered text as input.
  SheetStatus set_cells_typed(std::vector<std::pair<std::string, CellInput>> changes);
  // A copy of the computed value; Empty when the cell has none. Cannot fail.
  CellValue get(std::string_view cell_id) const;
  // The first handler with this exact tag parses (raw, options); nothing when no handler has
  // the tag or it declines. Cannot fail.
  std::optional<CustomValue> try_parse(std::string_view type_tag, std::string_view raw,
                                       std::string_view options) const;
  // Registration (copy on write of a shared registry); no recalculation. Fails with the
  // registry's error, leaving it unchanged.
  RegistryStatus register_type(std::shared_ptr<const CustomTypeHandler> handler);
  RegistryStatus register_function(std::shared_ptr<const CustomFunction> function);

  // Brings every value up to date: passes until the spill regions stop changing, at most
  // four. Fails with Cycle listing the cells the topological sort left out.
  SheetStatus recalculate();

  // Spills: the region anchored at the cell, the anchor of the region that wrote it, the
  // array placed at an anchor; null when there is none. Cannot fail.
  const SpillRegion* spill_at(std::string_view cell_id) const;
  const std::string* owner_of(std::string_view cell_id) const;
  const ArrayValue* spill_array(std::string_view cell_id) const;

  // Named ranges. set_name fails with BadName, BadDefinition (nothing stored) or the Cycle of
  // the recalculation (definition stored); remove_name only with a Cycle.
  SheetStatus set_name(std::string_view name, std::string definition);
  SheetStatus remove_name(std::string_view name);
  const std::string* get_name(std::string_view name) const;

  // Pins. pin_value fails with InvalidShape and stores nothing; a cycle found by the
  // recalculation that follows is not reported.
  std::optional<SpillError> pin_value(std::string cell_id,
                                      std::vector<std::vector<CellValue>> rows);
  // Removes a pin and recalculates (nothing when there is no pin); an anchor without input
  // reads Empty afterwards. Cannot fail: a cycle found by the recalculation is not reported.
  void unpin_value(std::string_view cell_id);
  // The anchors sorted byte-wise; whether the id is an anchor. Cannot fail.
  std::vector<std::string> pinned_cells() const;
  bool is_pinned(std::string_view cell_id) const;

  // Editor help with this sheet's custom functions and named ranges (sheet_editor.cpp).
  std::vector<FunctionInfo> list_functions() const;
  std::optional<SignatureHelp> signature_help(std::string_view formula, size_t cursor) const;
  CompletionList complete(std::string_view formula, size_t cursor) const;

  // Everything stored, in order (sheet_contents.cpp). Cannot fail.
  SheetContents contents() const;
  // Replaces inputs, names and pins by `contents` in one step, drops every computed value and
  // recalculates once. A later entry for the same key wins and keeps the first one's place.
  // The caller has validated names, definitions and pin shapes (at least one row and column);
  // fails only with the Cycle of the recalculation, the contents staying stored.
  SheetStatus replace_contents(SheetContents contents);

  // Every cell that has a value, with it: the stored values in their order (a cell a spill
  // wrote over shows the spilled value), then the other cells spills wrote, region by region
  // in row order. Calls f(std::string_view id, const CellValue&) until it returns false;
  // returns whether every call returned true.
  template <class F>
  bool for_each_value(F&& f) const;

  // Read access for the Python layer and the editor helpers.
  const OrderedMap<std::string>& inputs() const { return inputs_; }
  const OrderedMap<std::string>& names() const { return names_; }
  // The typed value of a cell's input; null for a raw input or none. Cannot fail.
  const CellValue* typed_input(std::string_view cell_id) const { return typed_.find(cell_id); }
  const std::shared_ptr<Registry>& registry() const { return registry_; }

 private:
  friend class ScenarioCone;  // what_if.h
  friend class WhatIf;        // what_if.cpp
  void apply_raw(const std::string& id, const std::string& raw);
  Registry& mutable_registry();
  // Marks a change that may alter which cells take part, what formulas they hold or how
  // they depend on each other; recalculation then rebuilds its plan. Cannot fail.
  void structure_changed();
  // Marks a change of the names: formulas are expanded again. Cannot fail.
  void names_changed();
  // Runs passes until the spill regions settle (at most four); `full` derives everything
  // afresh in every pass instead of using what earlier passes kept. Fails with the Cycle.
  SheetStatus run_passes(bool full, int& passes);

  OrderedMap<std::string> inputs_;
  CellValues values_;
  OrderedMap<CellValue> typed_;
  OrderedMap<std::string> names_;
  SpillState spill_;
  OrderedMap<SharedArray> pins_;  // never null
  std::shared_ptr<Registry> registry_;
  uint64_t structure_version_ = 0;
  // Cells whose formula text was replaced by another formula text since the last pass; the
  // pass keeps its plan when their reads stay the same.
  std::vector<std::string> formula_edits_;
  // Cells whose literal text or typed value was replaced since the last pass; a pass over a
  // plan that holds classifies only these literals again.
  std::vector<std::string> literal_edits_;
  // Cells that got a literal text and had no input before, added since the last pass without
  // moving the inputs; a pass over a plan that holds may take them in as cells no formula
  // reads.
  std::vector<std::string> added_literals_;
  // Set by the environment variable TABRIX_RECALC_CHECK (any value but "" and "0") when the
  // sheet is made: every recalculation also runs the full pass on a copy and throws
  // std::logic_error when the two disagree. For tests and fuzzing only.
  bool check_against_full_pass_ = false;
  std::shared_ptr<RecalcCache> recalc_cache_;  // core/recalc.h; never shared between sheets
};

template <class F>
bool Sheet::for_each_value(F&& f) const {
  const PlacedSpills& placed = spill_.placed;
  for (const auto& [id, value] : values_) {
    const CellValue* spilled = placed.find(id);
    if (!f(std::string_view(id), spilled ? *spilled : value)) return false;
  }
  for (const PlacedSpills::Region& r : placed.regions())
    for (uint32_t i = 0; i < r.rows; ++i)
      for (uint32_t j = 0; j < r.cols; ++j) {
        const CellCoord cell{r.origin.row + i, r.origin.col + j};
        if (values_.find(cell)) continue;  // listed with the stored values
        if (!f(std::string_view(range::format_cell_id(cell.row, cell.col)), r.array->at(i, j)))
          return false;
      }
  return true;
}

}  // namespace tabrix
