// Scenario runs: the loop over scenarios, the ordinary road for scenarios the fast road
// (ScenarioCone, in recalc.cpp) does not serve, and putting the sheet back afterwards.
#include "core/what_if.h"

#include <optional>
#include <utility>

#include "core/sheet.h"

namespace tabrix {

namespace {

// Plans the fast road is built for at most: building one walks the whole plan, so a run
// whose scenarios keep leaving it stops trying.
constexpr int kMaxConeBuilds = 3;

}  // namespace

class WhatIf {
 public:
  WhatIf(Sheet& sheet, const WhatIfRequest& request, const WhatIfSink& sink)
      : s_(sheet), r_(request), sink_(sink) {}

  // Runs the scenarios in order; false when the sink stopped the run.
  bool run() {
    const size_t count = r_.scenarios();
    std::vector<std::string_view> texts(r_.inputs.size());
    std::vector<CellValue> row(r_.outputs.size());
    cone_ = ScenarioCone::make(s_, r_.inputs, r_.outputs);
    int builds = 1;
    for (size_t i = 0; i < count; ++i) {
      for (size_t k = 0; k < texts.size(); ++k) texts[k] = r_.texts[k][i];
      if (cone_ && cone_->run(texts)) {
        for (size_t j = 0; j < row.size(); ++j) row[j] = s_.get(r_.outputs[j]);
      } else {
        drop_cone();
        run_ordinary(texts, row);
        if (builds < kMaxConeBuilds) {
          ++builds;
          cone_ = ScenarioCone::make(s_, r_.inputs, r_.outputs);
        }
      }
      if (!sink_(i, row)) return false;
    }
    return true;
  }

  // Puts the sheet back as it was before `run`. The fast road puts back the values it
  // overwrote; after the ordinary road, the stored inputs, values and spills are swapped
  // back whole, and the recalculation plan, which described the scenarios' sheet, is dropped:
  // the next recalculation builds it afresh from the restored sheet.
  void restore() {
    drop_cone();
    if (!saved_) return;
    std::swap(s_.inputs_, saved_->inputs);
    std::swap(s_.typed_, saved_->typed);
    std::swap(s_.values_, saved_->values);
    std::swap(s_.spill_, saved_->spill);
    saved_.reset();
    s_.formula_edits_.clear();
    s_.literal_edits_.clear();
    s_.recalc_cache_.reset();
    s_.structure_changed();
  }

 private:
  void drop_cone() {
    if (!cone_) return;
    cone_->restore();
    cone_.reset();
  }

  // One scenario as set_cells would run it: the texts are written and the sheet
  // recalculates; a cycle shows in every output.
  void run_ordinary(std::span<const std::string_view> texts, std::vector<CellValue>& row) {
    if (!saved_) saved_.emplace(Saved{s_.inputs_, s_.typed_, s_.values_, s_.spill_});
    for (size_t k = 0; k < texts.size(); ++k) s_.apply_raw(r_.inputs[k], std::string(texts[k]));
    if (s_.recalculate()) {
      for (CellValue& v : row) v = CellValue::error(FormulaError::circular());
      return;
    }
    for (size_t j = 0; j < row.size(); ++j) row[j] = s_.get(r_.outputs[j]);
  }

  struct Saved {
    OrderedMap<std::string> inputs;
    OrderedMap<CellValue> typed;
    CellValues values;
    SpillState spill;
  };

  Sheet& s_;
  const WhatIfRequest& r_;
  const WhatIfSink& sink_;
  std::unique_ptr<ScenarioCone> cone_;
  std::optional<Saved> saved_;  // the sheet before the first ordinary scenario
};

bool what_if(Sheet& sheet, const WhatIfRequest& request, const WhatIfSink& sink) {
  WhatIf run(sheet, request, sink);
  bool done = false;
  try {
    done = run.run();
  } catch (...) {
    run.restore();
    throw;
  }
  run.restore();
  return done;
}

}  // namespace tabrix
