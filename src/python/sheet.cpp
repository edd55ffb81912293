/*
 * Exposes a C++ Sheet to Python as the heap type tabrix.Sheet, one PySheet per Python object. Each
 * method first takes a borrow on the PySheet, then converts its arguments, calls one Sheet
 * operation and converts the result or its error. The borrow counter works as a reader/writer
 * flag: a positive value counts shared borrows held by reads, and -1 marks the single exclusive
 * borrow held by a change. A call that meets an incompatible borrow, such as a Python callback
 * changing the sheet during another call, gets RuntimeError instead of a half-changed sheet.
 * make_sheet_type merges the method tables into one, and the traverse and clear slots let the
 * collector find and break cycles through the registry.
 */
#include "python/sheet.h"

#include <structmember.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/a1.h"
#include "core/cell_limit.h"
#include "python/args.h"
#include "python/bridge.h"
#include "python/convert.h"
#include "python/module.h"
#include "python/sheet_tables.h"

namespace tabrix::py {

// Refused only while a writer holds the sheet (borrow is -1); otherwise the reader count goes up,
// so reads may nest, for example a get made from a Python function that another read is
// evaluating. Clearing s_ on refusal leaves the destructor nothing to release.
SharedBorrow::SharedBorrow(PyObject* self) : s_(reinterpret_cast<PySheet*>(self)) {
  if (s_->borrow < 0) {
    PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
    s_ = nullptr;
    return;
  }
  ++s_->borrow;
}

// Only a borrow that was actually taken is given back.
SharedBorrow::~SharedBorrow() {
  if (s_) --s_->borrow;
}

// Needs the sheet fully free (borrow 0): with one read in progress (borrow 1), a set_cells fails
// with "Already borrowed".
ExclusiveBorrow::ExclusiveBorrow(PyObject* self) : s_(reinterpret_cast<PySheet*>(self)) {
  if (s_->borrow != 0) {
    PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
    s_ = nullptr;
    return;
  }
  s_->borrow = -1;
}

// Back to 0 rather than a decrement, since at most one exclusive borrow exists at a time.
ExclusiveBorrow::~ExclusiveBorrow() {
  if (s_) s_->borrow = 0;
}

// A status that tests true holds the error, which becomes ValueError with its display text; an
// empty status gives None.
PyObject* status_to_py(const SheetStatus& status) {
  if (status) return raise_value_error(status->display());
  Py_RETURN_NONE;
}

namespace {

using SetCellsSig = Signature<"set_cells($self, changes)">;
using SetCellsTypedSig = Signature<"set_cells_typed($self, changes)">;
using GetSig = Signature<"get($self, cell_id)">;
using GetTypedSig = Signature<"get_typed($self, cell_id)">;
using GetAllSig = Signature<"get_all($self)">;
using GetAllTypedSig = Signature<"get_all_typed($self)">;
using GetArraySig = Signature<"get_array($self, cell_id)">;
using GetArrayTypedSig = Signature<"get_array_typed($self, cell_id)">;
using SpillAtSig = Signature<"spill_at($self, cell_id)">;
using OwnerOfSig = Signature<"owner_of($self, cell_id)">;
using NamesSig = Signature<"names($self)">;
using GetNameSig = Signature<"get_name($self, name)">;
using SetNameSig = Signature<"set_name($self, name, definition)">;
using RemoveNameSig = Signature<"remove_name($self, name)">;
using PinValueSig = Signature<"pin_value($self, cell_id, rows)">;
using UnpinValueSig = Signature<"unpin_value($self, cell_id)">;
using IsPinnedSig = Signature<"is_pinned($self, cell_id)">;
using PinnedCellsSig = Signature<"pinned_cells($self)">;
using RecalculateSig = Signature<"recalculate($self)">;
using EvaluateHereSig = Signature<"_evaluate($self, formula)">;
using GetRangeSig = Signature<"get_range($self, range, typed=False)">;
using SheetSig = Signature<"Sheet()">;

using Changes = std::vector<std::pair<std::string, PyObject*>>;

// A sequence of (str, object) pairs; the objects stay borrowed from `holder`'s items.
std::optional<Changes> to_pairs(Arg arg, Ref& holder) {
  // The parameter name is kept for error messages about single items.
  const char* name = arg.name;
  // holder owns the fast sequence, and the returned objects are borrowed from its items, so the
  // caller must keep holder alive until it has finished converting them.
  holder = to_sequence(arg);
  if (!holder) return std::nullopt;
  Py_ssize_t n = PySequence_Fast_GET_SIZE(holder.get());
  Changes out;
  out.reserve(size_t(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(holder.get(), i);
    // Each item must be a tuple (a subclass passes PyTuple_Check) of exactly two elements; a list
    // such as ["A1", "1"] is refused.
    if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2) {
      raise_argument_error(name, "expected a sequence of (cell id, value) tuples");
      return std::nullopt;
    }
    auto id = to_str({PyTuple_GET_ITEM(item, 0), name});
    if (!id) return std::nullopt;
    // The id is copied into a std::string; the value stays a borrowed pointer into holder.
    out.emplace_back(std::string(*id), PyTuple_GET_ITEM(item, 1));
  }
  return out;
}

// Every value is converted to text before the sheet is touched, so one non-str value raises and
// nothing at all is written. The exclusive borrow is taken before the arguments are parsed.
PyObject* set_cells(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  ExclusiveBorrow b(self);
  if (!b.ok()) return nullptr;
  Args<SetCellsSig> a;
  if (!a.bind(args, nargs, kw)) return nullptr;
  Ref holder;
  auto pairs = to_pairs(a[0], holder);
  if (!pairs) return nullptr;
  std::vector<std::pair<std::string, std::string>> changes;
  changes.reserve(pairs->size());
  for (auto& [id, value] : *pairs) {
    auto text = to_str({value, a[0].name});
    if (!text) return nullptr;
    changes.emplace_back(std::move(id), std::string(*text));
  }
  return status_to_py(b.sheet().set_cells(changes));
}

// Wraps the pending exception as ValueError "cell {id}: {TypeQualName}: {text}".
PyObject* wrap_payload_error(const std::string& id) {
  // take_exception_text clears the pending conversion error, so only this ValueError stays set; a
  // failed payload for B2 gives a message that begins "cell B2: " and then names the original
  // exception type.
  return raise_value_error("cell " + id + ": " + take_exception_text());
}

PyObject* set_cells_typed(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  ExclusiveBorrow b(self);
  if (!b.ok()) return nullptr;
  Args<SetCellsTypedSig> a;
  if (!a.bind(args, nargs, kw)) return nullptr;
  Ref holder;
  auto pairs = to_pairs(a[0], holder);
  if (!pairs) return nullptr;
  std::vector<std::pair<std::string, CellInput>> changes;
  changes.reserve(pairs->size());
  // Conversion stops at the first invalid payload and returns before set_cells_typed runs, which
  // is why an invalid payload stores nothing.
  for (auto& [id, payload] : *pairs) {
    auto input = payload_to_input(payload);
    if (!input) return wrap_payload_error(id);
    // A raw payload goes in as text; every other kind goes in as a ready value.
    if (input->raw) {
      changes.emplace_back(std::move(id), CellInput(std::move(input->text)));
    } else {
      changes.emplace_back(std::move(id), CellInput(std::move(input->value)));
    }
  }
  return status_to_py(b.sheet().set_cells_typed(std::move(changes)));
}

PyObject* get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  SharedBorrow b(self);
  if (!b.ok()) return nullptr;
  auto id = one_str<GetSig>(args, nargs, kw);
  if (!id) return nullptr;
  // text_or_none gives None for an empty cell.
  return text_or_none(b.sheet().get(*id));
}

PyObject* get_typed(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  SharedBorrow b(self);
  if (!b.ok()) return nullptr;
  auto id = one_str<GetTypedSig>(args, nargs, kw);
  if (!id) return nullptr;
  return value_to_py(b.sheet().get(*id));
}

template <class Sig, PyObject* (*Convert)(const CellValue&)>
PyObject* all_values(PyObject* self, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  SharedBorrow b(self);
  if (!b.ok() || !no_args<Sig>(nargs, kw)) return nullptr;
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return nullptr;
  const bool done = b.sheet().for_each_value([&](std::string_view id, const CellValue& value) {
    if (value.is_empty()) return true;
    Ref key = Ref::steal(new_str(id));
    Ref item = Ref::steal(Convert(value));
    return key && item && PyDict_SetItem(dict.get(), key.get(), item.get()) == 0;
  });
  return done ? dict.release() : nullptr;
}

// The untyped variants of the read methods use this converter.
PyObject* display_text(const CellValue& v) {
  return new_str(v.display());
}

template <class Sig, PyObject* (*Convert)(const CellValue&)>
PyObject* array_rows(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  SharedBorrow b(self);
  if (!b.ok()) return nullptr;
  auto id = one_str<Sig>(args, nargs, kw);
  if (!id) return nullptr;
  const ArrayValue* array = b.sheet().spill_array(*id);
  if (!array) Py_RETURN_NONE;
  Ref rows = Ref::steal(PyList_New(Py_ssize_t(array->rows)));
  if (!rows) return nullptr;
  for (uint32_t i = 0; i < array->rows; ++i) {
    PyObject* row = PyList_New(Py_ssize_t(array->cols));
    if (!row) return nullptr;
    PyList_SET_ITEM(rows.get(), i, row);
    for (uint32_t j = 0; j < array->cols; ++j) {
      PyObject* item = Convert(array->at(i, j));
      if (!item) return nullptr;
      PyList_SET_ITEM(row, j, item);
    }
  }
  return rows.release();
}

PyObject* spill_at(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  SharedBorrow b(self);
  if (!b.ok()) return nullptr;
  auto id = one_str<SpillAtSig>(args, nargs, kw);
  if (!id) return nullptr;
  // A null region means no spill is anchored at this cell, and the result is None.
  const SpillRegion* region = b.sheet().spill_at(*id);
  if (!region) Py_RETURN_NONE;
  Ref dict = Ref::steal(PyDict_New());
  // A PyLong that fails to allocate reaches set_item as null with its error already set, and
  // set_item then fails.
  if (!dict ||
      !set_item(dict.get(), Key::Rows, Ref::steal(PyLong_FromUnsignedLong(region->rows))) ||
      !set_item(dict.get(), Key::Cols, Ref::steal(PyLong_FromUnsignedLong(region->cols))))
    return nullptr;
  return dict.release();
}

PyObject* owner_of(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  SharedBorrow b(self);
  if (!b.ok()) return nullptr;
  auto id = one_str<OwnerOfSig>(args, nargs, kw);
  if (!id) return nullptr;
  const std::string* owner = b.sheet().owner_of(*id);
  if (!owner) Py_RETURN_NONE;
  return new_str(*owner);
}

PyObject* names(PyObject* self, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  SharedBorrow b(self);
  if (!b.ok() || !no_args<NamesSig>(nargs, kw)) return nullptr;
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return nullptr;
  // The first failed key, value or insert ends the loop with its Python error set.
  for (const auto& [name, definition] : b.sheet().names()) {
    Ref key = Ref::steal(new_str(name));
    Ref item = Ref::steal(new_str(definition));
    if (!key || !item || PyDict_SetItem(dict.get(), key.get(), item.get()) < 0) return nullptr;
  }
  return dict.release();
}

PyObject* get_name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  SharedBorrow b(self);
  if (!b.ok()) return nullptr;
  auto name = one_str<GetNameSig>(args, nargs, kw);
  if (!name) return nullptr;
  const std::string* definition = b.sheet().get_name(*name);
  if (!definition) Py_RETURN_NONE;
  return new_str(*definition);
}

PyObject* set_name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  ExclusiveBorrow b(self);
  if (!b.ok()) return nullptr;
  Args<SetNameSig> a;
  if (!a.bind(args, nargs, kw)) return nullptr;
  auto name = to_str(a[0]);
  if (!name) return nullptr;
  auto definition = to_str(a[1]);
  if (!definition) return nullptr;
  // The name is passed as a view, while the definition is copied into a string the sheet keeps.
  return status_to_py(b.sheet().set_name(*name, std::string(*definition)));
}

PyObject* remove_name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  ExclusiveBorrow b(self);
  if (!b.ok()) return nullptr;
  auto name = one_str<RemoveNameSig>(args, nargs, kw);
  if (!name) return nullptr;
  return status_to_py(b.sheet().remove_name(*name));
}

// changes is a sequence of rows, each a list of str. Every text is stored as a string CellValue,
// so pinning "1" pins the text "1", not the number 1.
PyObject* pin_value(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  ExclusiveBorrow b(self);
  if (!b.ok()) return nullptr;
  Args<PinValueSig> a;
  if (!a.bind(args, nargs, kw)) return nullptr;
  auto id = to_str(a[0]);
  if (!id) return nullptr;
  Ref seq = to_sequence(a[1]);
  if (!seq) return nullptr;
  Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.get());
  std::vector<std::vector<CellValue>> rows;
  rows.reserve(size_t(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    auto texts = to_str_list({PySequence_Fast_GET_ITEM(seq.get(), i), a[1].name});
    if (!texts) return nullptr;
    auto& row = rows.emplace_back();
    row.reserve(texts->size());
    for (auto& t : *texts) row.push_back(CellValue::string(std::move(t)));
  }
  // A returned error that tests true means the pin was refused; it becomes ValueError.
  if (auto error = b.sheet().pin_value(std::string(*id), std::move(rows)))
    return raise_value_error(error->display());
  Py_RETURN_NONE;
}

PyObject* unpin_value(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  ExclusiveBorrow b(self);
  if (!b.ok()) return nullptr;
  auto id = one_str<UnpinValueSig>(args, nargs, kw);
  if (!id) return nullptr;
  // Never raises for a cell with no pin.
  b.sheet().unpin_value(*id);
  Py_RETURN_NONE;
}

PyObject* is_pinned(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  SharedBorrow b(self);
  if (!b.ok()) return nullptr;
  auto id = one_str<IsPinnedSig>(args, nargs, kw);
  if (!id) return nullptr;
  return PyBool_FromLong(b.sheet().is_pinned(*id));
}

PyObject* pinned_cells(PyObject* self, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  SharedBorrow b(self);
  if (!b.ok() || !no_args<PinnedCellsSig>(nargs, kw)) return nullptr;
  std::vector<std::string> ids = b.sheet().pinned_cells();
  Ref list = Ref::steal(PyList_New(Py_ssize_t(ids.size())));
  if (!list) return nullptr;
  for (size_t i = 0; i < ids.size(); ++i) {
    PyObject* s = new_str(ids[i]);
    if (!s) return nullptr;
    PyList_SET_ITEM(list.get(), Py_ssize_t(i), s);
  }
  return list.release();
}

PyObject* recalculate(PyObject* self, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  ExclusiveBorrow b(self);
  if (!b.ok() || !no_args<RecalculateSig>(nargs, kw)) return nullptr;
  return status_to_py(b.sheet().recalculate());
}

// The `tabrix` command's eval: one-shot evaluation with this sheet's packs and functions.
PyObject* evaluate_here(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  SharedBorrow b(self);
  if (!b.ok()) return nullptr;
  auto formula = one_str<EvaluateHereSig>(args, nargs, kw);
  if (!formula) return nullptr;
  return evaluate_one_shot(*formula, b.sheet().registry());
}

// The computed values of a rectangle as rows. A range without an end row ("A:C", "A5:C") is
// refused rather than cut at some last row, and a rectangle larger than a formula may read
// gets the same Size failure a formula would.
PyObject* get_range(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  SharedBorrow b(self);
  if (!b.ok()) return nullptr;
  Args<GetRangeSig> a;
  if (!a.bind(args, nargs, kw)) return nullptr;
  auto text = to_str(a[0]);
  if (!text) return nullptr;
  bool typed = false;
  // obj is null when typed is omitted, which leaves the default False.
  if (a[1].obj) {
    auto flag = to_bool(a[1]);
    if (!flag) return nullptr;
    typed = *flag;
  }
  // A text that does not parse as a range becomes ValueError with the parser's message.
  auto parsed = range::parse_range(*text);
  if (!parsed) return raise_value_error(parsed.error().display());
  // For example "A:C" or "A5:C" has no end row and is refused here.
  if (parsed->unbounded())
    return raise_value_error("unbounded range `" + parsed->normalized +
                             "`: give its last row, as in A1:C100");
  // parse_range orders the corners: start is the top left, end the bottom right.
  const uint32_t top = parsed->start.row, bottom = *parsed->end_row;
  const uint32_t left = parsed->start.col, right = parsed->end_col;
  // Computed in 64 bits so a span reaching the last row index cannot wrap; "A1:C10" gives rows 10
  // and cols 3, which is 30 cells against the limit.
  const uint64_t rows = uint64_t(bottom) - top + 1, cols = uint64_t(right) - left + 1;
  // Checked before any list is allocated, so an oversized range costs no memory.
  if (exceeds_cell_limit(rows, cols)) return raise_value_error(cell_limit_error("range").display());
  PyObject* (*convert)(const CellValue&) = typed ? value_to_py : display_text;
  Ref out = Ref::steal(PyList_New(Py_ssize_t(rows)));
  if (!out) return nullptr;
  for (uint64_t i = 0; i < rows; ++i) {
    PyObject* row = PyList_New(Py_ssize_t(cols));
    if (!row) return nullptr;
    PyList_SET_ITEM(out.get(), Py_ssize_t(i), row);
    for (uint64_t j = 0; j < cols; ++j) {
      // Each cell is read separately through get by its A1 id, built from the row and column
      // indices inside the rectangle.
      const CellValue value = b.sheet().get(range::cell_id(uint32_t(top + i), uint32_t(left + j)));
      // Empty cells give "" in text mode rather than their display text; in typed mode the
      // converter gives them as None.
      PyObject* item = value.is_empty() && !typed ? new_str("") : convert(value);
      if (!item) return nullptr;
      PyList_SET_ITEM(row, Py_ssize_t(j), item);
    }
  }
  return out.release();
}

PyObject* sheet_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // kwargs may be null when no keywords were passed.
  if (PyTuple_GET_SIZE(args) != 0 || (kwargs && PyDict_GET_SIZE(kwargs) != 0)) {
    PyErr_SetString(PyExc_TypeError, "Sheet() takes no arguments");
    return nullptr;
  }
  // tp_alloc zero-fills the object, so sheet is null, borrow is 0 and weakrefs is null until they
  // are set. If new Sheet fails, self is released with a null sheet, which dealloc and traverse
  // both accept.
  Ref self = Ref::steal(type->tp_alloc(type, 0));
  if (!self) return nullptr;
  PySheet* s = reinterpret_cast<PySheet*>(self.get());
  try {
    s->sheet = new Sheet();
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  }
  return self.release();
}

// The object is untracked first so the collector never visits it half freed, and weak references
// are cleared while it is still whole. Instances of a heap type hold a reference to their type,
// which is dropped last because tp_free still reads the type.
void sheet_dealloc(PyObject* self) {
  PySheet* s = reinterpret_cast<PySheet*>(self);
  PyTypeObject* type = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  if (s->weakrefs) PyObject_ClearWeakRefs(self);
  delete s->sheet;
  type->tp_free(self);
  Py_DECREF(type);
}

// Python functions and handlers registered on a sheet may refer back to it; the collector
// sees those references through the registry.
int sheet_traverse(PyObject* self, visitproc visit, void* arg) {
  // Heap-type instances must visit their type. The sheet is null when construction failed.
  Py_VISIT(Py_TYPE(self));
  PySheet* s = reinterpret_cast<PySheet*>(self);
  if (!s->sheet) return 0;
  return traverse_registry(*s->sheet->registry(), visit, arg);
}

// Breaks a reference cycle by dropping the sheet's contents and registry. The old contents
// are swapped out before they are destroyed: releasing a registered Python object may run its
// finalizer, which may reach this sheet again and must find it whole (and empty).
int sheet_clear(PyObject* self) {
  PySheet* s = reinterpret_cast<PySheet*>(self);
  // Skipped while a borrow is held: the method holding it still uses the sheet's contents, and
  // swapping them out would destroy them under it.
  if (!s->sheet || s->borrow != 0) return 0;
  try {
    // old is destroyed at the end of this block, after the swap has already left *s->sheet empty.
    Sheet old;
    std::swap(old, *s->sheet);
  } catch (const std::bad_alloc&) {
    // No memory for an empty sheet: the cycle stays, which only delays collecting it.
  }
  return 0;
}

// "<tabrix.Sheet: 3 inputs, 1 name, 0 pins>". Reads only sizes, so it takes no borrow and
// also works inside a callback of this sheet's recalculation. Fails only for lack of memory.
PyObject* sheet_repr(PyObject* self) {
  const Sheet* sheet = reinterpret_cast<PySheet*>(self)->sheet;
  // count(1, "name") gives "1 name" and count(3, "input") gives "3 inputs".
  auto count = [](size_t n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
  };
  try {
    return new_str("<tabrix.Sheet: " + count(sheet->inputs().size(), "input") + ", " +
                   count(sheet->names().size(), "name") + ", " +
                   count(sheet->pinned_cells().size(), "pin") + ">");
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  }
}

// __weaklistoffset__ is how a type built with PyType_FromSpec declares where its weak-reference
// list lives; dealloc clears that list.
PyMemberDef sheet_members[] = {
    {"__weaklistoffset__", T_PYSSIZET, offsetof(PySheet, weakrefs), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

}  // namespace

// One of the tables in kSheetTables that make_sheet_type merges; the null entry ends it.
PyMethodDef kSheetMethods[] = {
    method<set_cells, SetCellsSig,
           "Write raw texts: a sequence of (cell id, text) tuples; an empty text deletes\n"
           "the cell. Recalculates; raises ValueError for a cycle (changes stay stored).">(),
    method<set_cells_typed, SetCellsTypedSig,
           "Write typed values: a sequence of (cell id, payload dict) tuples, each payload with a\n"
           "\"kind\" of raw, empty, string, number, boolean or custom. Nothing is stored when a\n"
           "payload is invalid.">(),
    method<get, GetSig, "The computed value's text, or None for an empty cell.">(),
    method<get_typed, GetTypedSig,
           "The computed value as int, float, str, bool, custom value dict or None.">(),
    method<all_values<GetAllSig, display_text>, GetAllSig,
           "Dict of cell id -> text for every cell with a value.">(),
    method<all_values<GetAllTypedSig, value_to_py>, GetAllTypedSig,
           "Dict of cell id -> typed value for every cell with a value.">(),
    method<array_rows<GetArraySig, display_text>, GetArraySig,
           "The array spilled from an anchor as rows of texts, or None.">(),
    method<array_rows<GetArrayTypedSig, value_to_py>, GetArrayTypedSig,
           "The array spilled from an anchor as rows of typed values, or None.">(),
    method<spill_at, SpillAtSig,
           "{\"rows\": int, \"cols\": int} of the spill anchored at cell_id, or None.">(),
    method<owner_of, OwnerOfSig, "The anchor of the spill that wrote cell_id, or None.">(),
    method<names, NamesSig, "Dict of upper-cased name -> definition text.">(),
    method<get_name, GetNameSig, "The definition of a name (any case), or None.">(),
    method<set_name, SetNameSig,
           "Define a workbook-global name; raises ValueError for an invalid name or an\n"
           "unparseable formula definition.">(),
    method<remove_name, RemoveNameSig, "Remove a name (no error when it is not defined).">(),
    method<pin_value, PinValueSig,
           "Pin a rectangular array of texts at an anchor cell; it overrides the\n"
           "cell's input and spills like an array result.">(),
    method<unpin_value, UnpinValueSig, "Remove the pin at cell_id, if any.">(),
    method<is_pinned, IsPinnedSig, "True when cell_id is a pin anchor.">(),
    method<pinned_cells, PinnedCellsSig, "The pin anchors, sorted as text.">(),
    method<recalculate, RecalculateSig,
           "Recalculate every cell now, for formulas entered before the functions they call\n"
           "were registered (registering does not recalculate). Raises ValueError for a\n"
           "cycle, as set_cells does.">(),
    method<evaluate_here, EvaluateHereSig,
           "tabrix.evaluate with this sheet's registered functions and types (cells still\n"
           "read empty); used by the `tabrix eval` command.">(),
    method<get_range, GetRangeSig,
           "The computed values of a rectangle (\"A1:C10\") as a list of rows: texts as get\n"
           "gives them (\"\" for an empty cell), or with typed=True typed values as get_typed\n"
           "gives them (None for empty). Raises ValueError for a range without an end row\n"
           "(\"A:C\") and for one of more than 100000 cells.">(),
    {nullptr, nullptr, 0, nullptr},
};

// The class's docstring is also the module's overview (the module's own doc text is one line).
constexpr const char* kSheetDoc = SheetSig::kDoc<
    "One sheet of a spreadsheet formula engine: cells addressed by A1 ids (\"B12\") whose\n"
    "inputs are texts, numbers or formulas, with references and ranges, dynamic arrays that\n"
    "spill, workbook-global named ranges, pinned values, and custom functions and value types\n"
    "written in Python.\n\n"
    "Every change recalculates the whole sheet before it returns, so reads always see\n"
    "computed values:\n\n"
    "    >>> sheet = Sheet()\n"
    "    >>> sheet.set_name(\"RATE\", \"0.2\")\n"
    "    >>> sheet.set_cells([(\"A1\", \"100\"), (\"A2\", \"=A1*(1+RATE)\")])\n"
    "    >>> sheet.get(\"A2\"), sheet.get_typed(\"A2\")\n"
    "    ('120', 120)\n"
    "    >>> sheet\n"
    "    <tabrix.Sheet: 2 inputs, 1 name, 0 pins>\n\n"
    "A cycle raises ValueError and leaves the inputs stored. Custom functions and value\n"
    "types written in Python are added with register_function and register_type; the packs\n"
    "built in with register_standard (PMT, XLOOKUP, SUMIFS ...), register_datetime (DATE,\n"
    "dates, times, spans) and register_url. Registering does not recalculate: formulas\n"
    "entered before are brought up to date by the next change or by recalculate().\n\n"
    "The module's functions answer what a formula editor asks: one-shot evaluation, the\n"
    "references of a formula and their rewriting when rows or columns move, token classes,\n"
    "the function catalog and signature help.\n\n"
    "    >>> import tabrix\n"
    "    >>> tabrix.evaluate(\"=ROUND(2/3, 2)\")\n"
    "    '0.67'\n\n"
    "The command `tabrix` (also `python -m tabrix_cli`) evaluates formulas and computes\n"
    "sheets read from CSV, TSV or JSON files.">.data();

// methods and slots are static because the type keeps pointing at their storage after
// PyType_FromSpec returns. The empty check builds the merged table only once, so a second call (a
// second import) does not append duplicates. Each call still creates a new type object from the
// same spec.
PyObject* make_sheet_type() {
  static std::vector<PyMethodDef> methods;
  if (methods.empty()) {
    // Each source table ends in a null entry, which is dropped here; one null terminator is
    // appended after all of them.
    for (PyMethodDef* table : kSheetTables)
      for (PyMethodDef* def = table; def->ml_name; ++def) methods.push_back(*def);
    methods.push_back({nullptr, nullptr, 0, nullptr});
  }
  static PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>(kSheetDoc)},
      {Py_tp_new, reinterpret_cast<void*>(sheet_new)},
      {Py_tp_dealloc, reinterpret_cast<void*>(sheet_dealloc)},
      {Py_tp_repr, reinterpret_cast<void*>(sheet_repr)},
      {Py_tp_traverse, reinterpret_cast<void*>(sheet_traverse)},
      {Py_tp_clear, reinterpret_cast<void*>(sheet_clear)},
      {Py_tp_methods, methods.data()},
      {Py_tp_members, sheet_members},
      {0, nullptr},
  };
  // Py_TPFLAGS_HAVE_GC is what makes the traverse and clear slots take part in collection; the
  // instance size is that of PySheet.
  static PyType_Spec spec = {"tabrix.Sheet", sizeof(PySheet), 0,
                             Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC, slots};
  return PyType_FromSpec(&spec);
}

}  // namespace tabrix::py
