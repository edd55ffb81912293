// The module-level address functions over the A1 helpers.
#include "core/a1.h"
#include "python/args.h"
#include "python/module.h"
#include "python/tables.h"

namespace tabrix::py {
namespace {

using ParseRangeSig = Signature<"parse_range(input)">;
using IsUnboundedRangeSig = Signature<"is_unbounded_range(input)">;
using ParseCellIdSig = Signature<"parse_cell_id(input)">;
using ColToIndexSig = Signature<"col_to_index(letters)">;
using IndexToColSig = Signature<"index_to_col(index)">;
using CellIdSig = Signature<"cell_id(row, col)">;

// Builds a new {"row", "col"} dict. The || chain stops at the first failed insertion and returns
// null with the exception pending, and the Ref then drops the partly filled dict.
PyObject* coord_to_py(const CellCoord& c) {
  Ref dict = Ref::steal(PyDict_New());
  if (!dict || !set_item(dict.get(), Key::Row, Ref::steal(PyLong_FromUnsignedLong(c.row))) ||
      !set_item(dict.get(), Key::Col, Ref::steal(PyLong_FromUnsignedLong(c.col))))
    return nullptr;
  // release() hands the dict's reference to the caller, so the Ref's destructor does not drop it.
  return dict.release();
}

// Builds the dict described in the parse_range docstring. "start" is a nested dict from
// coord_to_py, and "end_row" is None when the range has no end row; for "A5:C" that gives end_row
// None and unbounded True.
PyObject* range_to_py(const ParsedRange& r) {
  Ref dict = Ref::steal(PyDict_New());
  PyObject* d = dict.get();
  if (!d || !set_item(d, Key::Start, Ref::steal(coord_to_py(r.start))) ||
      !set_item(d, Key::EndCol, Ref::steal(PyLong_FromUnsignedLong(r.end_col))) ||
      !set_item(
          d, Key::EndRow,
          r.end_row ? Ref::steal(PyLong_FromUnsignedLong(*r.end_row)) : Ref::borrow(Py_None)) ||
      !set_item(d, Key::Unbounded, Ref::borrow(r.unbounded() ? Py_True : Py_False)) ||
      !set_item(d, Key::Normalized, Ref::steal(new_str(r.normalized))))
    return nullptr;
  return dict.release();
}

// A failed parse becomes a ValueError carrying the parser's display text. Argument errors from
// one_str are already set, so those paths just return null.
PyObject* parse_range_impl(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  auto text = one_str<ParseRangeSig>(args, nargs, kw);
  if (!text) return nullptr;
  auto r = range::parse_range(*text);
  if (!r) return raise_value_error(r.error().display());
  return range_to_py(*r);
}

// Only argument errors can raise here; any str yields True or False.
PyObject* is_unbounded_range_impl(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kw) {
  auto text = one_str<IsUnboundedRangeSig>(args, nargs, kw);
  if (!text) return nullptr;
  return PyBool_FromLong(range::is_unbounded_range(*text));
}

PyObject* parse_cell_id_impl(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  auto text = one_str<ParseCellIdSig>(args, nargs, kw);
  if (!text) return nullptr;
  auto r = range::parse_cell_id(*text);
  if (!r) return raise_value_error(r.error().display());
  return coord_to_py(*r);
}

// The letters are converted to a 0-based index, so "A" gives 0 and "AA" gives 26. Invalid letters
// raise ValueError.
PyObject* col_to_index_impl(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  auto text = one_str<ColToIndexSig>(args, nargs, kw);
  if (!text) return nullptr;
  auto r = range::col_to_index(*text);
  if (!r) return raise_value_error(r.error().display());
  return PyLong_FromUnsignedLong(*r);
}

// to_u32 refuses negatives and values above UINT32_MAX with an OverflowError naming "index"; every
// value it accepts has letters.
PyObject* index_to_col_impl(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  Args<IndexToColSig> a;
  if (!a.bind(args, nargs, kw)) return nullptr;
  auto index = to_u32(a[0]);
  if (!index) return nullptr;
  return new_str(range::index_to_col(*index));
}

// Row and then col are converted, and the first bad one raises. cell_id(11, 1) yields "B12".
PyObject* cell_id_impl(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  Args<CellIdSig> a;
  if (!a.bind(args, nargs, kw)) return nullptr;
  auto row = to_u32(a[0]);
  if (!row) return nullptr;
  auto col = to_u32(a[1]);
  if (!col) return nullptr;
  return new_str(range::cell_id(*row, *col));
}

}  // namespace

// Each entry pairs an implementation with its Signature and docstring. The all-null entry ends the
// table.
PyMethodDef kAddressFunctions[] = {
    method<parse_range_impl, ParseRangeSig,
           "Parse an A1 range such as \"A1:C10\", \"A:C\" or \"A5:C\" into a dict with \"start\",\n"
           "\"end_col\", \"end_row\" (None when unbounded), \"unbounded\" and \"normalized\".\n"
           "Raises ValueError for text that is not a range.">(),
    method<is_unbounded_range_impl, IsUnboundedRangeSig,
           "True when the text is a range without an end row (\"A:C\", \"A5:C\").">(),
    method<parse_cell_id_impl, ParseCellIdSig,
           "Parse a cell id such as \"B12\" into {\"row\": 11, \"col\": 1} (0-based).\n"
           "Raises ValueError for text that is not a cell id.">(),
    method<col_to_index_impl, ColToIndexSig,
           "Column letters to a 0-based index: \"A\" is 0, \"AA\" is 26. Raises ValueError.">(),
    method<index_to_col_impl, IndexToColSig,
           "A 0-based column index to letters: 0 is \"A\", 26 is \"AA\".">(),
    method<cell_id_impl, CellIdSig,
           "The A1 id of a 0-based (row, col): cell_id(11, 1) is \"B12\".">(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace tabrix::py
