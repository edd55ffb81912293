/*
 * Maps a fastcall argument vector onto named parameter slots, then converts slot objects into
 * engine values, leaving a Python exception set on every failure. Integer converters go through
 * __index__, check the result against the target range, and prefix messages with the parameter
 * name. Sequence converters first copy the argument into a tuple and then convert each item under
 * the parent parameter's name. Text leaves through surrogate error handlers, so formula strings
 * holding lone surrogates come back unchanged and any byte string still decodes.
 */
#include "python/args.h"

#include <cstring>

namespace tabrix::py {

// If new_str fails, its own exception stays pending in place of the TypeError.
void raise_argument_error(const char* name, std::string_view message) {
  std::string text = std::string("argument '") + name + "': ";
  text += message;
  Ref s = Ref::steal(new_str(text));
  if (s) PyErr_SetObject(PyExc_TypeError, s.get());
}

// Slots are cleared first so omitted optionals read as null. In the vectorcall layout, keyword
// values follow the positionals in args, so keyword k is args[nargs + k]. For example, with names
// (row, col) and the call f(1, col=2), out[0] is args[0] and out[1] is args[1].
bool bind_args(const char* func, const char* const* names, size_t count, size_t required,
               PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** out) {
  for (size_t i = 0; i < count; ++i) out[i] = nullptr;
  if (size_t(nargs) > count) {
    PyErr_Format(PyExc_TypeError, "%s() takes at most %zu argument%s (%zd given)", func, count,
                 count == 1 ? "" : "s", nargs);
    return false;
  }
  for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = args[i];
  Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t k = 0; k < nkw; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    // A key that cannot be encoded leaves the encoding error pending.
    const char* key_text = PyUnicode_AsUTF8(key);
    if (!key_text) return false;
    size_t slot = 0;
    while (slot < count && std::strcmp(names[slot], key_text) != 0) ++slot;
    if (slot == count) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%s'", func, key_text);
      return false;
    }
    // A slot that is already filled was taken by a positional argument or by an earlier keyword.
    if (out[slot]) {
      PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", func, key_text);
      return false;
    }
    out[slot] = args[nargs + k];
  }
  // Only the leading `required` slots are checked; the position shown in the message is 1-based.
  for (size_t i = 0; i < required; ++i) {
    if (!out[i]) {
      PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s' (pos %zu)", func, names[i],
                   i + 1);
      return false;
    }
  }
  return true;
}

namespace {

// Replaces the pending exception's message with "argument '{name}': {message}", keeping
// its type (TypeError, OverflowError).
void prefix_pending_error(const char* name) {
  // Other exception types (raised by a user's __index__, say) pass through unchanged: their
  // constructors may not take a single message.
  if (!PyErr_ExceptionMatches(PyExc_TypeError) && !PyErr_ExceptionMatches(PyExc_OverflowError))
    return;
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  // Normalizing turns the value into an exception instance, so str() below yields its message.
  PyErr_NormalizeException(&type, &value, &tb);
  Ref type_ref = Ref::steal(type), value_ref = Ref::steal(value), tb_ref = Ref::steal(tb);
  Ref text = Ref::steal(value ? PyObject_Str(value) : nullptr);
  const char* msg = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
  if (!msg) {
    PyErr_Clear();
    msg = "invalid value";
  }
  // Re-raises with the same exception type, so a TypeError stays a TypeError and an OverflowError
  // stays an OverflowError.
  PyErr_Format(type ? type : PyExc_TypeError, "argument '%s': %s", name, msg);
}

// The int value of `obj` (via __index__), or null with "argument '...'" TypeError.
Ref as_index(PyObject* obj, const char* name) {
  // Accepts ints and objects with __index__; a float is refused with a TypeError.
  Ref n = Ref::steal(PyNumber_Index(obj));
  if (!n) prefix_pending_error(name);
  return n;
}

// Converts to T within [lo, hi]. If the int does not fit a long long, overflow is -1 or +1. For
// to_u32, -1 fails at v < lo and 2**32 fails at v > hi.
template <class T>
std::optional<T> to_integer(Arg arg, long long lo, unsigned long long hi, const char* what) {
  const char* name = arg.name;
  Ref n = as_index(arg.obj, name);
  if (!n) return std::nullopt;
  int overflow = 0;
  long long v = PyLong_AsLongLongAndOverflow(n.get(), &overflow);
  // This tells a real failure apart from a genuine value of -1.
  if (v == -1 && PyErr_Occurred()) return std::nullopt;
  if (overflow < 0 || (overflow == 0 && v < lo)) {
    PyErr_Format(PyExc_OverflowError, "argument '%s': %s out of range", name, what);
    return std::nullopt;
  }
  // The v >= 0 test keeps a negative v from being cast to a huge unsigned value.
  if (overflow > 0 || (v >= 0 && static_cast<unsigned long long>(v) > hi)) {
    // This branch is reached only when hi exceeds the long long range, as in to_size. There 2**63
    // overflows long long but is read back as 9223372036854775808.
    if (overflow > 0 && hi > static_cast<unsigned long long>(LLONG_MAX)) {
      unsigned long long u = PyLong_AsUnsignedLongLong(n.get());
      if (!PyErr_Occurred()) return static_cast<T>(u);
      PyErr_Clear();
    }
    PyErr_Format(PyExc_OverflowError, "argument '%s': %s out of range", name, what);
    return std::nullopt;
  }
  return static_cast<T>(v);
}

}  // namespace

std::optional<uint32_t> to_u32(Arg arg) {
  return to_integer<uint32_t>(arg, 0, UINT32_MAX, "value of 32-bit unsigned integer");
}

std::optional<int32_t> to_i32(Arg arg) {
  return to_integer<int32_t>(arg, INT32_MIN, INT32_MAX, "value of 32-bit signed integer");
}

std::optional<uint64_t> to_size(Arg arg) {
  return to_integer<uint64_t>(arg, 0, UINT64_MAX, "size value");
}

// The view points into the str's UTF-8 buffer.
std::optional<std::string_view> to_str(Arg arg) {
  auto [obj, name] = arg;
  if (!PyUnicode_Check(obj)) {
    PyErr_Format(PyExc_TypeError, "argument '%s': '%s' object is not an instance of 'str'", name,
                 Py_TYPE(obj)->tp_name);
    return std::nullopt;
  }
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(obj, &size);
  if (!data) return std::nullopt;  // lone surrogates: UnicodeEncodeError
  return std::string_view(data, size_t(size));
}

std::optional<bool> to_bool(Arg arg) {
  auto [obj, name] = arg;
  // Only True and False are accepted; an int such as 1 is refused.
  if (!PyBool_Check(obj)) {
    PyErr_Format(PyExc_TypeError, "argument '%s': '%s' object is not an instance of 'bool'", name,
                 Py_TYPE(obj)->tp_name);
    return std::nullopt;
  }
  return obj == Py_True;
}

Ref to_sequence(Arg arg) {
  auto [obj, name] = arg;
  // A str is refused first because it would otherwise pass PySequence_Check as a sequence of
  // characters.
  if (PyUnicode_Check(obj)) {
    raise_argument_error(name, "a str is not accepted as a sequence");
    return Ref();
  }
  if (!PySequence_Check(obj)) {
    PyErr_Format(PyExc_TypeError, "argument '%s': '%s' object is not a sequence", name,
                 Py_TYPE(obj)->tp_name);
    return Ref();
  }
  // A tuple, never the caller's list: converting an item may run Python code (__index__,
  // __float__, a nested sequence's __iter__) that changes the list, and the tuple keeps every
  // item alive and the length fixed until the conversion is done.
  Ref seq = Ref::steal(PySequence_Tuple(obj));
  // A TypeError or OverflowError raised while iterating gets the argument prefix.
  if (!seq) prefix_pending_error(name);
  return seq;
}

std::optional<std::vector<std::string>> to_str_list(Arg arg) {
  Ref seq = to_sequence(arg);
  if (!seq) return std::nullopt;
  Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.get());
  std::vector<std::string> out;
  out.reserve(size_t(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    // The first item that fails stops the conversion, and its error names the parent parameter.
    auto s = to_str({PySequence_Fast_GET_ITEM(seq.get(), i), arg.name});
    if (!s) return std::nullopt;
    // The text is copied into the std::string because the view belongs to a tuple item that dies
    // with seq.
    out.emplace_back(*s);
  }
  return out;
}

std::optional<std::vector<uint32_t>> to_u32_list(Arg arg) {
  Ref seq = to_sequence(arg);
  if (!seq) return std::nullopt;
  Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.get());
  std::vector<uint32_t> out;
  out.reserve(size_t(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    auto v = to_u32({PySequence_Fast_GET_ITEM(seq.get(), i), arg.name});
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return out;
}

std::optional<FormulaArg> to_formula(Arg arg) {
  PyObject* obj = arg.obj;
  if (!PyUnicode_Check(obj)) {
    // to_str is called here only for the TypeError it raises.
    to_str(arg);  // raises the TypeError naming the argument
    return std::nullopt;
  }
  Py_ssize_t size = 0;
  // On the common path, the text views the str's own UTF-8 buffer and bytes stays empty.
  if (const char* data = PyUnicode_AsUTF8AndSize(obj, &size))
    return FormulaArg{Ref(), std::string_view(data, size_t(size))};
  // Errors other than a lone-surrogate encoding error, such as memory errors, propagate unchanged.
  if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return std::nullopt;
  PyErr_Clear();
  // surrogatepass writes each lone surrogate as its 3-byte form, and the returned bytes object
  // keeps that text alive.
  Ref bytes = Ref::steal(PyUnicode_AsEncodedString(obj, "utf-8", "surrogatepass"));
  if (!bytes) return std::nullopt;
  std::string_view text(PyBytes_AS_STRING(bytes.get()), size_t(PyBytes_GET_SIZE(bytes.get())));
  return FormulaArg{std::move(bytes), text};
}

PyObject* new_text(std::string_view s) {
  // surrogatepass turns the 3-byte surrogate forms back into lone surrogates, reversing
  // to_formula.
  PyObject* out = PyUnicode_DecodeUTF8(s.data(), Py_ssize_t(s.size()), "surrogatepass");
  if (out || !PyErr_ExceptionMatches(PyExc_UnicodeDecodeError)) return out;
  PyErr_Clear();
  // Bytes that are still invalid go through new_str instead.
  return new_str(s);
}

PyObject* new_str(std::string_view s) {
  // surrogateescape maps each undecodable byte to a lone surrogate, so any byte string decodes.
  return PyUnicode_DecodeUTF8(s.data(), Py_ssize_t(s.size()), "surrogateescape");
}

}  // namespace tabrix::py
