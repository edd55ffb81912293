// Scenario runs ("what if"): one model computed for many sets of input texts without leaving
// the engine. Scenario i writes the i-th text of every input cell, the sheet recalculates what
// those cells reach, and the outputs are read; afterwards the sheet is exactly as it was
// (inputs in their order, typed inputs, values, spills), also when the run is stopped or fails.
//
// Scenarios whose texts are all literals, over a sheet whose last recalculation completed,
// take a fast road (`ScenarioCone`): only the formulas that an input (or a formula that is
// evaluated afresh on every recalculation) reaches and that an output reads are evaluated,
// in the order of the recalculation plan, and the values they overwrite are put back at the
// end. Every other scenario goes through the ordinary write and recalculation.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.h"

namespace tabrix {

class Sheet;

struct WhatIfRequest {
  std::vector<std::string> inputs;  // canonical cell ids, each once
  // texts[k][i]: the raw text input k takes in scenario i; every column has the same length.
  std::vector<std::vector<std::string_view>> texts;
  std::vector<std::string> outputs;  // canonical cell ids
  size_t scenarios() const { return texts.empty() ? 0 : texts[0].size(); }
};

// Receives each scenario's output values in scenario order (a scenario whose recalculation
// meets a cycle shows Error(Circular) in every output); returns false to stop the run.
using WhatIfSink = std::function<bool(size_t scenario, std::span<const CellValue> outputs)>;

// Runs every scenario of `request` (validated by the caller: canonical ids, equal lengths) and
// restores the sheet. Returns false when the sink stopped the run. An exception of the sink or
// of the engine (std::bad_alloc) propagates after the sheet has been restored.
bool what_if(Sheet& sheet, const WhatIfRequest& request, const WhatIfSink& sink);

// The fast road of literal scenarios; built in recalc.cpp, which owns the recalculation plan.
class ScenarioCone {
 public:
  // The cone for these inputs and outputs over the sheet's current plan, or null when the
  // plan does not serve: the last recalculation did not complete over a plan that holds, an
  // input is not a literal cell of the plan, a cell of the cone spills or is a pin, or a
  // custom type is written in Python. Cannot fail otherwise.
  static std::unique_ptr<ScenarioCone> make(Sheet& sheet, std::span<const std::string> inputs,
                                            std::span<const std::string> outputs);
  ~ScenarioCone();
  // Gives the inputs the values of these literal texts and evaluates the cone. False, with
  // nothing changed, when a text is empty or a formula; false, with the values of this run
  // put back, when a formula of the cone gives an array. The outputs are then read with
  // Sheet::get.
  bool run(std::span<const std::string_view> texts);
  // Puts back every value the runs overwrote. Cannot fail.
  void restore();

  struct State;

 private:
  explicit ScenarioCone(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace tabrix
