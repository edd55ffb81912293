// Argument parsing for METH_FASTCALL | METH_KEYWORDS entry points, and the converters from
// Python objects to the engine's argument types with the module's error texts:
//   TypeError("argument 'row': 'str' object cannot be interpreted as an integer")
//   OverflowError for ints outside the parameter's range
//   TypeError for a str given where a sequence is expected.
// Every function returns false / nullopt with a Python exception set on failure.
#pragma once

#include "python/pyref.h"
#include "python/signature.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tabrix::py {

// Binds positional and keyword arguments to the `count` parameters `names` of `func`; the
// first `required` must be given, the rest stay null when omitted. `out` receives borrowed
// references in `count` slots. Fails with TypeError for too many positional arguments, an
// unknown or repeated keyword, or a missing required argument. Callers go through `Args`.
bool bind_args(const char* func, const char* const* names, size_t count, size_t required,
               PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** out);

// The arguments of one call bound to the parameters of the callable's `Signature`.
template <class Sig>
class Args {
 public:
  // False, with the TypeError of `bind_args` set, when the arguments do not fit.
  bool bind(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return bind_args(Sig::kName, Sig::kParams.data(), Sig::kCount, Sig::kRequired, args, nargs,
                     kwnames, objs_.data());
  }
  // Parameter `i`: its object (null for an omitted optional one) and its name.
  Arg operator[](size_t i) const { return {objs_[i], Sig::kParams[i]}; }

 private:
  std::array<PyObject*, Sig::kCount> objs_{};
};

// The common shapes: no argument at all, and one str argument.
template <class Sig>
bool no_args(Py_ssize_t nargs, PyObject* kwnames) {
  static_assert(Sig::kCount == 0);
  return Args<Sig>().bind(nullptr, nargs, kwnames);
}
template <class Sig>
std::optional<std::string_view> one_str(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// Raises TypeError "argument '{name}': {message}".
void raise_argument_error(const char* name, std::string_view message);

// Converters from an argument to an engine type. Each fails with the argument's TypeError or
// OverflowError set; nested items are converted under their parameter's name.
std::optional<uint32_t> to_u32(Arg arg);
std::optional<int32_t> to_i32(Arg arg);
std::optional<uint64_t> to_size(Arg arg);
// A view of the str's UTF-8 text, valid while the object lives.
std::optional<std::string_view> to_str(Arg arg);
std::optional<bool> to_bool(Arg arg);

// The items of a sequence parameter (a str is refused), as a new tuple that holds them while
// they are converted, whatever the conversions do to the original.
Ref to_sequence(Arg arg);
std::optional<std::vector<std::string>> to_str_list(Arg arg);
std::optional<std::vector<uint32_t>> to_u32_list(Arg arg);

// The UTF-8 text of a formula argument. A str holding lone surrogates, which strict UTF-8
// cannot encode, is carried in their 3-byte forms: each still counts as one character, so
// offsets agree with Python's indexing and every str gets an answer. A non-str raises the
// TypeError naming the argument.
struct FormulaArg {
  Ref bytes;  // owns the text when it had to be encoded with "surrogatepass"
  std::string_view text;
};
std::optional<FormulaArg> to_formula(Arg arg);

// Conversions from engine types to new Python objects (null with an exception on failure).
PyObject* new_str(std::string_view s);
// A str of an engine text derived from a formula argument: lone surrogates that came in
// through `to_formula` go back out as they came.
PyObject* new_text(std::string_view s);

template <class Sig>
std::optional<std::string_view> one_str(PyObject* const* args, Py_ssize_t nargs,
                                        PyObject* kwnames) {
  static_assert(Sig::kCount == 1);
  Args<Sig> a;
  if (!a.bind(args, nargs, kwnames)) return std::nullopt;
  return to_str(a[0]);
}

}  // namespace tabrix::py
