// The module `tabrix`: its state, the exception boundary every entry point goes through, and
// the helpers shared by the Python-facing files.
#pragma once

#include "core/refs.h"
#include "core/token_spans.h"
#include "python/pyref.h"
#include "python/signature.h"

#include <cstdint>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace tabrix::py {

// The dict keys results are built with. Each is interned once at import and held in the
// module state, so that building a result allocates no key.
enum class Key : uint8_t {
  Start,
  End,
  Text,
  Kind,
  Cells,
  Row,
  Col,
  EndCol,
  EndRow,
  Unbounded,
  Normalized,
  Rows,
  Cols,
  TypeTag,
  Data,
  Name,
  Aliases,
  Category,
  Params,
  Variadic,
  Description,
  Examples,
  Optional,
  Formula,
  Result,
  Function,
  ActiveParam,
  ReplaceStart,
  ReplaceEnd,
  Items,
  Label,
  Insert,
  Detail,
  Documentation,
  Count
};
inline constexpr std::pair<Key, const char*> kKeyTexts[] = {
    {Key::Start, "start"},
    {Key::End, "end"},
    {Key::Text, "text"},
    {Key::Kind, "kind"},
    {Key::Cells, "cells"},
    {Key::Row, "row"},
    {Key::Col, "col"},
    {Key::EndCol, "end_col"},
    {Key::EndRow, "end_row"},
    {Key::Unbounded, "unbounded"},
    {Key::Normalized, "normalized"},
    {Key::Rows, "rows"},
    {Key::Cols, "cols"},
    {Key::TypeTag, "type_tag"},
    {Key::Data, "data"},
    {Key::Name, "name"},
    {Key::Aliases, "aliases"},
    {Key::Category, "category"},
    {Key::Params, "params"},
    {Key::Variadic, "variadic"},
    {Key::Description, "description"},
    {Key::Examples, "examples"},
    {Key::Optional, "optional"},
    {Key::Formula, "formula"},
    {Key::Result, "result"},
    {Key::Function, "function"},
    {Key::ActiveParam, "active_param"},
    {Key::ReplaceStart, "replace_start"},
    {Key::ReplaceEnd, "replace_end"},
    {Key::Items, "items"},
    {Key::Label, "label"},
    {Key::Insert, "insert"},
    {Key::Detail, "detail"},
    {Key::Documentation, "documentation"},
};
static_assert(std::size(kKeyTexts) == size_t(Key::Count));
static_assert(
    [] {
      for (size_t i = 0; i < std::size(kKeyTexts); ++i)
        if (kKeyTexts[i].first != Key(i)) return false;
      return true;
    }(),
    "kKeyTexts lists the keys in the order of Key");

inline constexpr size_t kFormulaRefKindCount = size_t(FormulaRefKind::Spill) + 1;

// Every object the module owns; all are released when the module is cleared or freed. The
// "kind" texts of token and reference dicts are interned here too, so that a call builds
// none of them.
struct ModuleState {
  PyObject* panic_type;  // PanicException, derived from BaseException
  PyObject* keys[size_t(Key::Count)];
  PyObject* token_kinds[kTokenSpanKindCount];
  PyObject* ref_kinds[kFormulaRefKindCount];
};

// The module's state, found through its definition; null before the module is imported or
// after it is freed.
ModuleState* module_state();

// The interned key (borrowed). Fails (null, with SystemError set) only once the module has
// been cleared at interpreter shutdown while a Sheet outlives it.
PyObject* key(Key k);
// Sets dict[k] = value. Fails (false, with an exception set) when value is null, its
// exception already pending, or when the dict cannot take it.
bool set_item(PyObject* dict, Key k, const Ref& value);
// The module state for a call that builds many results: null, with the SystemError of `key`
// set, once the module has been cleared. Looked up once per call, not once per item.
const ModuleState* live_state();
// Sets dict[state.keys[k]] = value; fails as `set_item` does.
bool set_item(PyObject* dict, const ModuleState& state, Key k, PyObject* value);

// Raises the module's fatal error (PanicException) with `message`; returns null.
PyObject* raise_panic(std::string_view message);
// Raises `type` with the text `message`; returns null.
PyObject* set_error(PyObject* type, std::string_view message);
// Raises ValueError with a display text; returns null.
PyObject* raise_value_error(std::string_view message);

// Takes the pending exception and returns it as "QualifiedTypeName: text" (for example
// "ZeroDivisionError: division by zero"); the exception is cleared.
std::string take_exception_text();

using FastFunction = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

// The exception boundary: no C++ exception crosses into Python. std::bad_alloc becomes
// MemoryError; anything else ends the call with PanicException.
template <FastFunction Impl>
PyObject* guarded(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                  PyObject* kwnames) noexcept {
  try {
    return Impl(self, args, nargs, kwnames);
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  } catch (const std::exception& e) {
    return raise_panic(e.what());
  } catch (...) {
    return raise_panic("unknown internal error");
  }
}

// A METH_FASTCALL | METH_KEYWORDS entry of a method table, wrapped in the boundary: the
// name and the docstring's text signature come from `Sig`, the rest of the docstring is `Body`.
template <FastFunction Impl, class Sig, Text Body>
constexpr PyMethodDef method() {
  return {Sig::kName, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&guarded<Impl>)),
          METH_FASTCALL | METH_KEYWORDS, Sig::template kDoc<Body>.data()};
}

}  // namespace tabrix::py
