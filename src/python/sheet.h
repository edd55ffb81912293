// The Python class `Sheet`: one engine Sheet per object and a borrow flag that allows any
// number of shared borrows (readers) or one exclusive borrow (mutators). A conflict, which
// only a callback re-entering its own sheet during a recalculation can cause, raises
// RuntimeError "Already mutably borrowed" / "Already borrowed".
#pragma once

#include <span>

#include "core/sheet.h"
#include "python/pyref.h"

namespace tabrix::py {

struct PySheet {
  PyObject_HEAD Sheet* sheet;
  long borrow;  // > 0: shared borrows; -1: exclusive
  PyObject* weakrefs;
};

// Holds a shared borrow for its lifetime; `ok()` is false (RuntimeError set) on conflict.
class SharedBorrow {
 public:
  explicit SharedBorrow(PyObject* self);
  ~SharedBorrow();
  bool ok() const { return s_ != nullptr; }
  Sheet& sheet() const { return *s_->sheet; }

 private:
  PySheet* s_;
};

// Holds the exclusive borrow for its lifetime; `ok()` is false (RuntimeError set) when any
// borrow is active.
class ExclusiveBorrow {
 public:
  explicit ExclusiveBorrow(PyObject* self);
  ~ExclusiveBorrow();
  bool ok() const { return s_ != nullptr; }
  Sheet& sheet() const { return *s_->sheet; }

 private:
  PySheet* s_;
};

// Method tables of the Sheet class, one per file that contributes methods; each ends with a
// null entry. The class's methods are their concatenation in this order.
extern PyMethodDef kSheetMethods[];         // sheet.cpp: cells, values, spills, names, pins
extern PyMethodDef kSheetEditorMethods[];   // editor.cpp: catalog, signature help, completion
extern PyMethodDef kSheetPackMethods[];     // packs.cpp: installing the optional packs
extern PyMethodDef kSheetPersistMethods[];  // sheet_persist.cpp: inputs, saved form, copies
extern PyMethodDef kSheetEditMethods[];     // sheet_edit.cpp: structural edits
extern PyMethodDef kSheetWhatIfMethods[];   // sheet_what_if.cpp: scenario runs

// A pack a sheet can install (packs.cpp): its name in the saved form, how to install it, and a
// function it registers, by which an installed pack is recognised.
struct Pack {
  const char* name;
  RegistryStatus (*install)(Sheet&);
  const char* probe;
};
// The packs built in, in a fixed order. Cannot fail.
std::span<const Pack> known_packs();
// Whether the pack is installed on the sheet. Cannot fail.
bool pack_installed(const Sheet& sheet, const Pack& pack);

// Creates the Sheet type (a new reference), or null with an exception.
PyObject* make_sheet_type();

// One-shot evaluation as the module's `evaluate` does it, with the functions and types of
// `registry` (formula.cpp): the text form, None, or ValueError with the failure's text.
PyObject* evaluate_one_shot(std::string_view formula, std::shared_ptr<const Registry> registry);

// Raises ValueError with the display text of a sheet failure when there is one; returns
// None otherwise (a new reference) or null.
PyObject* status_to_py(const SheetStatus& status);

}  // namespace tabrix::py
