// Sheet methods for structural edits in place: inserting, deleting and moving rows and
// columns, and pasting a block. Each returns a summary dict
// {"cells_moved": int, "cells_removed": int, "formulas_rewritten": int}.
#include "core/sheet_edit.h"
#include "core/a1.h"
#include "python/args.h"
#include "python/module.h"
#include "python/sheet.h"

namespace tabrix::py {
namespace {

using edit::Axis;

using InsertRowsSig = Signature<"insert_rows($self, at, count)">;
using DeleteRowsSig = Signature<"delete_rows($self, at, count)">;
using InsertColsSig = Signature<"insert_cols($self, at, count)">;
using DeleteColsSig = Signature<"delete_cols($self, at, count)">;
using MoveRowsSig = Signature<"move_rows($self, start, count, to)">;
using MoveColsSig = Signature<"move_cols($self, start, count, to)">;
using CopyRangeSig = Signature<"copy_range($self, source, target)">;

// A 1-based row number, or a column given by its number or its letters ("A" is 1).
std::optional<uint32_t> line_arg(Arg arg, Axis axis) {
  const char* name = arg.name;
  if (axis == Axis::Cols && PyUnicode_Check(arg.obj)) {
    auto letters = to_str(arg);
    if (!letters) return std::nullopt;
    auto index = range::col_to_index(*letters);
    // Letters go through col_to_index, which counts from 0 ("A" gives 0). Letters at or past
    // edit::last_line(Axis::Cols) are refused; so are letters that do not parse. Both raise
    // ValueError prefixed with the argument name.
    if (!index || *index >= edit::last_line(Axis::Cols)) {
      raise_value_error(std::string(name) + ": " +
                        (index ? "column beyond the last column" : index.error().display()));
      return std::nullopt;
    }
    // The 0-based index becomes the 1-based number the edit functions take, so "A" returns 1 and
    // "C" returns 3.
    return *index + 1;
  }
  // A row argument, or a column given as anything but str, is taken as a number; to_u32 raises its
  // own error on failure.
  return to_u32(arg);
}

PyObject* summary_to_py(const edit::EditDone& done) {
  // An EditDone that carries a status raises ValueError with its display text instead of returning
  // counts. The counts are widened to unsigned long long to match the "K" format.
  if (done.status) return raise_value_error(done.status->display());
  return Py_BuildValue(
      "{s:K,s:K,s:K}", "cells_moved", static_cast<unsigned long long>(done.summary.cells_moved),
      "cells_removed", static_cast<unsigned long long>(done.summary.cells_removed),
      "formulas_rewritten", static_cast<unsigned long long>(done.summary.formulas_rewritten));
}

PyObject* result_to_py(const edit::EditResult& result) {
  // There are two failure layers. The EditResult's own error text is raised here, and a status
  // inside a successful EditDone is raised by summary_to_py.
  if (!result) return raise_value_error(result.error());
  return summary_to_py(*result);
}

// (at, count)
template <class Sig, Axis A, edit::EditResult (*Edit)(Sheet&, Axis, uint32_t, uint32_t)>
PyObject* two_lines(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  // The exclusive borrow is taken before any argument is converted, so a re-entrant call raises
  // RuntimeError first. It is held until return, so no reader sees a half-done edit.
  ExclusiveBorrow b(self);
  if (!b.ok()) return nullptr;
  Args<Sig> a;
  if (!a.bind(args, nargs, kw)) return nullptr;
  auto at = line_arg(a[0], A);
  if (!at) return nullptr;
  auto count = to_u32(a[1]);
  if (!count) return nullptr;
  // Edit is edit::insert or edit::remove, chosen per table entry, and it runs on axis A.
  return result_to_py(Edit(b.sheet(), A, *at, *count));
}

// (start, count, to)
template <class Sig, Axis A>
PyObject* move_lines(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  ExclusiveBorrow b(self);
  if (!b.ok()) return nullptr;
  Args<Sig> a;
  if (!a.bind(args, nargs, kw)) return nullptr;
  auto start = line_arg(a[0], A);
  if (!start) return nullptr;
  auto count = to_u32(a[1]);
  if (!count) return nullptr;
  // Both start and to accept column letters, while count is always a number. The arguments are
  // converted in order start, count, to, and the first one that fails is the one reported.
  auto to = line_arg(a[2], A);
  if (!to) return nullptr;
  return result_to_py(edit::move(b.sheet(), A, *start, *count, *to));
}

PyObject* copy_range(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  ExclusiveBorrow b(self);
  if (!b.ok()) return nullptr;
  Args<CopyRangeSig> a;
  if (!a.bind(args, nargs, kw)) return nullptr;
  // Both ranges reach edit::copy_range as plain text, so any parse error in "A1:B3" or in the
  // target comes back through result_to_py as ValueError.
  auto source = to_str(a[0]);
  if (!source) return nullptr;
  auto target = to_str(a[1]);
  if (!target) return nullptr;
  return result_to_py(edit::copy_range(b.sheet(), *source, *target));
}

}  // namespace

// Each entry joins one template instance with its signature and docstring. The closing null entry
// ends this table within the concatenation the header describes.
PyMethodDef kSheetEditMethods[] = {
    method<two_lines<InsertRowsSig, Axis::Rows, edit::insert>, InsertRowsSig,
           "Put count empty rows before row at (1-based), moving cells, pins and\n"
           "references below. Returns a summary dict.">(),
    method<two_lines<DeleteRowsSig, Axis::Rows, edit::remove>, DeleteRowsSig,
           "Delete rows at to at + count - 1; references into them become #REF!.\n"
           "Returns a summary dict.">(),
    method<two_lines<InsertColsSig, Axis::Cols, edit::insert>, InsertColsSig,
           "Put count empty columns before column at (a number from 1 or letters).\n"
           "Returns a summary dict.">(),
    method<two_lines<DeleteColsSig, Axis::Cols, edit::remove>, DeleteColsSig,
           "Delete count columns from column at (a number from 1 or letters).\n"
           "Returns a summary dict.">(),
    method<move_lines<MoveRowsSig, Axis::Rows>, MoveRowsSig,
           "Move rows start to start + count - 1 so that the first becomes row to.\n"
           "Returns a summary dict.">(),
    method<move_lines<MoveColsSig, Axis::Cols>, MoveColsSig,
           "Move count columns from column start so that the first becomes column to.\n"
           "Returns a summary dict.">(),
    method<copy_range, CopyRangeSig,
           "Paste the block source (\"A1:B3\") with its top-left cell at target,\n"
           "shifting relative references. Returns a summary dict.">(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace tabrix::py
