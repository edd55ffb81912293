// Module initialisation and state: creates `tabrix`, its PanicException and interned keys, and
// adds the class and the functions in their export order, appending each name to __all__.
#include "python/module.h"

#include <string_view>
#include <utility>

#include "python/args.h"
#include "python/sheet.h"
#include "python/tables.h"

namespace tabrix::py {
namespace {

#ifndef TABRIX_VERSION
#define TABRIX_VERSION "0+unknown"  // built outside the Python packaging
#endif

// The module's doc text is its one-line name; the overview lives in the Sheet class's
// docstring, the README and docs/python.md.
constexpr const char* kModuleDoc = "Python module exported as `tabrix`.";

// Functions written in Python, exported after the native ones: (module, function) pairs. The
// module is a file of the distribution installed beside this extension.
constexpr std::pair<const char*, const char*> kPythonFunctions[] = {
    {"_tabrix_values", "to_python"},
};

ModuleState* state_of(PyObject* module) {
  return static_cast<ModuleState*>(PyModule_GetState(module));
}

// Visits, clears and frees every object of the state, so that a cycle through the module
// (an exception type refers back to it through its __module__ dict) can be collected.
int traverse_module(PyObject* module, visitproc visit, void* arg) {
  ModuleState* state = state_of(module);
  if (!state) return 0;
  Py_VISIT(state->panic_type);
  for (PyObject* k : state->keys) Py_VISIT(k);
  for (PyObject* k : state->token_kinds) Py_VISIT(k);
  for (PyObject* k : state->ref_kinds) Py_VISIT(k);
  return 0;
}

int clear_module(PyObject* module) {
  ModuleState* state = state_of(module);
  if (!state) return 0;
  Py_CLEAR(state->panic_type);
  for (PyObject*& k : state->keys) Py_CLEAR(k);
  for (PyObject*& k : state->token_kinds) Py_CLEAR(k);
  for (PyObject*& k : state->ref_kinds) Py_CLEAR(k);
  return 0;
}

void free_module(void* module) {
  clear_module(static_cast<PyObject*>(module));
}

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "tabrix",     kModuleDoc,  sizeof(ModuleState), nullptr, nullptr,
    traverse_module,       clear_module, free_module,
};

// Adds `obj` (a new reference, stolen) under `name` and appends the name to __all__.
bool export_object(PyObject* module, PyObject* all, const char* name, Ref obj) {
  if (!obj) return false;
  Ref key = Ref::steal(PyUnicode_InternFromString(name));
  if (!key || PyObject_SetAttr(module, key.get(), obj.get()) < 0) return false;
  return PyList_Append(all, key.get()) == 0;
}

PyObject* intern(std::string_view text) {
  PyObject* s = PyUnicode_FromStringAndSize(text.data(), Py_ssize_t(text.size()));
  if (s) PyUnicode_InternInPlace(&s);
  return s;
}

bool init_state(ModuleState* state) {
  state->panic_type = PyErr_NewExceptionWithDoc(
      "tabrix.PanicException",
      "An internal invariant of the engine was violated; no ordinary input reaches this.",
      PyExc_BaseException, nullptr);
  if (!state->panic_type) return false;
  for (auto [k, text] : kKeyTexts)
    if (!(state->keys[size_t(k)] = PyUnicode_InternFromString(text))) return false;
  for (size_t k = 0; k < kTokenSpanKindCount; ++k)
    if (!(state->token_kinds[k] = intern(token_span_kind_text(TokenSpanKind(k))))) return false;
  for (size_t k = 0; k < kFormulaRefKindCount; ++k)
    if (!(state->ref_kinds[k] = intern(formula_ref_kind_text(FormulaRefKind(k))))) return false;
  return true;
}

// The class Sheet, then the functions of the module's method tables in their order, each
// added under its name and appended to __all__.
bool init_module(PyObject* module) {
  ModuleState* state = state_of(module);
  if (!init_state(state)) return false;
  if (PyModule_AddObjectRef(module, "PanicException", state->panic_type) < 0) return false;
  if (PyModule_AddStringConstant(module, "__version__", TABRIX_VERSION) < 0) return false;
  Ref all = Ref::steal(PyList_New(0));
  if (!all) return false;
  Ref module_name = Ref::steal(PyUnicode_FromString("tabrix"));
  if (!module_name) return false;
  if (!export_object(module, all.get(), "Sheet", Ref::steal(make_sheet_type()))) return false;
  for (PyMethodDef* table : kModuleTables)
    for (PyMethodDef* def = table; def->ml_name; ++def)
      if (!export_object(module, all.get(), def->ml_name,
                         Ref::steal(PyCFunction_NewEx(def, module, module_name.get()))))
        return false;
  for (auto [source, name] : kPythonFunctions) {
    Ref imported = Ref::steal(PyImport_ImportModule(source));
    if (!imported || !export_object(module, all.get(), name,
                                    Ref::steal(PyObject_GetAttrString(imported.get(), name))))
      return false;
  }
  return PyModule_AddObjectRef(module, "__all__", all.get()) == 0;
}

}  // namespace

ModuleState* module_state() {
  PyObject* module = PyState_FindModule(&module_def);
  return module ? state_of(module) : nullptr;
}

PyObject* key(Key k) {
  ModuleState* state = module_state();
  PyObject* out = state ? state->keys[size_t(k)] : nullptr;
  if (!out) PyErr_SetString(PyExc_SystemError, "tabrix: the module has been cleared");
  return out;
}

const ModuleState* live_state() {
  ModuleState* state = module_state();
  if (!state || !state->panic_type) {
    PyErr_SetString(PyExc_SystemError, "tabrix: the module has been cleared");
    return nullptr;
  }
  return state;
}

bool set_item(PyObject* dict, const ModuleState& state, Key k, PyObject* value) {
  return value && PyDict_SetItem(dict, state.keys[size_t(k)], value) == 0;
}

bool set_item(PyObject* dict, Key k, const Ref& value) {
  if (!value) return false;
  PyObject* name = key(k);
  return name && PyDict_SetItem(dict, name, value.get()) == 0;
}

PyObject* set_error(PyObject* type, std::string_view message) {
  Ref text = Ref::steal(new_str(message));
  if (text) PyErr_SetObject(type, text.get());
  return nullptr;
}

std::string take_exception_text() {
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  Ref type_ref = Ref::steal(type), value_ref = Ref::steal(value), tb_ref = Ref::steal(tb);
  auto text_of = [](PyObject* obj, const char* fallback) -> std::string {
    Ref s = Ref::steal(obj);
    Py_ssize_t size = 0;
    const char* data = s ? PyUnicode_AsUTF8AndSize(s.get(), &size) : nullptr;
    if (!data) {
      PyErr_Clear();
      return fallback;
    }
    return std::string(data, size_t(size));
  };
  std::string out =
      text_of(type ? PyObject_GetAttrString(type, "__qualname__") : nullptr, "Exception");
  out += ": ";
  out += text_of(value ? PyObject_Str(value) : nullptr, "<exception str() failed>");
  return out;
}

PyObject* raise_panic(std::string_view message) {
  ModuleState* state = module_state();
  return set_error(state ? state->panic_type : PyExc_SystemError, message);
}

PyObject* raise_value_error(std::string_view message) {
  return set_error(PyExc_ValueError, message);
}

}  // namespace tabrix::py

PyMODINIT_FUNC PyInit_tabrix() {
  using namespace tabrix::py;
  PyObject* module = PyModule_Create(&module_def);
  if (!module) return nullptr;
  if (PyState_AddModule(module, &module_def) < 0 || !init_module(module)) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}
