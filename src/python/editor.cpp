// Editor assistance from Python: the module-level `formula_tokens`, `list_functions` and
// `signature_help`, and the Sheet methods `list_functions`, `signature_help` and `complete`,
// which answer with the sheet's own registry and named ranges. None of them raises for a str
// formula and a non-negative cursor; a negative cursor raises OverflowError.
#include <iterator>
#include <string_view>
#include <vector>

#include "core/catalog.h"
#include "core/complete.h"
#include "core/token_spans.h"
#include "python/args.h"
#include "python/module.h"
#include "python/sheet.h"
#include "python/tables.h"

namespace tabrix::py {
namespace {

using FormulaTokensSig = Signature<"formula_tokens(formula)">;
using ListFunctionsSig = Signature<"list_functions()">;
using SignatureHelpSig = Signature<"signature_help(formula, cursor)">;
using SheetListFunctionsSig = Signature<"list_functions($self)">;
using SheetSignatureHelpSig = Signature<"signature_help($self, formula, cursor)">;
using CompleteSig = Signature<"complete($self, formula, cursor)">;

// ---- Arguments ----

struct FormulaAndCursor {
  FormulaArg formula;
  // Character offset into the formula, "=" being 0; to_size refuses negatives.
  size_t cursor;
};

// (formula, cursor): a str and a non-negative int.
template <class Sig>
std::optional<FormulaAndCursor> formula_and_cursor(PyObject* const* args, Py_ssize_t nargs,
                                                   PyObject* kw) {
  // Binding runs first, so an arity or keyword error is reported before a type error. Each failing
  // step leaves its exception set.
  Args<Sig> a;
  if (!a.bind(args, nargs, kw)) return std::nullopt;
  auto formula = to_formula(a[0]);
  if (!formula) return std::nullopt;
  auto cursor = to_size(a[1]);
  if (!cursor) return std::nullopt;
  return FormulaAndCursor{std::move(*formula), size_t(*cursor)};
}

// ---- Results ----

Ref text_to_py(std::string_view s) {
  // Steals the new string. A null result passes into set_item, which then returns false.
  return Ref::steal(new_text(s));
}

Ref size_to_py(size_t n) {
  return Ref::steal(PyLong_FromSize_t(n));
}

// An absent text becomes None, not an empty string. Ref::borrow takes its own reference to None.
Ref optional_text_to_py(const std::optional<std::string>& s) {
  return s ? text_to_py(*s) : Ref::borrow(Py_None);
}

// A list of the converted items; null when one conversion fails.
template <class T, class Convert>
Ref list_to_py(const std::vector<T>& items, Convert convert) {
  // PyList_New leaves every slot null. If a conversion fails partway, dropping the list is still
  // sound, because list deallocation skips null slots.
  Ref list = Ref::steal(PyList_New(Py_ssize_t(items.size())));
  if (!list) return list;
  for (size_t i = 0; i < items.size(); ++i) {
    Ref item = convert(items[i]);
    if (!item) return Ref();
    // The old slot is null, so the stealing macro leaks nothing.
    PyList_SET_ITEM(list.get(), Py_ssize_t(i), item.release());  // steals
  }
  return list;
}

// optional is one of the shared True/False singletons, borrowed into the Ref.
Ref param_to_py(const ParamInfo& p) {
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return dict;
  // set_item returns false for a null value, so the first failed conversion short-circuits the
  // chain. The partial dict is released with the discarded Ref.
  if (!set_item(dict.get(), Key::Name, text_to_py(p.name)) ||
      !set_item(dict.get(), Key::Optional, Ref::borrow(p.optional ? Py_True : Py_False)) ||
      !set_item(dict.get(), Key::Description, text_to_py(p.description)))
    return Ref();
  return dict;
}

Ref example_to_py(const ExampleInfo& e) {
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return dict;
  if (!set_item(dict.get(), Key::Formula, text_to_py(e.formula)) ||
      !set_item(dict.get(), Key::Result, text_to_py(e.result)))
    return Ref();
  return dict;
}

// aliases, params and examples become nested lists, and variadic becomes a param dict or None. Any
// nested failure makes the whole dict null.
Ref function_info_to_py(const FunctionInfo& f) {
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return dict;
  PyObject* d = dict.get();
  if (!set_item(d, Key::Name, text_to_py(f.name)) ||
      !set_item(d, Key::Aliases, list_to_py(f.aliases, text_to_py)) ||
      !set_item(d, Key::Category, text_to_py(f.category)) ||
      !set_item(d, Key::Params, list_to_py(f.params, param_to_py)) ||
      !set_item(d, Key::Variadic, f.variadic ? param_to_py(*f.variadic) : Ref::borrow(Py_None)) ||
      !set_item(d, Key::Description, text_to_py(f.description)) ||
      !set_item(d, Key::Examples, list_to_py(f.examples, example_to_py)))
    return Ref();
  return dict;
}

// Null with an exception set when any function entry fails to convert.
PyObject* functions_to_py(const std::vector<FunctionInfo>& functions) {
  return list_to_py(functions, function_info_to_py).release();
}

// {"function": ..., "active_param": int}, or None.
PyObject* signature_help_to_py(const std::optional<SignatureHelp>& help) {
  // No help, e.g. a cursor outside any function call, gives None rather than an empty dict.
  if (!help) Py_RETURN_NONE;
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return nullptr;
  // active_param is the index of the argument holding the cursor, passed through as a Python int.
  if (!set_item(dict.get(), Key::Function, function_info_to_py(help->function)) ||
      !set_item(dict.get(), Key::ActiveParam, size_to_py(help->active_param)))
    return nullptr;
  return dict.release();
}

// detail and documentation are optional and may come out as None.
Ref completion_item_to_py(const CompletionItem& item) {
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return dict;
  PyObject* d = dict.get();
  if (!set_item(d, Key::Kind, text_to_py(completion_kind_text(item.kind))) ||
      !set_item(d, Key::Label, text_to_py(item.label)) ||
      !set_item(d, Key::Insert, text_to_py(item.insert)) ||
      !set_item(d, Key::Detail, optional_text_to_py(item.detail)) ||
      !set_item(d, Key::Documentation, optional_text_to_py(item.documentation)))
    return Ref();
  return dict;
}

// replace_start and replace_end bound the characters that an item's insert text replaces.
PyObject* completion_to_py(const CompletionList& list) {
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return nullptr;
  PyObject* d = dict.get();
  if (!set_item(d, Key::ReplaceStart, size_to_py(list.replace_start)) ||
      !set_item(d, Key::ReplaceEnd, size_to_py(list.replace_end)) ||
      !set_item(d, Key::Items, list_to_py(list.items, completion_item_to_py)))
    return nullptr;
  return dict.release();
}

// {"start": int, "end": int, "kind": str}, the kind being the module's interned text.
Ref span_to_py(const TokenSpan& span, const ModuleState& state) {
  // This set_item overload uses the keys stored in state directly, with no key lookup per call.
  // The Ref temporaries from size_to_py live until the end of the full expression, and
  // PyDict_SetItem takes its own reference, so passing .get() loses nothing.
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return dict;
  PyObject* d = dict.get();
  if (!set_item(d, state, Key::Start, size_to_py(span.start).get()) ||
      !set_item(d, state, Key::End, size_to_py(span.end).get()) ||
      !set_item(d, state, Key::Kind, state.token_kinds[size_t(span.kind)]))
    return Ref();
  return dict;
}

// ---- Module functions ----

PyObject* formula_tokens_impl(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  Args<FormulaTokensSig> a;
  if (!a.bind(args, nargs, kw)) return nullptr;
  auto formula = to_formula(a[0]);
  if (!formula) return nullptr;
  // A cleared module yields null with SystemError, checked before any tokenising work.
  const ModuleState* state = live_state();
  if (!state) return nullptr;
  const std::vector<TokenSpan> spans = formula_tokens(formula->text);
  // The lambda captures state by reference; state stays valid for the whole call.
  return list_to_py(spans, [&](const TokenSpan& s) { return span_to_py(s, *state); }).release();
}

PyObject* list_functions_impl(PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  // Any positional or keyword argument is rejected with an exception.
  if (!no_args<ListFunctionsSig>(nargs, kw)) return nullptr;
  return functions_to_py(list_functions());
}

PyObject* signature_help_impl(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  auto a = formula_and_cursor<SignatureHelpSig>(args, nargs, kw);
  if (!a) return nullptr;
  return signature_help_to_py(signature_help(a->formula.text, a->cursor));
}

// ---- Sheet methods ----

PyObject* sheet_list_functions(PyObject* self, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  // The sheet borrow comes before argument parsing, so a failed borrow is reported ahead of
  // argument errors.
  SharedBorrow b(self);
  if (!b.ok() || !no_args<SheetListFunctionsSig>(nargs, kw)) return nullptr;
  // The sheet's own registry answers, so its custom functions follow the built-ins.
  return functions_to_py(b.sheet().list_functions());
}

PyObject* sheet_signature_help(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kw) {
  SharedBorrow b(self);
  if (!b.ok()) return nullptr;
  auto a = formula_and_cursor<SheetSignatureHelpSig>(args, nargs, kw);
  if (!a) return nullptr;
  // The cursor is passed through unchecked against the formula length, so an offset past the end
  // reaches signature_help as given.
  return signature_help_to_py(b.sheet().signature_help(a->formula.text, a->cursor));
}

PyObject* sheet_complete(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  SharedBorrow b(self);
  if (!b.ok()) return nullptr;
  auto a = formula_and_cursor<CompleteSig>(args, nargs, kw);
  if (!a) return nullptr;
  return completion_to_py(b.sheet().complete(a->formula.text, a->cursor));
}

}  // namespace

// The all-null entry ends the table. Module initialisation walks each table until it reaches a
// null ml_name.
PyMethodDef kTokenFunctions[] = {
    method<formula_tokens_impl, FormulaTokensSig,
           "Classify every character after the leading \"=\" for syntax highlighting: a\n"
           "list of {\"start\", \"end\", \"kind\"} dicts in source order, covering the text\n"
           "without gaps. Offsets count characters, \"=\" being 0. Kinds: \"number\",\n"
           "\"string\", \"boolean\", \"cell_ref\", \"range\", \"name\", \"function\",\n"
           "\"operator\", \"paren\", \"comma\", \"whitespace\", \"unknown\" (from a lexical\n"
           "error to the end).">(),
    {nullptr, nullptr, 0, nullptr},
};

PyMethodDef kCatalogFunctions[] = {
    method<list_functions_impl, ListFunctionsSig,
           "The built-in functions in catalog order, as dicts with \"name\", \"aliases\",\n"
           "\"category\", \"params\", \"variadic\", \"description\" and \"examples\".">(),
    method<signature_help_impl, SignatureHelpSig,
           "The built-in function whose call holds the cursor (a character offset, \"=\"\n"
           "being 0) and the index of the argument being typed:\n"
           "{\"function\": ..., \"active_param\": int}, or None.">(),
    {nullptr, nullptr, 0, nullptr},
};

PyMethodDef kSheetEditorMethods[] = {
    method<sheet_list_functions, SheetListFunctionsSig,
           "The built-in functions in catalog order, then this sheet's custom functions.">(),
    method<sheet_signature_help, SheetSignatureHelpSig,
           "As the module-level signature_help, also finding this sheet's custom functions.">(),
    method<sheet_complete, CompleteSig,
           "Completions at the cursor (a character offset, \"=\" being 0): built-in\n"
           "functions and this sheet's named ranges starting with the word being typed, as\n"
           "{\"replace_start\": int, \"replace_end\": int, \"items\": [...]}, each item a\n"
           "dict with \"kind\" (\"function\" or \"name\"), \"label\", \"insert\", \"detail\"\n"
           "and \"documentation\".">(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace tabrix::py
