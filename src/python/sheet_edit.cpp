// Sheet methods for structural edits in place: insert_rows, delete_rows, insert_cols,
// delete_cols, move_rows, move_cols and copy_range. Each returns a summary dict
// {"cells_moved": int, "cells_removed": int, "formulas_rewritten": int}.
#include "core/sheet_edit.h"
#include "core/a1.h"
#include "python/args.h"
#include "python/module.h"
#include "python/sheet.h"

namespace tabrix::py {
namespace {

using edit::Axis;

// A 1-based row number, or a column given by its number or its letters ("A" is 1).
std::optional<uint32_t> line_arg(PyObject* obj, const char* name, Axis axis) {
  if (axis == Axis::Cols && PyUnicode_Check(obj)) {
    auto letters = to_str(obj, name);
    if (!letters) return std::nullopt;
    auto index = range::col_to_index(*letters);
    if (!index || *index >= edit::last_line(Axis::Cols)) {
      raise_value_error(std::string(name) + ": " +
                        (index ? "column beyond the last column" : index.error().display()));
      return std::nullopt;
    }
    return *index + 1;
  }
  return to_u32(obj, name);
}

PyObject* summary_to_py(const edit::EditDone& done) {
  if (done.status) return raise_value_error(done.status->display());
  return Py_BuildValue(
      "{s:K,s:K,s:K}", "cells_moved", static_cast<unsigned long long>(done.summary.cells_moved),
      "cells_removed", static_cast<unsigned long long>(done.summary.cells_removed),
      "formulas_rewritten", static_cast<unsigned long long>(done.summary.formulas_rewritten));
}

PyObject* result_to_py(const edit::EditResult& result) {
  if (!result) return raise_value_error(result.error());
  return summary_to_py(*result);
}

template <Axis A, edit::EditResult (*Edit)(Sheet&, Axis, uint32_t, uint32_t)>
PyObject* two_lines(PyObject* self, const char* func, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kw) {
  ExclusiveBorrow b(self);
  if (!b.ok()) return nullptr;
  PyObject* argv[2];
  if (!parse_args(func, {"at", "count"}, 2, args, nargs, kw, argv)) return nullptr;
  auto at = line_arg(argv[0], "at", A);
  if (!at) return nullptr;
  auto count = to_u32(argv[1], "count");
  if (!count) return nullptr;
  return result_to_py(Edit(b.sheet(), A, *at, *count));
}

PyObject* insert_rows(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return two_lines<Axis::Rows, edit::insert>(self, "insert_rows", args, nargs, kw);
}
PyObject* delete_rows(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return two_lines<Axis::Rows, edit::remove>(self, "delete_rows", args, nargs, kw);
}
PyObject* insert_cols(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return two_lines<Axis::Cols, edit::insert>(self, "insert_cols", args, nargs, kw);
}
PyObject* delete_cols(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return two_lines<Axis::Cols, edit::remove>(self, "delete_cols", args, nargs, kw);
}

template <Axis A>
PyObject* move_lines(PyObject* self, const char* func, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kw) {
  ExclusiveBorrow b(self);
  if (!b.ok()) return nullptr;
  PyObject* argv[3];
  if (!parse_args(func, {"start", "count", "to"}, 3, args, nargs, kw, argv)) return nullptr;
  auto start = line_arg(argv[0], "start", A);
  if (!start) return nullptr;
  auto count = to_u32(argv[1], "count");
  if (!count) return nullptr;
  auto to = line_arg(argv[2], "to", A);
  if (!to) return nullptr;
  return result_to_py(edit::move(b.sheet(), A, *start, *count, *to));
}

PyObject* move_rows(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return move_lines<Axis::Rows>(self, "move_rows", args, nargs, kw);
}
PyObject* move_cols(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return move_lines<Axis::Cols>(self, "move_cols", args, nargs, kw);
}

PyObject* copy_range(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  ExclusiveBorrow b(self);
  if (!b.ok()) return nullptr;
  PyObject* argv[2];
  if (!parse_args("copy_range", {"source", "target"}, 2, args, nargs, kw, argv)) return nullptr;
  auto source = to_str(argv[0], "source");
  if (!source) return nullptr;
  auto target = to_str(argv[1], "target");
  if (!target) return nullptr;
  return result_to_py(edit::copy_range(b.sheet(), *source, *target));
}

}  // namespace

PyMethodDef kSheetEditMethods[] = {
    method<insert_rows>("insert_rows",
                        "insert_rows($self, at, count)\n--\n\n"
                        "Put count empty rows before row at (1-based), moving cells, pins and\n"
                        "references below. Returns a summary dict."),
    method<delete_rows>("delete_rows",
                        "delete_rows($self, at, count)\n--\n\n"
                        "Delete rows at to at + count - 1; references into them become #REF!.\n"
                        "Returns a summary dict."),
    method<insert_cols>("insert_cols",
                        "insert_cols($self, at, count)\n--\n\n"
                        "Put count empty columns before column at (a number from 1 or letters).\n"
                        "Returns a summary dict."),
    method<delete_cols>("delete_cols",
                        "delete_cols($self, at, count)\n--\n\n"
                        "Delete count columns from column at (a number from 1 or letters).\n"
                        "Returns a summary dict."),
    method<move_rows>("move_rows",
                      "move_rows($self, start, count, to)\n--\n\n"
                      "Move rows start to start + count - 1 so that the first becomes row to.\n"
                      "Returns a summary dict."),
    method<move_cols>("move_cols",
                      "move_cols($self, start, count, to)\n--\n\n"
                      "Move count columns from column start so that the first becomes column to.\n"
                      "Returns a summary dict."),
    method<copy_range>("copy_range",
                       "copy_range($self, source, target)\n--\n\n"
                       "Paste the block source (\"A1:B3\") with its top-left cell at target,\n"
                       "shifting relative references. Returns a summary dict."),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace tabrix::py
