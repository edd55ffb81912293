// Recalculation passes (core/recalc.h) and the sheet's recalculation, which repeats them until
// the spill regions settle.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

#include <tsl/robin_map.h>

#include "core/a1.h"
#include "core/ascii.h"
#include "core/builtins.h"
#include "core/cell_limit.h"
#include "core/cell_reads.h"
#include "core/evaluator.h"
#include "core/graph.h"
#include "core/names.h"
#include "core/parser.h"
#include "core/recalc.h"
#include "core/sheet.h"
#include "core/value_order.h"
#include "core/what_if.h"

namespace tabrix {

namespace {

constexpr int kMaxPasses = 4;

// Regions compare by anchor, row count and column count, whatever their order.
bool same_regions(const std::vector<SpillRegion>& before, const OrderedMap<SpillRegion>& now) {
  if (before.size() != now.size()) return false;
  for (const SpillRegion& r : before) {
    const SpillRegion* other = now.find(r.anchor);
    if (!other || !(*other == r)) return false;
  }
  return true;
}

std::vector<SpillRegion> snapshot(const OrderedMap<SpillRegion>& regions) {
  std::vector<SpillRegion> out;
  out.reserve(regions.size());
  for (const auto& [anchor, region] : regions) out.push_back(region);
  return out;
}

bool is_formula_text(std::string_view text) {
  return !text.empty() && text[0] == '=';
}

// A parsed and name-expanded formula, or the failure that replaces it.
using FormulaEntry = std::variant<AstNode, FormulaError>;

template <class V>
using IdMap = tsl::robin_map<std::string, V, StringHash, std::equal_to<>,
                             std::allocator<std::pair<std::string, V>>, /*StoreHash=*/true>;

// What a formula gave: one value, an array of any other shape (shared: placing it, keeping
// it and reading it through spill references need no copy), or its failure.
using FormulaResult = std::variant<CellValue, SharedArray, FormulaError>;

// One cell that takes part in a pass: an input or a pin anchor. Its pointers reach into the
// sheet's maps, whose entries stay in place until a key is added or removed, which changes
// the structure and drops the plan.
struct Candidate {
  const std::string* id;
  std::optional<CellCoord> at;         // the id's canonical position, if it has one
  const std::string* input = nullptr;  // null for a pin anchor without input
  const CellValue* typed = nullptr;
  const SharedArray* pin = nullptr;
  std::shared_ptr<const FormulaEntry> formula;
  // Whether the formula's result depends on nothing but the cells the graph says it reads
  // (see `tree_traits`), and the result of its last evaluation under this plan: nothing, the
  // value or failure the cell holds (a formula's cell is written by nothing else), or an
  // array placed from it.
  bool memoisable = false;
  enum class Kept : uint8_t { Nothing, InPlace, Array };
  Kept kept = Kept::Nothing;
  SharedArray kept_array;  // when kept is Array
  // A formula of single values runs as steps: RecalcCache::steps[steps_begin, steps_end),
  // which are never empty for one.
  uint32_t steps_begin = 0, steps_end = 0;
  bool scalar() const { return steps_end > steps_begin; }
};

// What one walk over a tree tells the plan. `pure`: every call is pure (`pure_call`).
// `uncounted_range`: it reads a range too large to be a dependency, which reads whatever its
// cells hold when the formula runs. `whole_lines`: it reads whole columns or rows, which
// reach as far as the bounds. Its result may be kept while the values it reads stay the same
// (`memoisable`) when it is pure and reads no uncounted range.
struct TreeTraits {
  bool pure = true;
  bool uncounted_range = false;
  bool whole_lines = false;
  bool memoisable() const { return pure && !uncounted_range; }
};

// Cannot fail.
TreeTraits tree_traits(const AstNode& tree, const Registry& registry, uint32_t max_row,
                       uint32_t max_col) {
  // The cell count of a span between two 1-based positions, in either order.
  auto span = [](uint64_t a, uint64_t b) { return (a > b ? a - b : b - a) + 1; };
  TreeTraits out;
  bool& found = out.uncounted_range;
  walk(tree, [&](const AstNode& n) {
    if (const auto* call = n.get_if<AstNode::FunctionCall>()) {
      if (!pure_call(call->name, registry)) out.pure = false;
    } else if (const auto* r = n.get_if<AstNode::Range>()) {
      if (exceeds_cell_limit(
              span(r->start_row, r->end_row),
              span(a1::column_number_bytes(r->start_col), a1::column_number_bytes(r->end_col))))
        found = true;
    } else if (const auto* cr = n.get_if<AstNode::ColumnRange>()) {
      out.whole_lines = true;
      if (exceeds_cell_limit(max_row, span(a1::column_number_bytes(cr->start_col),
                                           a1::column_number_bytes(cr->end_col))))
        found = true;
    } else if (const auto* rr = n.get_if<AstNode::RowRange>()) {
      out.whole_lines = true;
      if (exceeds_cell_limit(span(rr->start_row, rr->end_row), max_col)) found = true;
    }
  });
  return out;
}

bool identical_array(const ArrayValue& a, const ArrayValue& b) {
  if (a.rows != b.rows || a.cols != b.cols || a.data.size() != b.data.size()) return false;
  for (size_t i = 0; i < a.data.size(); ++i)
    if (!identical_value(a.data[i], b.data[i])) return false;
  return true;
}

// Evaluates a formula's tree (one that is not compiled to scalar steps).
FormulaResult evaluate_tree(Evaluator& evaluator, const AstNode& tree) {
  Result<ArrayValue, FormulaError> result = evaluator.eval_node(tree);
  if (!result) return std::move(result.error());
  if (result->rows == 1 && result->cols == 1) return std::move(result->data[0]);
  return SharedArray(std::make_shared<const ArrayValue>(std::move(*result)));
}

// The cells the formulas of a plan may read, as a hull per column (the rows from the first to
// the last read there) and wide rectangles as they are: a cell outside all of them is read by
// none. A superset is safe; it only sends more new cells through a rebuilt plan.
class ReadHull {
 public:
  void clear() {
    columns_.clear();
    wide_.clear();
  }
  // A 1-based rectangle, corners in order.
  void add(const dag::CellRect& r) {
    if (r.last_col - r.first_col >= kWide) {
      wide_.push_back(r);
      return;
    }
    for (uint32_t col = r.first_col; col <= r.last_col; ++col) {
      auto [it, added] = columns_.try_emplace(col, r.first_row, r.last_row);
      if (added) continue;
      auto& [first, last] = it.value();
      first = std::min(first, r.first_row);
      last = std::max(last, r.last_row);
    }
  }
  bool may_read(CellCoord at) const {
    const uint32_t row = at.row + 1, col = at.col + 1;
    if (auto it = columns_.find(col);
        it != columns_.end() && it->second.first <= row && row <= it->second.second)
      return true;
    return std::any_of(wide_.begin(), wide_.end(), [&](const dag::CellRect& r) {
      return r.first_row <= row && row <= r.last_row && r.first_col <= col && col <= r.last_col;
    });
  }

 private:
  static constexpr uint32_t kWide = 16;
  tsl::robin_map<uint32_t, std::pair<uint32_t, uint32_t>> columns_;
  std::vector<dag::CellRect> wide_;
};

}  // namespace

// What passes keep of each other; owned by the sheet.
struct RecalcCache {
  // Compiled formulas by text, expanded with the current names.
  IdMap<std::shared_ptr<const FormulaEntry>> formulas;

  // The plan of the last pass, valid for `structure`, the registry at `registry_version`
  // and the regions in `routed_by`.
  bool planned = false;
  uint64_t structure = 0;
  uint64_t registry_version = 0;
  std::vector<SpillRegion> routed_by;
  uint32_t max_row = 1, max_col = 1;
  // Every cell that takes part gets a dense index, its candidate index, in candidate order:
  // inputs in their order, then pins without an input.
  std::vector<Candidate> cells;
  std::vector<uint32_t> order;
  // The formulas and pins of `order`, in that order: a pass walks these, so that the
  // literals, settled before every formula, cost it nothing.
  std::vector<uint32_t> formula_order;
  ReadHull read_hull;                             // what the formulas of the plan may read
  bool reads_whole_lines = false;                 // whether one of them reads whole columns or rows
  std::optional<std::vector<std::string>> cycle;  // the sorted cells left out, if any
  IdMap<uint32_t> index;                          // candidate index by id
  size_t formula_count = 0;                       // candidates holding a formula
  // The candidates each formula reads: reads[read_begin[i], read_begin[i + 1]).
  std::vector<uint32_t> read_begin;
  std::vector<uint32_t> reads;
  IdMap<SpillRegion> routed_regions;  // `routed_by` by anchor
  InputCells blocking_inputs;         // inputs that block spills, by position
  // The steps of the scalar formulas, compiled with the plan; a formula edited over the
  // plan appends its new steps, and the plan is rebuilt once most steps are stale.
  std::vector<ScalarStep> steps;
  size_t live_steps = 0;
  // Per candidate, when the last pass settled its value: 1 + its position among the formulas
  // and pins it took in order, 0 for literals (settled before every formula); valid when
  // `stamped` (that pass completed).
  std::vector<uint32_t> stamps;
  bool stamped = false;
  // Per candidate, whether its value differs from the last pass's; false between passes
  // except at the candidates of `changed_list`, which the next pass resets first. Kept here
  // so that a pass over a plan that holds touches only the cells it evaluates.
  std::vector<bool> changed;
  std::vector<uint32_t> changed_list;
  PositionIndex positions;  // 1 + candidate index, for canonical ids
};

void Sheet::structure_changed() {
  ++structure_version_;
}

void Sheet::names_changed() {
  ++structure_version_;
  if (recalc_cache_) recalc_cache_->formulas.clear();
}

class RecalcPass::Impl {
 public:
  friend class ScenarioCone;  // evaluates formulas of the plan as a pass does

  Impl(RecalcSheet sheet, RecalcCache& cache) : s_(sheet), c_(cache) {}

  std::optional<std::vector<std::string>> plan() {
    const bool same_structure = c_.planned && c_.structure == s_.structure_version &&
                                c_.registry_version == s_.registry->version();
    plan_holds_ = same_structure && same_regions(c_.routed_by, s_.spill.regions);
    // Only the spill regions moved since the last pass, which completed: its candidates,
    // compiled formulas and kept results stay, and only the reads are routed again. A kept
    // result then stands only where every cell it read had its last value when it was made
    // (see `reads_settled`).
    rerouted_ = same_structure && !plan_holds_ && c_.stamped && s_.formula_edits.empty() &&
                s_.literal_edits.empty() && s_.added_literals.empty();
    // A pass over a plan that holds stamps every formula as the last completed pass did, so
    // the stamps stay and are rewritten in place; they are read only after a reroute.
    was_stamped_ = c_.stamped;
    if (rerouted_) prev_stamps_ = std::move(c_.stamps);
    c_.stamped = false;
    if (!plan_holds_) {
      c_.planned = false;
      c_.routed_by = snapshot(s_.spill.regions);
      compute_bounds();
    }
    reset_spills();
    // (The regions the plan was routed by are still those of the sheet before the reset, so a
    // plan that an edit breaks is rebuilt with them; the bounds depend on ids only, which only
    // an added cell changes.)
    if (plan_holds_ && !((s_.formula_edits.empty() || carry_formula_edits()) &&
                         take_added_literals() && mark_literal_edits())) {
      plan_holds_ = false;
      c_.planned = false;
      compute_bounds();  // an added cell may lie beyond them
    }
    s_.formula_edits.clear();
    s_.literal_edits.clear();
    s_.added_literals.clear();
    if (!plan_holds_) {
      if (!rerouted_) {
        build_candidates();
        build_formula_table();
      }
      build_order();
      c_.structure = s_.structure_version;
      c_.registry_version = s_.registry->version();
      c_.planned = true;
    }
    return c_.cycle;
  }

  void run() {
    // Results are kept only from passes over a plan that held, and only while every
    // registered type is native: a handler written in Python may be asked about any value,
    // so then every formula is evaluated again, as the Python side can observe.
    reuse_ = (plan_holds_ || rerouted_) && s_.registry->types_native();
    reset_changed(plan_holds_);
    // A pass that fails half-way leaves results that no later pass may trust.
    c_.planned = false;
    if (!plan_holds_ || !was_stamped_ || c_.stamps.size() != c_.cells.size()) {
      c_.stamps.reserve(c_.cells.capacity());
      c_.stamps.assign(c_.cells.size(), 0);
    }
    evaluate_literals();
    evaluate_formulas();
    c_.planned = true;
    c_.stamped = true;
  }

 private:
  // Bounds: the largest row and column in use; whole-column and whole-row ranges reach them.
  void compute_bounds() {
    uint32_t max_row = 1, max_col = 1;
    for (const auto& [id, text] : s_.inputs) {
      size_t digit = 0;
      while (digit < id.size() && !is_ascii_digit(id[digit])) ++digit;
      if (digit == id.size()) continue;
      max_col = std::max(max_col, a1::column_number_bytes(std::string_view(id).substr(0, digit)));
      if (auto row = dag::row_number(std::string_view(id).substr(digit)))
        max_row = std::max(max_row, *row);
    }
    for (const auto& [anchor, array] : s_.pins) {
      auto at = dag::parse_cell_id(anchor);
      if (!at) continue;
      auto extend = [](uint32_t start, uint32_t n) {
        uint64_t far = uint64_t(start) + std::max<uint32_t>(n, 1) - 1;
        return uint32_t(std::min<uint64_t>(far, UINT32_MAX));
      };
      max_row = std::max(max_row, extend(at->row, array->rows));
      max_col = std::max(max_col, extend(at->col, array->cols));
    }
    c_.max_row = max_row;
    c_.max_col = max_col;
  }

  // Spill reset: the spill state starts empty, so the cells spills wrote read nothing until
  // placed again, and an anchor without input of its own (a pin's) loses its value; the
  // previous regions route references of this pass.
  void reset_spills() {
    for (const PlacedSpills::Region& r : s_.spill.placed.regions())
      if (!s_.inputs.contains(r.anchor)) s_.values.erase(r.anchor);
    s_.spill.regions.clear();
    s_.spill.arrays.clear();
    previous_ = std::move(s_.spill.placed);
    s_.spill.placed.clear();
  }

  // Candidates, numbered first so that the later stages address cells by index.
  void build_candidates() {
    // Every candidate gets a value: room for them all before the first pass fills the map,
    // and to spare for the literals added over the plan (take_added_literals), so that the
    // first of them moves nothing.
    const size_t count = s_.inputs.size() + s_.pins.size(), room = count + count / 4;
    s_.values.reserve(room);
    std::vector<Candidate>& cells = c_.cells;
    cells.clear();
    IdMap<uint32_t>& index = c_.index;
    index.clear();
    cells.reserve(room);
    index.reserve(room);
    auto add = [&](const std::string& id, const std::string* input) {
      index.emplace(id, uint32_t(cells.size()));
      Candidate& c = cells.emplace_back();
      c.id = &id;
      c.at = a1::canonical_position(id);
      c.input = input;
    };
    c_.blocking_inputs.clear();
    c_.positions.clear();
    for (const auto& [id, text] : s_.inputs) {
      add(id, &text);
      if (const auto at = cells.back().at) {
        c_.positions.set(*at, uint32_t(cells.size()));
        if (!text.empty()) c_.blocking_inputs.add(*at);
      }
    }
    for (const auto& [id, array] : s_.pins)
      if (!s_.inputs.contains(id)) {
        add(id, nullptr);
        if (const auto at = cells.back().at) c_.positions.set(*at, uint32_t(cells.size()));
      }
    if (!s_.typed.empty())
      for (const auto& [id, value] : s_.typed)
        if (auto it = index.find(id); it != index.end()) cells[it->second].typed = &value;
    for (const auto& [id, array] : s_.pins) cells[index.find(id)->second].pin = &array;
  }

  // Formula table: every formula parsed and its names expanded, once per text.
  void build_formula_table() {
    c_.formulas.reserve(c_.cells.size());
    size_t formulas = 0;
    for (Candidate& c : c_.cells) {
      if (c.typed || !c.input || !is_formula_text(*c.input)) continue;
      ++formulas;
      c.formula = compiled(*c.input);
    }
    c_.formula_count = formulas;
    // Texts no cell holds any more are dropped once they outnumber the formulas in use.
    if (formula_table_outgrown()) {
      IdMap<std::shared_ptr<const FormulaEntry>> kept;
      for (const Candidate& c : c_.cells)
        if (c.formula) kept.try_emplace(*c.input, c.formula);
      c_.formulas = std::move(kept);
    }
  }

  bool formula_table_outgrown() const { return c_.formulas.size() > 2 * c_.formula_count + 64; }

  // The compiled form of a formula text, compiled on first use.
  std::shared_ptr<const FormulaEntry> compiled(const std::string& text) {
    auto [it, added] = c_.formulas.try_emplace(text);
    if (added) it.value() = compile(text);
    return it->second;
  }

  std::shared_ptr<const FormulaEntry> compile(const std::string& text) const {
    auto parsed = Parser::parse(text);
    // Expanded also when no name is defined: a name left in the tree must make the formula
    // "#NAME?" without dependencies, not be read for references and evaluated.
    if (!parsed)
      return std::make_shared<const FormulaEntry>(parse_failure(std::move(parsed.error())));
    auto resolved = names::resolve_names(std::move(*parsed), s_.names);
    if (!resolved) return std::make_shared<const FormulaEntry>(std::move(resolved.error()));
    return std::make_shared<const FormulaEntry>(std::move(*resolved));
  }

  // Dependencies and order: the cells each formula reads, routed to the anchors of the
  // previous spills (only inputs and pins are nodes of the graph), then the first-in
  // first-out topological order; the cells left out form the cycle list, sorted as text.
  void build_order() {
    const std::vector<Candidate>& cells = c_.cells;
    DependencyGraph graph(uint32_t(cells.size()));
    c_.read_begin.assign(1, 0);
    c_.reads.clear();
    c_.read_hull.clear();
    c_.reads_whole_lines = false;
    c_.steps.clear();
    c_.live_steps = 0;
    for (uint32_t i = 0; i < cells.size(); ++i) {
      const size_t first = c_.reads.size();
      collect_reads(c_.cells[i], c_.reads);
      for (size_t k = first; k < c_.reads.size(); ++k) graph.add_read(i, c_.reads[k]);
      c_.read_begin.push_back(uint32_t(c_.reads.size()));
    }
    c_.routed_regions.clear();
    for (const SpillRegion& r : c_.routed_by) c_.routed_regions.emplace(r.anchor, r);
    DependencyGraph::Order sorted = graph.sort();
    c_.order = std::move(sorted.order);
    c_.order.reserve(cells.capacity());  // room for added literals, as for the cells
    c_.read_begin.reserve(cells.capacity() + 1);
    c_.formula_order.clear();
    for (uint32_t i : c_.order)
      if (cells[i].pin || cells[i].formula) c_.formula_order.push_back(i);
    c_.cycle.reset();
    if (sorted.left_out.empty()) return;
    std::vector<std::string> left_out;
    for (uint32_t i : sorted.left_out) left_out.push_back(*cells[i].id);
    std::stable_sort(left_out.begin(), left_out.end());
    c_.cycle = std::move(left_out);
  }

  // Appends the candidates a cell's formula reads, routed to the anchors of the previous
  // spills, and decides whether its results may be kept.
  void collect_reads(Candidate& c, std::vector<uint32_t>& out) {
    const auto* tree = c.pin || !c.formula ? nullptr : std::get_if<AstNode>(c.formula.get());
    c.memoisable = false;
    c_.live_steps -= c.steps_end - c.steps_begin;
    c.steps_begin = c.steps_end = 0;
    if (!tree) return;
    const TreeTraits traits = tree_traits(*tree, *s_.registry, c_.max_row, c_.max_col);
    c.memoisable = traits.memoisable();
    if (traits.whole_lines) c_.reads_whole_lines = true;
    const size_t first = c_.steps.size();
    if (Evaluator::compile_scalar(*tree, c_.steps)) {
      c.steps_begin = uint32_t(first);
      c.steps_end = uint32_t(c_.steps.size());
      c_.live_steps += c.steps_end - c.steps_begin;
    }
    dag::for_each_read(
        *tree, c_.max_row, c_.max_col,
        [&](const std::string& id) {
          if (const auto at = a1::canonical_position(id))
            c_.read_hull.add({at->row + 1, at->row + 1, at->col + 1, at->col + 1});
          read_id(id, out);
        },
        [&](const dag::CellRect& r) {
          c_.read_hull.add(r);
          read_rect(r, out);
        });
  }

  // The candidate a cell id names, or the anchor of the previous spill that wrote it.
  void read_id(const std::string& id, std::vector<uint32_t>& out) const {
    const PlacedSpills::Region* owner = previous_.at(id);
    auto it = c_.index.find(owner ? owner->anchor : id);
    if (it != c_.index.end()) out.push_back(it->second);
  }

  // What read_id gives for every cell of a rectangle, found by position: the anchors of the
  // previous spills it meets, once each, and the candidates in the cells they did not write.
  void read_rect(dag::CellRect r, std::vector<uint32_t>& out) {
    if (r.first_row == 0) {
      // Row 0 is no canonical position; its ids ("A0") can only be inputs named so.
      for (uint64_t col = r.first_col; col <= r.last_col; ++col)
        read_id(a1::column_letters(col) + "0", out);
      if (r.last_row == 0) return;
      r.first_row = 1;
    }
    const CellCoord corner{r.first_row - 1, r.first_col - 1};
    const uint32_t rows = r.last_row - r.first_row + 1, cols = r.last_col - r.first_col + 1;
    auto read_anchor = [&](const PlacedSpills::Region& region) {
      auto it = c_.index.find(region.anchor);
      if (it != c_.index.end()) out.push_back(it->second);
    };
    // One region covering the rectangle leaves no cell to look up.
    if (const PlacedSpills::Region* region = previous_.covering(corner, rows, cols)) {
      read_anchor(*region);
      return;
    }
    met_.clear();
    previous_.meeting(corner, rows, cols, met_);
    for (const PlacedSpills::Region* region : met_) read_anchor(*region);
    constexpr uint32_t kPage = PositionIndex::kPageRows;
    for (uint32_t c = 0; c < cols; ++c) {
      const uint32_t col = corner.col + c;
      for (uint32_t i = 0; i < rows;) {
        const uint32_t row = corner.row + i, first = row % kPage;
        const uint32_t run = std::min(kPage - first, rows - i);
        if (const PositionIndex::Page* page = c_.positions.page(CellCoord{row, col}))
          for (uint32_t k = 0; k < run; ++k)
            if (const uint32_t number = (*page)[first + k]) {
              const CellCoord cell{row + k, col};
              if (std::none_of(met_.begin(), met_.end(),
                               [&](const PlacedSpills::Region* m) { return m->contains(cell); }))
                out.push_back(number - 1);
            }
        i += run;
      }
    }
  }

  // Formula texts replaced by other formula texts since the last pass: the plan holds when
  // each new formula reads exactly what the old one read (then only these cells are
  // evaluated afresh); false when the plan must be rebuilt.
  bool carry_formula_edits() {
    std::vector<uint32_t> reads;
    for (const std::string& id : s_.formula_edits) {
      auto it = c_.index.find(id);
      if (it == c_.index.end()) return false;
      const uint32_t i = it->second;
      Candidate& c = c_.cells[i];
      if (c.typed || !c.input || !is_formula_text(*c.input)) return false;
      c.formula = compiled(*c.input);
      c.kept = Candidate::Kept::Nothing;
      c.kept_array.reset();
      reads.clear();
      collect_reads(c, reads);
      if (!std::equal(reads.begin(), reads.end(), c_.reads.begin() + c_.read_begin[i],
                      c_.reads.begin() + c_.read_begin[i + 1]))
        return false;
    }
    return !formula_table_outgrown() && c_.steps.size() <= 2 * c_.live_steps + 4096;
  }

  // Literals given to cells that had no input: each joins the plan as a cell that reads
  // nothing and that nothing reads, as the last candidate. A rebuilt plan would put it
  // before the formulas in `order`, but only the order among literals is ever followed
  // (evaluate_literals), and there it is last either way. False, and the plan is rebuilt,
  // when one might change more: it may be read by a formula, lies under a spill, or beyond
  // the bounds while a formula reads whole columns or rows; or pins come after the inputs in
  // candidate order; or the plan holds a cycle.
  bool take_added_literals() {
    added_.clear();
    if (s_.added_literals.empty()) return true;
    if (!s_.pins.empty() || c_.cycle) return false;
    for (const std::string& id : s_.added_literals) {
      const auto [key, input] = s_.inputs.find_entry(id);
      const auto at = a1::canonical_position(id);
      if (!key || c_.index.find(id) != c_.index.end() || !at || previous_.at(*at) ||
          c_.read_hull.may_read(*at))
        return false;
      // The bounds grow as a rebuilt plan's would; only whole columns and rows read them.
      if (at->row >= c_.max_row || at->col >= c_.max_col) {
        if (c_.reads_whole_lines) return false;
        c_.max_row = std::max(c_.max_row, at->row + 1);
        c_.max_col = std::max(c_.max_col, at->col + 1);
      }
      const uint32_t i = uint32_t(c_.cells.size());
      Candidate& c = c_.cells.emplace_back();
      c.id = key;
      c.at = at;
      c.input = input;
      c_.index.emplace(*key, i);
      c_.positions.set(*at, i + 1);
      c_.blocking_inputs.add(*at);
      c_.read_begin.push_back(c_.read_begin.back());
      c_.order.push_back(i);
      c_.stamps.push_back(0);
      c_.changed.push_back(false);
      added_.push_back(i);
    }
    return true;
  }

  // Literals edited or added since the last pass; false when one is not a cell of the plan.
  bool mark_literal_edits() {
    stale_literals_.assign(added_.begin(), added_.end());
    for (const std::string& id : s_.literal_edits) {
      auto it = c_.index.find(id);
      if (it == c_.index.end()) return false;
      stale_literals_.push_back(it->second);
    }
    // In candidate order, each once.
    std::sort(stale_literals_.begin(), stale_literals_.end());
    stale_literals_.erase(std::unique(stale_literals_.begin(), stale_literals_.end()),
                          stale_literals_.end());
    return true;
  }

  // Cells read what this pass's spills wrote over them, else what they hold.
  Evaluator make_evaluator() {
    const CellValues* values = &s_.values;
    const PlacedSpills* placed = &s_.spill.placed;
    Evaluator evaluator(
        [values, placed](CellCoord cell) {
          const CellValue* v = placed->empty() ? nullptr : placed->find(cell);
          if (!v) v = values->find(cell);
          return v ? *v : CellValue();
        },
        s_.registry, c_.max_row, c_.max_col);
    evaluator.with_range_resolver([values, placed](CellCoord corner, uint32_t rows, uint32_t cols,
                                                   std::vector<CellValue>& out) {
      if (const PlacedSpills::Region* r = placed->covering(corner, rows, cols)) {
        // Inside one spill: its array's rows, as they are.
        for (uint32_t i = 0; i < rows; ++i) {
          const CellValue* src =
              &r->array->at(corner.row - r->origin.row + i, corner.col - r->origin.col);
          out.insert(out.end(), src, src + cols);
        }
        return;
      }
      const size_t base = out.size();
      values->read_rect(corner, rows, cols, out);
      placed->overlay(corner, rows, cols, out.data() + base);
    });
    return evaluator;
  }

  // Literals: typed values and literal texts, before any formula reads them. Over a plan
  // that holds, only the literals edited since are classified again; the others keep the
  // values they have. (Kept results require handlers written in C++, which may be asked in
  // any order.)
  void evaluate_literals() {
    Evaluator evaluator = make_evaluator();
    if (reuse_) {
      for (uint32_t i : stale_literals_) evaluate_literal(evaluator, i);
      return;
    }
    for (uint32_t i : c_.order) evaluate_literal(evaluator, i);
  }

  void evaluate_literal(Evaluator& evaluator, uint32_t i) {
    const Candidate& c = c_.cells[i];
    if (c.pin) return;
    if (c.typed) {
      set_value(i, *c.typed);
    } else if (c.input && !is_formula_text(*c.input)) {
      auto value = evaluator.evaluate(*c.input);
      set_value(i, value ? std::move(*value) : CellValue::error(std::move(value.error())));
    }
  }

  // Stores a cell's value and notes whether it changed since the last pass.
  void set_value(uint32_t i, CellValue value) {
    const Candidate& c = c_.cells[i];
    if (reuse_) {
      const CellValue* old = s_.values.find(*c.id, c.at);
      const bool changed = !old || !identical_value(*old, value);
      mark_changed(i, changed);
      if (!changed) return;  // the cell holds this value already
    }
    s_.values.set(*c.id, c.at, std::move(value));
  }

  // Whether values changed is asked only while results are reused, and then every cell
  // starts unchanged: the flags of the last pass are cleared where they were set, or all of
  // them afresh over a new plan.
  void reset_changed(bool plan_holds) {
    if (!plan_holds || c_.changed.size() != c_.cells.size()) {
      c_.changed.reserve(c_.cells.capacity());
      c_.changed.assign(c_.cells.size(), false);
    } else {
      for (uint32_t i : c_.changed_list) c_.changed[i] = false;
    }
    c_.changed_list.clear();
  }

  void mark_changed(uint32_t i, bool changed) {
    if (changed && !c_.changed[i]) c_.changed_list.push_back(i);
    c_.changed[i] = changed;
  }

  // Formulas: formulas and pins in order; array results are placed (and may spill). A
  // formula whose reads all kept their values gets the result it had, without evaluating.
  void evaluate_formulas() {
    Evaluator evaluator = make_evaluator();
    const SpillState* spill = &s_.spill;
    evaluator.with_spill_resolver([spill](CellCoord anchor) -> SharedArray {
      const SharedArray* a = spill->arrays.find(range::format_cell_id(anchor.row, anchor.col));
      return a ? *a : nullptr;
    });
    uint32_t stamp = 0;
    // What each formula wrote (its cell, and any region it spilled) is told to the
    // evaluator before the next one runs, so that no range it keeps is stale.
    std::optional<CellCoord> written;
    size_t regions_seen = s_.spill.placed.regions().size();
    auto note_writes = [&] {
      if (written) evaluator.forget_ranges_meeting(*written, 1, 1);
      written.reset();
      const auto& regions = s_.spill.placed.regions();
      if (regions.size() < regions_seen) evaluator.forget_ranges_meeting({0, 0}, ~0u, ~0u);
      for (size_t k = regions_seen; k < regions.size(); ++k)
        evaluator.forget_ranges_meeting(regions[k].origin, regions[k].rows, regions[k].cols);
      regions_seen = regions.size();
    };
    for (uint32_t i : c_.formula_order) {
      note_writes();
      Candidate& c = c_.cells[i];
      written = c.at;
      c_.stamps[i] = ++stamp;
      if (c.pin) {
        place_result(s_.values, s_.spill, *c.id, *c.pin, c_.blocking_inputs);
        check_placement(*c.id);
        continue;
      }
      // (A compiled scalar formula is a tree: its entry need not be read.)
      const auto* tree = c.scalar() ? nullptr : std::get_if<AstNode>(c.formula.get());
      if (!tree && !c.scalar()) {
        // (An edit may have put this failure where a result was, or spilled.)
        set_value(i, CellValue::error(std::get<FormulaError>(*c.formula)));
        check_placement(*c.id);
        continue;
      }
      FormulaResult result;
      if (reuse_ && c.kept != Candidate::Kept::Nothing && !reads_changed(i) &&
          (!rerouted_ || reads_settled(i))) {
        // A single value or failure is where the last pass put it: a formula's cell belongs
        // to no other region, and only cells spilled into lose their values between passes.
        if (c.kept == Candidate::Kept::InPlace) continue;
        result = c.kept_array;
      } else {
        result = c.scalar() ? run_steps(evaluator, c) : evaluate_tree(evaluator, *tree);
        mark_changed(i, !same_as_kept(c, result));
        c.kept = Candidate::Kept::Nothing;
        c.kept_array.reset();
        if (c.memoisable) {
          const auto* array = std::get_if<SharedArray>(&result);
          c.kept = array ? Candidate::Kept::Array : Candidate::Kept::InPlace;
          if (array) c.kept_array = *array;
        }
        // A value or failure the cell holds already is not written again.
        if (!c_.changed[i] && !std::holds_alternative<SharedArray>(result)) continue;
      }
      if (auto* value = std::get_if<CellValue>(&result)) {
        place_value(s_.values, s_.spill, *c.id, c.at, std::move(*value));
      } else if (auto* array = std::get_if<SharedArray>(&result)) {
        place_result(s_.values, s_.spill, *c.id, std::move(*array), c_.blocking_inputs);
      } else {
        s_.values.set(*c.id, c.at, CellValue::error(std::move(std::get<FormulaError>(result))));
      }
      check_placement(*c.id);
    }
  }

  // Whether a formula's new result is the one it kept. A value or failure kept in place is
  // compared with what the cell holds, as a value: a failure and an error value with the
  // same error read alike.
  bool same_as_kept(const Candidate& c, const FormulaResult& result) const {
    switch (c.kept) {
      case Candidate::Kept::Nothing:
        return false;
      case Candidate::Kept::Array: {
        const auto* array = std::get_if<SharedArray>(&result);
        return array && identical_array(**array, *c.kept_array);
      }
      case Candidate::Kept::InPlace:
        break;
    }
    const CellValue* held = s_.values.find(*c.id, c.at);
    if (!held) return false;
    if (const auto* value = std::get_if<CellValue>(&result)) return identical_value(*held, *value);
    if (const auto* error = std::get_if<FormulaError>(&result))
      return identical_value(*held, CellValue::error(*error));
    return false;
  }

  FormulaResult run_steps(Evaluator& evaluator, const Candidate& c) {
    auto value = evaluator.run_scalar(
        std::span<const ScalarStep>(c_.steps.data() + c.steps_begin, c.steps_end - c.steps_begin));
    if (!value) return std::move(value.error());
    return std::move(*value);
  }

  // Whether every cell a formula reads got its last value of the previous pass before the
  // formula was evaluated there: literals before every formula, formulas and spills as the
  // pass placed them (`RecalcCache::stamps`).
  bool reads_settled(uint32_t i) const {
    for (uint32_t k = c_.read_begin[i]; k < c_.read_begin[i + 1]; ++k)
      if (prev_stamps_[c_.reads[k]] >= prev_stamps_[i]) return false;
    return true;
  }

  bool reads_changed(uint32_t i) const {
    for (uint32_t k = c_.read_begin[i]; k < c_.read_begin[i + 1]; ++k)
      if (c_.changed[c_.reads[k]]) return true;
    return false;
  }

  // Kept results stand for evaluations only while every placement lands where the plan's
  // routing expects; once one differs, the rest of the pass evaluates everything.
  void check_placement(const std::string& anchor) {
    if (!reuse_ || (s_.spill.regions.empty() && c_.routed_regions.empty())) return;
    const SpillRegion* now = s_.spill.regions.find(anchor);
    auto planned = c_.routed_regions.find(anchor);
    const bool had = planned != c_.routed_regions.end();
    if ((now != nullptr) != had || (now && !(*now == planned->second))) reuse_ = false;
  }

  RecalcSheet s_;
  RecalcCache& c_;
  // The plan of the last pass holds for this one as it is (see plan()).
  bool plan_holds_ = false;
  // The pass before completed and stamped its formulas (see plan()).
  bool was_stamped_ = false;
  PlacedSpills previous_;                         // the regions of the pass before
  std::vector<const PlacedSpills::Region*> met_;  // scratch of read_rect
  // Whether kept results may stand in for evaluations.
  bool reuse_ = false;
  // Only the spill regions moved since the last pass (see plan()).
  bool rerouted_ = false;
  std::vector<uint32_t> prev_stamps_;     // the stamps of the pass before
  std::vector<uint32_t> stale_literals_;  // edited literals (mark_literal_edits)
  std::vector<uint32_t> added_;           // literals added over the plan (take_added_literals)
};

std::shared_ptr<RecalcCache> make_recalc_cache() {
  return std::make_shared<RecalcCache>();
}

RecalcPass::RecalcPass(RecalcSheet sheet, RecalcCache& cache)
    : impl_(std::make_unique<Impl>(sheet, cache)) {}

RecalcPass::~RecalcPass() = default;

std::optional<std::vector<std::string>> RecalcPass::plan() {
  return impl_->plan();
}

void RecalcPass::run() {
  impl_->run();
}

SheetStatus Sheet::run_passes(bool full, int& passes) {
  if (!recalc_cache_) recalc_cache_ = make_recalc_cache();
  for (passes = 1;; ++passes) {
    std::vector<SpillRegion> before = snapshot(spill_.regions);
    // The full pass derives everything afresh, as if nothing had been kept.
    RecalcCache fresh;
    RecalcPass pass(RecalcSheet{inputs_, typed_, names_, pins_, registry_, structure_version_,
                                formula_edits_, literal_edits_, added_literals_, values_, spill_},
                    full ? fresh : *recalc_cache_);
    if (auto cycle = pass.plan()) return SheetError::cycle(std::move(*cycle));
    pass.run();
    if (same_regions(before, spill_.regions) || passes == kMaxPasses) return std::nullopt;
  }
}

namespace {

// The check's own comparison of values, independent of `identical_value` (which decides what a
// pass keeps, so a fault there must not hide itself): numbers by their bits (0 and -0 differ,
// a NaN equals the same NaN), everything else as the variant compares.
bool check_equal_value(const CellValue& a, const CellValue& b) {
  if (a.kind() != b.kind()) return false;
  if (!a.is_number()) return a == b;
  const double x = a.as_double(), y = b.as_double();
  return std::memcmp(&x, &y, sizeof x) == 0;
}

bool check_equal_array(const ArrayValue& a, const ArrayValue& b) {
  return a.rows == b.rows && a.cols == b.cols &&
         std::equal(a.data.begin(), a.data.end(), b.data.begin(), b.data.end(), check_equal_value);
}

// Whether two maps hold the same keys in the same order with equal values.
template <class Map, class Same>
bool same_map(const Map& a, const Map& b, Same same) {
  if (a.size() != b.size()) return false;
  auto i = a.begin(), j = b.begin();
  for (; i != a.end(); ++i, ++j)
    if ((*i).first != (*j).first || !same((*i).second, (*j).second)) return false;
  return true;
}

}  // namespace

SheetStatus Sheet::recalculate() {
  int passes = 0;
  if (!check_against_full_pass_) return run_passes(false, passes);
  // The same recalculation from the same state, once with what passes keep and once by the
  // full pass that derives everything afresh; any difference is a fault of the engine.
  Sheet reference(registry_);
  reference.inputs_ = inputs_;
  reference.values_ = values_;
  reference.typed_ = typed_;
  reference.names_ = names_;
  reference.spill_ = spill_;
  reference.pins_ = pins_;
  SheetStatus status = run_passes(false, passes);
  int reference_passes = 0;
  SheetStatus expected = reference.run_passes(true, reference_passes);
  const char* differs = nullptr;
  if (status.has_value() != expected.has_value() ||
      (status && status->display() != expected->display()))
    differs = "the outcome";
  else if (passes != reference_passes)
    differs = "the number of passes";
  else if (!same_map(values_, reference.values_, check_equal_value))
    differs = "the values";
  else if (!same_map(spill_.regions, reference.spill_.regions, std::equal_to<>()))
    differs = "the spill regions";
  else if (!same_map(spill_.arrays, reference.spill_.arrays,
                     [](const SharedArray& a, const SharedArray& b) {
                       return check_equal_array(*a, *b);
                     }))
    differs = "the spilled arrays";
  if (differs)
    throw std::logic_error(std::string("recalculation disagrees with the full pass in ") + differs);
  return status;
}

// ---- The fast road of scenario runs (what_if.h) ----

struct ScenarioCone::State {
  State(Sheet& s, RecalcCache& c)
      : sheet(s),
        cache(c),
        pass(
            RecalcSheet{s.inputs_, s.typed_, s.names_, s.pins_, s.registry_, s.structure_version_,
                        s.formula_edits_, s.literal_edits_, s.added_literals_, s.values_, s.spill_},
            c) {}
  Sheet& sheet;
  RecalcCache& cache;
  RecalcPass::Impl pass;  // runs compiled steps over the plan
  std::optional<Evaluator> evaluator;
  std::vector<uint32_t> inputs;  // candidates, in the order of the texts
  std::vector<uint32_t> cone;    // formulas to evaluate, in plan order
  // The value each overwritten cell had before the first run (nothing: it had none), and
  // per candidate whether it is listed there.
  std::vector<std::pair<uint32_t, std::optional<CellValue>>> saved;
  std::vector<bool> touched;

  void overwrite(uint32_t i, CellValue value) {
    const Candidate& c = cache.cells[i];
    if (!touched[i]) {
      touched[i] = true;
      const CellValue* old = sheet.values_.find(*c.id, c.at);
      saved.emplace_back(i, old ? std::optional<CellValue>(*old) : std::nullopt);
    }
    sheet.values_.set(*c.id, c.at, std::move(value));
  }
};

ScenarioCone::ScenarioCone(std::unique_ptr<State> state) : s_(std::move(state)) {}
ScenarioCone::~ScenarioCone() = default;

std::unique_ptr<ScenarioCone> ScenarioCone::make(Sheet& s, std::span<const std::string> inputs,
                                                 std::span<const std::string> outputs) {
  RecalcCache* c = s.recalc_cache_.get();
  // The plan must be the one the last pass completed with, for the sheet as it is.
  if (!c || !c->planned || !c->stamped || c->cycle || c->structure != s.structure_version_ ||
      c->registry_version != s.registry_->version() || !s.formula_edits_.empty() ||
      !s.literal_edits_.empty() || !s.added_literals_.empty() ||
      !same_regions(c->routed_by, s.spill_.regions) || !s.registry_->types_native())
    return nullptr;
  auto state = std::make_unique<State>(s, *c);
  const size_t n = c->cells.size();
  // Reached: the inputs, formulas evaluated afresh in every pass, and what reads them.
  std::vector<bool> reached(n, false);
  for (const std::string& id : inputs) {
    auto it = c->index.find(id);
    if (it == c->index.end()) return nullptr;
    const Candidate& cell = c->cells[it->second];
    if (!cell.at || !cell.input || cell.input->empty() || is_formula_text(*cell.input) ||
        cell.typed || cell.pin)
      return nullptr;
    state->inputs.push_back(it->second);
    reached[it->second] = true;
  }
  auto reads = [c](uint32_t i) {
    return std::span<const uint32_t>(c->reads.data() + c->read_begin[i],
                                     c->reads.data() + c->read_begin[i + 1]);
  };
  auto is_tree = [](const Candidate& cell) {
    return !cell.pin && cell.formula && std::holds_alternative<AstNode>(*cell.formula);
  };
  for (uint32_t i : c->order) {
    const Candidate& cell = c->cells[i];
    if (!is_tree(cell)) continue;
    if (!cell.memoisable) reached[i] = true;
    for (uint32_t r : reads(i))
      if (reached[r]) reached[i] = true;
  }
  // Needed: the outputs (a spilled cell through its anchor) and what they read.
  std::vector<bool> needed(n, false);
  for (const std::string& id : outputs) {
    const PlacedSpills::Region* owner = s.spill_.placed.at(id);
    auto it = c->index.find(owner ? owner->anchor : id);
    if (it != c->index.end()) needed[it->second] = true;
  }
  for (auto i = c->order.rbegin(); i != c->order.rend(); ++i) {
    if (!needed[*i]) continue;
    const Candidate& cell = c->cells[*i];
    // A range too large to be a dependency reads cells the graph does not name.
    if (is_tree(cell) &&
        tree_traits(std::get<AstNode>(*cell.formula), *s.registry_, c->max_row, c->max_col)
            .uncounted_range)
      return nullptr;
    for (uint32_t r : reads(*i)) needed[r] = true;
  }
  for (uint32_t i : c->order) {
    const Candidate& cell = c->cells[i];
    if (!reached[i] || !needed[i] || !is_tree(cell)) continue;
    // Arrays are placed and may spill: those scenarios take the ordinary road.
    if (cell.kept == Candidate::Kept::Array || s.spill_.regions.contains(*cell.id)) return nullptr;
    state->cone.push_back(i);
  }
  state->touched.assign(n, false);
  Evaluator evaluator = state->pass.make_evaluator();
  Sheet* sheet = &s;
  evaluator.with_spill_resolver([sheet](CellCoord anchor) -> SharedArray {
    const SharedArray* a = sheet->spill_.arrays.find(range::format_cell_id(anchor.row, anchor.col));
    return a ? *a : nullptr;
  });
  state->evaluator.emplace(std::move(evaluator));
  return std::unique_ptr<ScenarioCone>(new ScenarioCone(std::move(state)));
}

bool ScenarioCone::run(std::span<const std::string_view> texts) {
  State& st = *s_;
  for (std::string_view text : texts)
    if (text.empty() || is_formula_text(text)) return false;
  const Registry& registry = *st.sheet.registry_;
  for (size_t k = 0; k < texts.size(); ++k)
    st.overwrite(st.inputs[k], classify_literal(texts[k], registry));
  for (uint32_t i : st.cone) {
    const Candidate& cell = st.cache.cells[i];
    FormulaResult result = cell.scalar()
                               ? st.pass.run_steps(*st.evaluator, cell)
                               : evaluate_tree(*st.evaluator, std::get<AstNode>(*cell.formula));
    if (std::holds_alternative<SharedArray>(result)) {
      restore();
      return false;
    }
    if (auto* value = std::get_if<CellValue>(&result)) {
      st.overwrite(i, std::move(*value));
    } else {
      st.overwrite(i, CellValue::error(std::move(std::get<FormulaError>(result))));
    }
  }
  return true;
}

void ScenarioCone::restore() {
  State& st = *s_;
  for (auto& [i, value] : st.saved) {
    const Candidate& cell = st.cache.cells[i];
    if (value) {
      st.sheet.values_.set(*cell.id, cell.at, std::move(*value));
    } else {
      st.sheet.values_.erase(*cell.id);
    }
    st.touched[i] = false;
  }
  st.saved.clear();
}

}  // namespace tabrix
