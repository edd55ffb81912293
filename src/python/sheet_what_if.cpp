// Sheet.what_if: many scenarios of one sheet in one call. Every argument is checked before
// anything runs; the scenarios then run inside the engine (core/what_if.h), with a check for
// Ctrl+C between scenarios. With processes > 1 the scenarios are handed, checked, to the
// pure-Python module tabrix_scale, which splits them over worker processes.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/a1.h"
#include "core/what_if.h"
#include "python/args.h"
#include "python/convert.h"
#include "python/module.h"
#include "python/sheet.h"

namespace tabrix::py {
namespace {

using WhatIfSig = Signature<"what_if($self, inputs, outputs, typed=False, processes=1)">;

// A cell id of `arg` written canonically; ValueError naming it otherwise.
bool check_cell_id(const char* arg, std::string_view id) {
  if (a1::canonical_position(id)) return true;
  std::string message;
  message.append("argument '").append(arg).append("': '").append(id);
  // A reference would reach it written another way ("b1", "$B$1", "B01").
  if (auto at = range::parse_cell_id(id)) {
    message.append("' is not written canonically: write '")
        .append(range::format_cell_id(at->row, at->col))
        .append("'");
  } else {
    message.append("' is not a cell id");
  }
  set_error(PyExc_ValueError, message);
  return false;
}

// The checked arguments: the request's texts are views of the str objects `holders` keep.
struct Checked {
  WhatIfRequest request;
  std::vector<Ref> holders;
};

// Whether `obj` is a dict or another collections.abc.Mapping; false with an exception set
// when that cannot be told.
std::optional<bool> is_mapping(PyObject* obj) {
  if (PyDict_Check(obj)) return true;
  Ref abc = Ref::steal(PyImport_ImportModule("collections.abc"));
  if (!abc) return std::nullopt;
  Ref mapping = Ref::steal(PyObject_GetAttrString(abc.get(), "Mapping"));
  if (!mapping) return std::nullopt;
  const int is = PyObject_IsInstance(obj, mapping.get());
  if (is < 0) return std::nullopt;
  return is == 1;
}

bool check_inputs(Arg arg, Checked& out) {
  auto mapping = is_mapping(arg.obj);
  if (!mapping) return false;
  if (!*mapping) {
    PyErr_Format(PyExc_TypeError,
                 "argument '%s': expected a mapping of cell id -> sequence of texts, got '%s'",
                 arg.name, Py_TYPE(arg.obj)->tp_name);
    return false;
  }
  // The items, held in a list: the mapping may not change under us while texts are read.
  Ref items = Ref::steal(PyMapping_Items(arg.obj));
  if (!items) return false;
  if (PyList_GET_SIZE(items.get()) == 0) {
    set_error(PyExc_ValueError, "argument 'inputs': names no input cell");
    return false;
  }
  out.holders.push_back(items);
  WhatIfRequest& r = out.request;
  for (Py_ssize_t k = 0; k < PyList_GET_SIZE(items.get()); ++k) {
    PyObject* pair = PyList_GET_ITEM(items.get(), k);
    if (!PyTuple_Check(pair) || PyTuple_GET_SIZE(pair) != 2) {
      raise_argument_error(arg.name, "items() must give (key, value) pairs");
      return false;
    }
    auto id = to_str({PyTuple_GET_ITEM(pair, 0), arg.name});
    if (!id || !check_cell_id(arg.name, *id)) return false;
    Ref texts = to_sequence({PyTuple_GET_ITEM(pair, 1), arg.name});
    if (!texts) return false;
    const Py_ssize_t n = PyTuple_GET_SIZE(texts.get());
    if (k > 0 && size_t(n) != r.scenarios()) {
      std::string message("argument 'inputs': ");
      message.append(*id).append(" has ").append(std::to_string(n)).append(" texts, ");
      message.append(r.inputs[0]).append(" has ").append(std::to_string(r.scenarios()));
      set_error(PyExc_ValueError, message);
      return false;
    }
    auto& column = r.texts.emplace_back();
    column.reserve(size_t(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
      PyObject* item = PyTuple_GET_ITEM(texts.get(), i);
      if (!PyUnicode_Check(item)) {
        PyErr_Format(PyExc_TypeError, "argument '%s': %s, scenario %zd: expected str, got '%s'",
                     arg.name, std::string(*id).c_str(), i, Py_TYPE(item)->tp_name);
        return false;
      }
      Py_ssize_t size = 0;
      const char* utf8 = PyUnicode_AsUTF8AndSize(item, &size);
      if (!utf8) return false;
      column.emplace_back(utf8, size_t(size));
    }
    r.inputs.emplace_back(*id);
    out.holders.push_back(std::move(texts));
  }
  if (r.scenarios() == 0) {
    set_error(PyExc_ValueError, "argument 'inputs': the scenario list is empty");
    return false;
  }
  return true;
}

bool check_outputs(Arg arg, Checked& out) {
  Ref seq = to_sequence(arg);
  if (!seq) return false;
  const Py_ssize_t n = PyTuple_GET_SIZE(seq.get());
  if (n == 0) {
    set_error(PyExc_ValueError, "argument 'outputs': names no output cell");
    return false;
  }
  for (Py_ssize_t j = 0; j < n; ++j) {
    auto id = to_str({PyTuple_GET_ITEM(seq.get(), j), arg.name});
    if (!id || !check_cell_id(arg.name, *id)) return false;
    out.request.outputs.emplace_back(*id);
  }
  return true;
}

// Runs the scenarios here; the rows, or null with the exception that stopped the run.
PyObject* run_here(PyObject* self, const WhatIfRequest& request, bool typed) {
  ExclusiveBorrow b(self);
  if (!b.ok()) return nullptr;
  Ref rows = Ref::steal(PyList_New(Py_ssize_t(request.scenarios())));
  if (!rows) return nullptr;
  auto convert = typed ? value_to_py : text_or_none;
  const WhatIfSink sink = [&](size_t i, std::span<const CellValue> values) {
    PyObject* row = PyList_New(Py_ssize_t(values.size()));
    if (!row) return false;
    PyList_SET_ITEM(rows.get(), Py_ssize_t(i), row);
    for (size_t j = 0; j < values.size(); ++j) {
      PyObject* item = convert(values[j]);
      if (!item) return false;
      PyList_SET_ITEM(row, Py_ssize_t(j), item);
    }
    // Ctrl+C: the run stops here and the sheet is restored before KeyboardInterrupt rises.
    return PyErr_CheckSignals() == 0;
  };
  if (!what_if(b.sheet(), request, sink)) return nullptr;
  return rows.release();
}

PyObject* what_if_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  Args<WhatIfSig> a;
  if (!a.bind(args, nargs, kw)) return nullptr;
  Checked checked;
  if (!check_inputs(a[0], checked) || !check_outputs(a[1], checked)) return nullptr;
  bool typed = false;
  if (a[2].obj) {
    auto flag = to_bool(a[2]);
    if (!flag) return nullptr;
    typed = *flag;
  }
  uint32_t processes = 1;
  if (a[3].obj) {
    auto n = to_u32(a[3]);
    if (!n) return nullptr;
    processes = *n;
  }
  if (processes == 0) return raise_value_error("argument 'processes': must be at least 1");
  if (processes == 1) return run_here(self, checked.request, typed);
  Ref scale = Ref::steal(PyImport_ImportModule("tabrix_scale"));
  if (!scale) return nullptr;
  return PyObject_CallMethod(scale.get(), "run_processes", "OOOOI", self, a[0].obj, a[1].obj,
                             typed ? Py_True : Py_False, processes);
}

}  // namespace

PyMethodDef kSheetWhatIfMethods[] = {
    method<what_if_method, WhatIfSig,
           "Run scenarios: inputs maps cell ids to equal-length sequences of raw texts\n"
           "(scenario i writes the i-th text of each), outputs lists cell ids. Returns one\n"
           "row per scenario with the outputs' texts (None for empty), or their typed values\n"
           "with typed=True; a scenario with a cycle shows \"#CIRCULAR!\". Only what the\n"
           "inputs reach is recalculated, and the sheet is left exactly as it was, also\n"
           "after an error or Ctrl+C. processes=N splits the scenarios over N worker\n"
           "processes, each with a pickled copy of the sheet.">(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace tabrix::py
