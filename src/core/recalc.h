// Recalculation: formulas are ordered topologically (first in, first out; ties in input
// order) and evaluated. References to spilled cells are routed to the formula that produced
// the spill, so the graph of one pass depends on the spills of the pass before: the sheet
// repeats passes until the spill regions stop changing, at most four times
// (`Sheet::recalculate`).
//
// A pass is two steps: `plan` brings the plan (bounds, formula table, dependencies and order)
// up to date with the sheet, and `run` evaluates the cells in the planned order. A pass sees
// only the parts of the sheet listed in `RecalcSheet`: it reads the contents and the
// registry, consumes the edits noted since the last pass, and writes the values and the
// spill state.
//
// What a pass derives from the structure of the sheet is kept between passes and between
// recalculations (`RecalcCache`): each formula text is parsed and name-expanded once (until
// the names change), and the candidates, graph and order are rebuilt only when the sheet's
// structure changed (a cell added or removed, a formula text, a typed value or a pin) or the
// spill regions that route references differ from those the order was built with. A pass over
// an unchanged structure evaluates the same trees in the same order as a rebuilt one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cell_values.h"
#include "core/ordered_map.h"
#include "core/registry.h"
#include "core/spill.h"
#include "core/value.h"

namespace tabrix {

// What passes keep of each other: compiled formulas, the plan and kept results. Owned by one
// sheet and never shared; its contents are private to the recalculation.
struct RecalcCache;
// An empty cache, for a sheet's first pass. Cannot fail.
std::shared_ptr<RecalcCache> make_recalc_cache();

// The parts of a sheet one pass works on.
struct RecalcSheet {
  // Read, never written.
  const OrderedMap<std::string>& inputs;
  const OrderedMap<CellValue>& typed;
  const OrderedMap<std::string>& names;
  const OrderedMap<SharedArray>& pins;
  const std::shared_ptr<Registry>& registry;
  uint64_t structure_version;  // moves with every change of the sheet's structure
  // Edits noted since the last pass, consumed by `plan`: cells whose formula text was replaced
  // by another formula text, and cells whose literal text or typed value was replaced.
  std::vector<std::string>& formula_edits;
  std::vector<std::string>& literal_edits;
  // Cells that had no input and were given a literal; they may join a plan that holds.
  std::vector<std::string>& added_literals;
  // Written.
  CellValues& values;
  SpillState& spill;
};

// One recalculation pass: `plan`, then `run` unless the plan found a cycle.
class RecalcPass {
 public:
  RecalcPass(RecalcSheet sheet, RecalcCache& cache);
  ~RecalcPass();
  RecalcPass(const RecalcPass&) = delete;
  RecalcPass& operator=(const RecalcPass&) = delete;

  // Clears the spill state (the previous regions still route this pass's references) and
  // brings the plan up to date: the bounds, each formula parsed and its names expanded, the
  // cells each formula reads and the topological order, keeping what still holds. Returns the
  // cells the order leaves out, sorted as text, when there is a cycle; `run` must not follow
  // then. Cannot fail otherwise.
  std::optional<std::vector<std::string>> plan();

  // Evaluates literal and typed cells, then formulas and pins in the planned order, placing
  // each result (arrays may spill). A formula whose reads kept their values keeps its result
  // without evaluating. Only after a `plan` that found no cycle. Cannot fail.
  void run();

 private:
  friend class ScenarioCone;  // runs formulas of the plan between passes (what_if.h)
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tabrix
