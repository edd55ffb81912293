// The module-level one-shot evaluation `evaluate(formula)`: an evaluator with an empty
// registry, every cell empty, no spill resolver and whole-column and whole-row ranges reaching
// row 1000 and column Z.
#include <memory>
#include <utility>

#include "core/evaluator.h"
#include "python/args.h"
#include "python/convert.h"
#include "python/module.h"
#include "python/sheet.h"
#include "python/tables.h"

namespace tabrix::py {
namespace {

using EvaluateSig = Signature<"evaluate(formula)">;

constexpr uint32_t kOneShotMaxRows = 1000;
constexpr uint32_t kOneShotMaxCols = 26;

// One evaluator serves every call: with nothing registered it calls no Python code, so a call
// never re-enters another, and it keeps nothing from one formula to the next but the capacity
// of its work buffers. Building it (and its registry) once takes that cost off every call.
Evaluator& one_shot_evaluator() {
  static Evaluator evaluator([](CellCoord) { return CellValue(); },
                             std::make_shared<const Registry>(), kOneShotMaxRows, kOneShotMaxCols);
  return evaluator;
}

PyObject* evaluate_impl(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto formula = one_str<EvaluateSig>(args, nargs, kwnames);
  if (!formula) return nullptr;
  auto value = one_shot_evaluator().evaluate(*formula);
  if (!value) return raise_value_error(value.error().display());
  return text_or_none(*value);
}

}  // namespace

PyObject* evaluate_one_shot(std::string_view formula, std::shared_ptr<const Registry> registry) {
  Evaluator evaluator([](CellCoord) { return CellValue(); }, std::move(registry), kOneShotMaxRows,
                      kOneShotMaxCols);
  auto value = evaluator.evaluate(formula);
  if (!value) return raise_value_error(value.error().display());
  return text_or_none(*value);
}

PyMethodDef kFormulaFunctions[] = {
    method<evaluate_impl, EvaluateSig,
           "Evaluate one cell input on its own: a text starting with \"=\" is a formula, anything\n"
           "else a literal. Referenced cells are empty; A:A reaches row 1000 and 1:1 column Z.\n"
           "Returns the text form of the value (of the top-left element for an array), or None\n"
           "when it is empty. Raises ValueError with the error's display text, e.g. "
           "\"#DIV/0!\".">(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace tabrix::py
