// Sheet methods that read the stored inputs back and keep a sheet: get_input and inputs, the
// saved form (to_dict, load_dict, save, load), pickling and copying.
//
// The saved form is a JSON-serialisable dict:
//   {"version": 1,
//    "inputs": [[cell id, raw text or typed payload dict], ...],
//    "names":  [[upper-cased name, definition], ...],
//    "pins":   [[anchor id, [[text, ...], ...]], ...],
//    "packs":  [pack name, ...]}
// Inputs, names and pins are lists of pairs because their order is part of a sheet's meaning
// and JSON objects carry none. Custom Python functions and types are not part of it; pickles
// carry them beside it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/ascii.h"
#include "core/names.h"
#include "core/parser.h"
#include "python/args.h"
#include "python/bridge.h"
#include "python/convert.h"
#include "python/module.h"
#include "python/sheet.h"

namespace tabrix::py {
namespace {

constexpr long kFormatVersion = 1;

// ---- Engine contents to Python ----

bool set_item(PyObject* dict, const char* key, Ref value) {
  return value && PyDict_SetItemString(dict, key, value.get()) == 0;
}

// The texts that stand for the numbers JSON has no literal for, in the saved form.
constexpr std::pair<const char*, double> kNonFinite[] = {
    {"NaN", std::numeric_limits<double>::quiet_NaN()},
    {"Infinity", std::numeric_limits<double>::infinity()},
    {"-Infinity", -std::numeric_limits<double>::infinity()},
};

// The "value" of a number payload: a float, or in the saved form (`json_safe`) one of the
// texts above for NaN and the infinities, which strict JSON cannot hold as numbers.
Ref number_value(double x, bool json_safe) {
  if (!json_safe || std::isfinite(x)) return Ref::steal(PyFloat_FromDouble(x));
  return Ref::steal(new_str(std::isnan(x) ? kNonFinite[0].first
                            : x > 0       ? kNonFinite[1].first
                                          : kNonFinite[2].first));
}

// The typed payload dict that set_cells_typed turns back into the same value.
Ref payload_of(const CellValue& v, bool json_safe = false) {
  Ref d = Ref::steal(PyDict_New());
  if (!d) return d;
  bool ok = true;
  switch (v.kind()) {
    case CellValue::Kind::String:
      ok = set_item(d.get(), "kind", Ref::steal(new_str("string"))) &&
           set_item(d.get(), "value", Ref::steal(new_str(v.as_string())));
      break;
    case CellValue::Kind::Number:
      ok = set_item(d.get(), "kind", Ref::steal(new_str("number"))) &&
           set_item(d.get(), "value", number_value(v.as_double(), json_safe));
      break;
    case CellValue::Kind::Boolean:
      ok = set_item(d.get(), "kind", Ref::steal(new_str("boolean"))) &&
           set_item(d.get(), "value", Ref::steal(PyBool_FromLong(v.as_bool())));
      break;
    case CellValue::Kind::Custom:
      ok = set_item(d.get(), "kind", Ref::steal(new_str("custom"))) &&
           set_item(d.get(), "type_tag", Ref::steal(new_str(v.as_custom().type_tag))) &&
           set_item(d.get(), "data", Ref::steal(new_str(v.as_custom().data)));
      break;
    case CellValue::Kind::Empty:
    case CellValue::Kind::Error:
      // No typed payload makes these; the engine cannot store them from Python either.
      ok = set_item(d.get(), "kind", Ref::steal(new_str("raw"))) &&
           set_item(d.get(), "value", Ref::steal(new_str(v.display())));
      break;
  }
  return ok ? d : Ref();
}

Ref input_to_py(const CellInput& input) {
  if (auto* raw = std::get_if<std::string>(&input)) return Ref::steal(new_str(*raw));
  return payload_of(std::get<CellValue>(input), true);
}

Ref pair(Ref a, Ref b) {
  if (!a || !b) return Ref();
  Ref list = Ref::steal(PyList_New(2));
  if (!list) return list;
  PyList_SET_ITEM(list.get(), 0, a.release());
  PyList_SET_ITEM(list.get(), 1, b.release());
  return list;
}

Ref rows_to_py(const ArrayValue& array) {
  Ref rows = Ref::steal(PyList_New(Py_ssize_t(array.rows)));
  if (!rows) return rows;
  for (uint32_t i = 0; i < array.rows; ++i) {
    PyObject* row = PyList_New(Py_ssize_t(array.cols));
    if (!row) return Ref();
    PyList_SET_ITEM(rows.get(), i, row);
    for (uint32_t j = 0; j < array.cols; ++j) {
      PyObject* text = new_str(array.at(i, j).display());
      if (!text) return Ref();
      PyList_SET_ITEM(row, j, text);
    }
  }
  return rows;
}

template <class T, class F>
Ref list_of_pairs(const std::vector<std::pair<std::string, T>>& items, F&& second) {
  Ref list = Ref::steal(PyList_New(Py_ssize_t(items.size())));
  if (!list) return list;
  for (size_t i = 0; i < items.size(); ++i) {
    Ref p = pair(Ref::steal(new_str(items[i].first)), second(items[i].second));
    if (!p) return Ref();
    PyList_SET_ITEM(list.get(), Py_ssize_t(i), p.release());
  }
  return list;
}

Ref saved_form(const Sheet& sheet) {
  const SheetContents contents = sheet.contents();
  Ref d = Ref::steal(PyDict_New());
  if (!d) return d;
  Ref packs = Ref::steal(PyList_New(0));
  if (!packs) return Ref();
  for (const Pack& pack : known_packs()) {
    if (!pack_installed(sheet, pack)) continue;
    Ref name = Ref::steal(new_str(pack.name));
    if (!name || PyList_Append(packs.get(), name.get()) < 0) return Ref();
  }
  auto text = [](const std::string& s) { return Ref::steal(new_str(s)); };
  bool ok = set_item(d.get(), "version", Ref::steal(PyLong_FromLong(kFormatVersion))) &&
            set_item(d.get(), "inputs", list_of_pairs(contents.inputs, input_to_py)) &&
            set_item(d.get(), "names", list_of_pairs(contents.names, text)) &&
            set_item(d.get(), "pins", list_of_pairs(contents.pins, rows_to_py)) &&
            set_item(d.get(), "packs", std::move(packs));
  return ok ? d : Ref();
}

// ---- The saved form read back ----

// Everything a saved form holds, checked and converted; nothing touched the sheet yet.
struct Loaded {
  SheetContents contents;
  std::vector<const Pack*> packs;
};

// Raises ValueError "{where}: {message}"; returns false.
bool bad(const std::string& where, const std::string& message) {
  raise_value_error(where + ": " + message);
  return false;
}

std::string type_name(PyObject* obj) {
  return Py_TYPE(obj)->tp_name;
}

// The entries of a list entry of the saved form, each a 2-item list or tuple whose first item
// is a str; `visit(index, first, second)` checks the second.
template <class F>
bool each_pair(PyObject* list, const char* key, F&& visit) {
  if (!PyList_Check(list)) return bad(key, "expected a list, got " + type_name(list));
  // A tuple holds the items while they are checked, whatever the checks run.
  Ref items = Ref::steal(PySequence_Tuple(list));
  if (!items) return false;
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items.get()); ++i) {
    const std::string where = std::string(key) + "[" + std::to_string(i) + "]";
    PyObject* item = PyTuple_GET_ITEM(items.get(), i);
    if (!(PyList_Check(item) || PyTuple_Check(item)) || PySequence_Size(item) != 2)
      return bad(where, "expected a pair, got " + type_name(item));
    Ref first = Ref::steal(PySequence_GetItem(item, 0));
    Ref second = Ref::steal(PySequence_GetItem(item, 1));
    if (!first || !second) return false;
    if (!PyUnicode_Check(first.get()))
      return bad(where, "expected a str first, got " + type_name(first.get()));
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(first.get(), &size);
    if (!data) return false;
    if (!visit(where + " (" + std::string(data, size_t(size)) + ")",
               std::string(data, size_t(size)), second.get()))
      return false;
  }
  return true;
}

// A number payload whose value is one of the saved form's texts for NaN and the infinities.
// (Forms written before those texts hold the bare NaN / Infinity tokens, which json.loads
// reads as floats, so they load through the ordinary payload.)
std::optional<double> saved_non_finite(PyObject* obj) {
  if (!PyDict_Check(obj)) return std::nullopt;
  // Held: a key's __eq__ run by the second lookup may remove the first entry.
  Ref kind = Ref::borrow(PyDict_GetItemString(obj, "kind"));
  Ref value = Ref::borrow(PyDict_GetItemString(obj, "value"));
  if (!kind || !value || !PyUnicode_Check(kind.get()) || !PyUnicode_Check(value.get()) ||
      PyUnicode_CompareWithASCIIString(kind.get(), "number") != 0)
    return std::nullopt;
  for (auto [text, x] : kNonFinite)
    if (PyUnicode_CompareWithASCIIString(value.get(), text) == 0) return x;
  return std::nullopt;
}

bool read_input(Loaded& out, const std::string& where, std::string id, PyObject* obj) {
  if (PyUnicode_Check(obj)) {
    auto text = to_str({obj, "inputs"});
    if (!text) return false;
    out.contents.inputs.emplace_back(std::move(id), CellInput(std::string(*text)));
    return true;
  }
  if (auto x = saved_non_finite(obj)) {
    out.contents.inputs.emplace_back(std::move(id), CellInput(CellValue::number(*x)));
    return true;
  }
  auto input = payload_to_input(obj);
  if (!input) return bad(where, take_exception_text());
  if (input->raw) {
    out.contents.inputs.emplace_back(std::move(id), CellInput(std::move(input->text)));
  } else {
    out.contents.inputs.emplace_back(std::move(id), CellInput(std::move(input->value)));
  }
  return true;
}

bool read_name(Loaded& out, const std::string& where, std::string name, PyObject* obj) {
  if (!PyUnicode_Check(obj)) return bad(where, "definition must be str, got " + type_name(obj));
  if (auto message = names::validate_name(name)) return bad(where, *message);
  auto definition = to_str({obj, "names"});
  if (!definition) return false;
  if (!definition->empty() && (*definition)[0] == '=') {
    auto parsed = Parser::parse(*definition);
    if (!parsed) return bad(where, parsed.error());
  }
  // Names are stored upper-cased, as set_name stores them.
  for (char& c : name) c = ascii_upper(c);
  out.contents.names.emplace_back(std::move(name), std::string(*definition));
  return true;
}

bool read_pin(Loaded& out, const std::string& where, std::string anchor, PyObject* obj) {
  if (!PyList_Check(obj)) return bad(where, "rows must be a list, got " + type_name(obj));
  Ref rows = Ref::steal(PySequence_Tuple(obj));
  if (!rows) return false;
  const Py_ssize_t n = PyTuple_GET_SIZE(rows.get());
  if (n == 0) return bad(where, "InvalidShape: array must have at least one row");
  std::vector<CellValue> data;
  Py_ssize_t cols = -1;
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* row = PyTuple_GET_ITEM(rows.get(), i);
    if (!PyList_Check(row)) return bad(where, "each row must be a list, got " + type_name(row));
    auto texts = to_str_list({row, "pins"});
    if (!texts) {
      PyErr_Clear();
      return bad(where, "each row must be a list of str");
    }
    if (cols < 0) cols = Py_ssize_t(texts->size());
    if (cols == 0) return bad(where, "InvalidShape: array must have at least one column");
    if (Py_ssize_t(texts->size()) != cols)
      return bad(where, "InvalidShape: rows must all have the same length");
    for (auto& t : *texts) data.push_back(CellValue::string(std::move(t)));
  }
  if (uint64_t(n) * uint64_t(cols) > UINT32_MAX) return bad(where, "InvalidShape: too large");
  out.contents.pins.emplace_back(std::move(anchor),
                                 ArrayValue(uint32_t(n), uint32_t(cols), std::move(data)));
  return true;
}

bool read_packs(Loaded& out, PyObject* list) {
  if (!PyList_Check(list)) return bad("packs", "expected a list, got " + type_name(list));
  Ref items = Ref::steal(PySequence_Tuple(list));
  if (!items) return false;
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items.get()); ++i) {
    const std::string where = "packs[" + std::to_string(i) + "]";
    PyObject* item = PyTuple_GET_ITEM(items.get(), i);
    if (!PyUnicode_Check(item)) return bad(where, "expected a str, got " + type_name(item));
    const char* name = PyUnicode_AsUTF8(item);
    if (!name) return false;
    const Pack* found = nullptr;
    for (const Pack& pack : known_packs())
      if (std::string_view(pack.name) == name) found = &pack;
    if (!found) return bad(where, "unknown pack `" + std::string(name) + "`");
    out.packs.push_back(found);
  }
  return true;
}

constexpr const char* kKeys[] = {"version", "inputs", "names", "pins", "packs"};

// Checks and converts a saved form; ValueError naming what is wrong and where.
std::optional<Loaded> read_saved_form(PyObject* d) {
  if (!PyDict_Check(d)) {
    bad("saved form", "expected a dict, got " + type_name(d));
    return std::nullopt;
  }
  // The version first: a form of another version may have other keys.
  // Entries are held while they are looked at: a repr or a conversion may run Python code
  // that changes the dict.
  Ref version_ref = Ref::borrow(PyDict_GetItemString(d, "version"));
  PyObject* version = version_ref.get();
  if (!version) {
    bad("saved form", "missing key `version`");
    return std::nullopt;
  }
  if (!PyLong_CheckExact(version) || PyLong_AsLong(version) != kFormatVersion) {
    PyErr_Clear();
    Ref repr = Ref::steal(PyObject_Repr(version));
    const char* text = repr ? PyUnicode_AsUTF8(repr.get()) : nullptr;
    if (!text) return std::nullopt;
    bad("version", std::string("unknown version ") + text);
    return std::nullopt;
  }
  PyObject *key, *value;
  Py_ssize_t pos = 0;
  while (PyDict_Next(d, &pos, &key, &value)) {
    bool known = false;
    for (const char* k : kKeys)
      if (PyUnicode_Check(key) && PyUnicode_CompareWithASCIIString(key, k) == 0) known = true;
    if (!known) {
      Ref held = Ref::borrow(key);
      Ref repr = Ref::steal(PyObject_Repr(held.get()));
      const char* text = repr ? PyUnicode_AsUTF8(repr.get()) : nullptr;
      if (!text) return std::nullopt;
      bad("saved form", std::string("unknown key ") + text);
      return std::nullopt;
    }
  }
  Ref entries[std::size(kKeys)];
  for (size_t k = 1; k < std::size(kKeys); ++k) {
    entries[k] = Ref::borrow(PyDict_GetItemString(d, kKeys[k]));
    if (!entries[k]) {
      bad("saved form", std::string("missing key `") + kKeys[k] + "`");
      return std::nullopt;
    }
  }
  Loaded out;
  if (!each_pair(entries[1].get(), "inputs",
                 [&](const std::string& w, std::string id, PyObject* o) {
                   return read_input(out, w, std::move(id), o);
                 }) ||
      !each_pair(entries[2].get(), "names",
                 [&](const std::string& w, std::string name, PyObject* o) {
                   return read_name(out, w, std::move(name), o);
                 }) ||
      !each_pair(entries[3].get(), "pins",
                 [&](const std::string& w, std::string anchor, PyObject* o) {
                   return read_pin(out, w, std::move(anchor), o);
                 }) ||
      !read_packs(out, entries[4].get()))
    return std::nullopt;
  return out;
}

// Installs the listed packs that are missing, then replaces the contents. Every pack is tried
// on a copy of the registry first, so a pack that cannot be installed changes nothing. A
// cycle among the loaded cells leaves the sheet loaded and, with `report_cycle`, raises
// ValueError with the same text set_cells gives for it. Unpickling does not report it: a
// pickle reproduces a sheet, cycle included, as the sheet it was taken from held it.
PyObject* apply_loaded(Sheet& sheet, Loaded loaded, bool report_cycle) {
  std::vector<const Pack*> missing;
  for (const Pack* pack : loaded.packs)
    if (!pack_installed(sheet, *pack) &&
        std::find(missing.begin(), missing.end(), pack) == missing.end())
      missing.push_back(pack);
  if (!missing.empty()) {
    Sheet trial(std::make_shared<Registry>(*sheet.registry()));
    for (const Pack* pack : missing)
      if (auto status = pack->install(trial); !status)
        return raise_value_error(std::string("packs: ") + pack->name + ": " +
                                 status.error().display());
    for (const Pack* pack : missing) pack->install(sheet);
  }
  SheetStatus status = sheet.replace_contents(std::move(loaded.contents));
  if (!report_cycle) Py_RETURN_NONE;
  return status_to_py(status);
}

// ---- Methods ----

using GetInputSig = Signature<"get_input($self, cell_id)">;
using InputsSig = Signature<"inputs($self)">;
using ToDictSig = Signature<"to_dict($self)">;
using LoadDictSig = Signature<"load_dict($self, d)">;
using SaveSig = Signature<"save($self, path)">;
using LoadSig = Signature<"load($self, path)">;
using ReduceSig = Signature<"__reduce__($self)">;
using SetStateSig = Signature<"__setstate__($self, state)">;
using CopySig = Signature<"__copy__($self)">;
using DeepCopySig = Signature<"__deepcopy__($self, memo)">;

PyObject* get_input(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  SharedBorrow b(self);
  if (!b.ok()) return nullptr;
  auto id = one_str<GetInputSig>(args, nargs, kw);
  if (!id) return nullptr;
  const std::string* text = b.sheet().inputs().find(*id);
  if (!text) Py_RETURN_NONE;
  if (const CellValue* typed = b.sheet().typed_input(*id)) return payload_of(*typed).release();
  return new_str(*text);
}

PyObject* inputs(PyObject* self, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  SharedBorrow b(self);
  if (!b.ok() || !no_args<InputsSig>(nargs, kw)) return nullptr;
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return nullptr;
  for (const auto& [id, text] : b.sheet().inputs()) {
    const CellValue* typed = b.sheet().typed_input(id);
    Ref key = Ref::steal(new_str(id));
    Ref item = typed ? payload_of(*typed) : Ref::steal(new_str(text));
    if (!key || !item || PyDict_SetItem(dict.get(), key.get(), item.get()) < 0) return nullptr;
  }
  return dict.release();
}

PyObject* to_dict(PyObject* self, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  SharedBorrow b(self);
  if (!b.ok() || !no_args<ToDictSig>(nargs, kw)) return nullptr;
  return saved_form(b.sheet()).release();
}

PyObject* load_dict(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  ExclusiveBorrow b(self);
  if (!b.ok()) return nullptr;
  Args<LoadDictSig> a;
  if (!a.bind(args, nargs, kw)) return nullptr;
  auto loaded = read_saved_form(a[0].obj);
  if (!loaded) return nullptr;
  return apply_loaded(b.sheet(), std::move(*loaded), true);
}

// The file system path of a str or os.PathLike argument, as bytes.
Ref fs_path(PyObject* obj) {
  PyObject* out = nullptr;
  if (!PyUnicode_FSConverter(obj, &out)) return Ref();
  return Ref::steal(out);
}

Ref call_json(const char* function, PyObject* arg) {
  Ref json = Ref::steal(PyImport_ImportModule("json"));
  if (!json) return json;
  return Ref::steal(PyObject_CallMethod(json.get(), function, "O", arg));
}

// json.dumps(form, allow_nan=False): the saved form holds no NaN or infinity (they are
// written as texts), so the file is JSON that every reader accepts.
Ref call_json_dumps(PyObject* form) {
  Ref json = Ref::steal(PyImport_ImportModule("json"));
  if (!json) return json;
  Ref dumps = Ref::steal(PyObject_GetAttrString(json.get(), "dumps"));
  Ref args = Ref::steal(PyTuple_Pack(1, form));
  Ref kwargs = Ref::steal(Py_BuildValue("{s:O}", "allow_nan", Py_False));
  if (!dumps || !args || !kwargs) return Ref();
  return Ref::steal(PyObject_Call(dumps.get(), args.get(), kwargs.get()));
}

PyObject* raise_os_error(const std::string& path) {
  return PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(size_t(n));
  }
  return true;
}

// The file a save writes: the path itself, or for a symbolic link the file it finally points
// to (which may not exist yet), so that saving through a link updates the linked file and
// keeps the link. Null with OSError raised when a link cannot be read or the chain is too long.
std::optional<std::string> save_target(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string link(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0) {
      raise_os_error(path);
      return std::nullopt;
    }
    link.resize(size_t(n));
    if (!link.empty() && link[0] == '/') {
      path = std::move(link);
    } else {
      const size_t slash = path.rfind('/');
      path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
    }
  }
  errno = ELOOP;
  raise_os_error(path);
  return std::nullopt;
}

// Creates a new file beside `target` under a free name ("{target}.XXXXXX") for writing. The
// mode 0666 is filtered by the umask as any new file is; an existing target's mode (and, where
// permitted, its owner) is then copied, so replacing a file keeps its permissions.
int create_temp(const std::string& target, std::string& temp) {
  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  std::random_device seed;
  std::mt19937 random(seed());
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = target + ".";
    for (int i = 0; i < 6; ++i) temp += kLetters[random() % (sizeof kLetters - 1)];
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0 || !exists) return fd;
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Not permitted (the file belongs to someone else): the new file keeps our ownership.
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
      const int saved = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      errno = saved;
      return -1;
    }
    return fd;
  }
  errno = EEXIST;
  return -1;
}

PyObject* save(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  SharedBorrow b(self);
  if (!b.ok()) return nullptr;
  Args<SaveSig> a;
  if (!a.bind(args, nargs, kw)) return nullptr;
  Ref path_bytes = fs_path(a[0].obj);
  if (!path_bytes) return nullptr;
  const std::string path = PyBytes_AS_STRING(path_bytes.get());
  Ref form = saved_form(b.sheet());
  if (!form) return nullptr;
  Ref text = call_json_dumps(form.get());
  Py_ssize_t size = 0;
  const char* data = text ? PyUnicode_AsUTF8AndSize(text.get(), &size) : nullptr;
  if (!data) return nullptr;
  auto target = save_target(path);
  if (!target) return nullptr;
  // The text goes to a new file beside the target, which then replaces the target in one
  // rename: a failure at any point leaves the old file as it was.
  std::string temp;
  int fd = create_temp(*target, temp);
  if (fd < 0) return raise_os_error(path);
  if (!write_all(fd, std::string_view(data, size_t(size))) || ::fsync(fd) != 0) {
    const int saved = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    errno = saved;
    return raise_os_error(path);
  }
  if (::close(fd) != 0 || ::rename(temp.c_str(), target->c_str()) != 0) {
    const int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    return raise_os_error(path);
  }
  Py_RETURN_NONE;
}

PyObject* load(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  ExclusiveBorrow b(self);
  if (!b.ok()) return nullptr;
  Args<LoadSig> a;
  if (!a.bind(args, nargs, kw)) return nullptr;
  Ref path_bytes = fs_path(a[0].obj);
  if (!path_bytes) return nullptr;
  const std::string path = PyBytes_AS_STRING(path_bytes.get());
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return raise_os_error(path);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int saved = errno;
      ::close(fd);
      errno = saved;
      return raise_os_error(path);
    }
    if (n == 0) break;
    bytes.append(buffer, size_t(n));
  }
  ::close(fd);
  Ref raw = Ref::steal(PyBytes_FromStringAndSize(bytes.data(), Py_ssize_t(bytes.size())));
  if (!raw) return nullptr;
  Ref form = call_json("loads", raw.get());  // a JSONDecodeError is a ValueError
  if (!form) return nullptr;
  auto loaded = read_saved_form(form.get());
  if (!loaded) return nullptr;
  return apply_loaded(b.sheet(), std::move(*loaded), true);
}

// ---- Pickle and copy ----

// The Python types and functions registered on the sheet, in registration order:
// [handler, ...] and [[name, func], ...].
bool python_extensions(const Registry& registry, Ref& types, Ref& functions) {
  types = Ref::steal(PyList_New(0));
  functions = Ref::steal(PyList_New(0));
  if (!types || !functions) return false;
  for (const auto& t : registry.types())
    if (auto* owner = dynamic_cast<const PyOwner*>(t.get()))
      if (PyList_Append(types.get(), owner->object()) < 0) return false;
  for (size_t i = 0; i < registry.functions().size(); ++i) {
    auto* owner = dynamic_cast<const PyOwner*>(registry.functions()[i].get());
    if (!owner) continue;
    Ref p = pair(Ref::steal(new_str(registry.function_names()[i])), Ref::borrow(owner->object()));
    if (!p || PyList_Append(functions.get(), p.get()) < 0) return false;
  }
  return true;
}

// Refuses an object that pickle cannot take, naming it: TypeError "cannot pickle custom
// {what} {name}: {reason}".
bool check_picklable(PyObject* obj, const std::string& what) {
  Ref pickle = Ref::steal(PyImport_ImportModule("pickle"));
  if (!pickle) return false;
  Ref dumped = Ref::steal(PyObject_CallMethod(pickle.get(), "dumps", "O", obj));
  if (dumped) return true;
  const std::string reason = take_exception_text();
  set_error(PyExc_TypeError, "cannot pickle custom " + what + ": " + reason);
  return false;
}

PyObject* reduce(PyObject* self, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  SharedBorrow b(self);
  if (!b.ok() || !no_args<ReduceSig>(nargs, kw)) return nullptr;
  Ref types, functions;
  if (!python_extensions(*b.sheet().registry(), types, functions)) return nullptr;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(types.get()); ++i) {
    PyObject* handler = PyList_GET_ITEM(types.get(), i);
    Ref tag_obj = Ref::steal(PyObject_GetAttrString(handler, "type_tag"));
    const char* tag_text =
        tag_obj && PyUnicode_Check(tag_obj.get()) ? PyUnicode_AsUTF8(tag_obj.get()) : nullptr;
    if (!tag_text) PyErr_Clear();
    if (!check_picklable(handler, std::string("type ") + (tag_text ? tag_text : "?")))
      return nullptr;
  }
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(functions.get()); ++i) {
    PyObject* p = PyList_GET_ITEM(functions.get(), i);
    const char* name = PyUnicode_AsUTF8(PyList_GET_ITEM(p, 0));
    if (!name || !check_picklable(PyList_GET_ITEM(p, 1), std::string("function ") + name))
      return nullptr;
  }
  Ref form = saved_form(b.sheet());
  if (!form) return nullptr;
  Ref state = Ref::steal(PyDict_New());
  if (!state || !set_item(state.get(), "sheet", std::move(form)) ||
      !set_item(state.get(), "types", std::move(types)) ||
      !set_item(state.get(), "functions", std::move(functions)))
    return nullptr;
  return Py_BuildValue("(O()O)", reinterpret_cast<PyObject*>(Py_TYPE(self)), state.get());
}

// Registers the pickled Python types and functions, then loads the saved form; the sheet must
// be new (nothing registered, nothing stored).
PyObject* setstate(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  Args<SetStateSig> a;
  if (!a.bind(args, nargs, kw)) return nullptr;
  PyObject* state = a[0].obj;
  if (!PyDict_Check(state)) return raise_value_error("pickled state: expected a dict");
  PyObject* form = PyDict_GetItemString(state, "sheet");
  PyObject* types = PyDict_GetItemString(state, "types");
  PyObject* functions = PyDict_GetItemString(state, "functions");
  if (!form || !types || !functions || !PyList_Check(types) || !PyList_Check(functions))
    return raise_value_error("pickled state: expected keys `sheet`, `types` and `functions`");
  {
    SharedBorrow b(self);
    if (!b.ok()) return nullptr;
    const Sheet& sheet = b.sheet();
    if (!sheet.inputs().empty() || !sheet.names().empty() || !sheet.pinned_cells().empty() ||
        !sheet.registry()->types().empty() || !sheet.registry()->functions().empty())
      return raise_value_error("pickled state: the sheet must be new");
  }
  auto loaded = read_saved_form(form);
  if (!loaded) return nullptr;
  Ref items = Ref::steal(PySequence_Tuple(types));
  if (!items) return nullptr;
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items.get()); ++i) {
    Ref r = Ref::steal(
        PyObject_CallMethod(self, "register_type", "O", PyTuple_GET_ITEM(items.get(), i)));
    if (!r) return nullptr;
  }
  items = Ref::steal(PySequence_Tuple(functions));
  if (!items) return nullptr;
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items.get()); ++i) {
    PyObject* p = PyTuple_GET_ITEM(items.get(), i);
    if (!(PyList_Check(p) || PyTuple_Check(p)) || PySequence_Size(p) != 2)
      return raise_value_error("pickled state: functions must be [name, func] pairs");
    Ref name = Ref::steal(PySequence_GetItem(p, 0));
    Ref func = Ref::steal(PySequence_GetItem(p, 1));
    if (!name || !func) return nullptr;
    Ref r =
        Ref::steal(PyObject_CallMethod(self, "register_function", "OO", name.get(), func.get()));
    if (!r) return nullptr;
  }
  ExclusiveBorrow b(self);
  if (!b.ok()) return nullptr;
  return apply_loaded(b.sheet(), std::move(*loaded), false);
}

// A new sheet with the same contents that shares the registry: handlers and functions never
// change after registration, and the registry is copied on write.
PyObject* copy_sheet(PyObject* self) {
  SharedBorrow b(self);
  if (!b.ok()) return nullptr;
  PyTypeObject* type = Py_TYPE(self);
  Ref copy = Ref::steal(type->tp_alloc(type, 0));
  if (!copy) return nullptr;
  PySheet* s = reinterpret_cast<PySheet*>(copy.get());
  s->sheet = new Sheet(b.sheet().registry());
  s->sheet->replace_contents(b.sheet().contents());
  return copy.release();
}

PyObject* copy_method(PyObject* self, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  if (!no_args<CopySig>(nargs, kw)) return nullptr;
  return copy_sheet(self);
}

PyObject* deepcopy_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  if (!Args<DeepCopySig>().bind(args, nargs, kw)) return nullptr;
  return copy_sheet(self);
}

}  // namespace

PyMethodDef kSheetPersistMethods[] = {
    method<get_input, GetInputSig,
           "The stored input of a cell: the raw text, the typed payload dict of a typed\n"
           "input, or None.">(),
    method<inputs, InputsSig,
           "Dict of cell id -> stored input (as get_input), in insertion order.">(),
    method<to_dict, ToDictSig,
           "The saved form: a JSON-serialisable dict of the format version, the inputs,\n"
           "names and pins in order, and the installed packs. Custom Python functions\n"
           "and types are not part of it.">(),
    method<load_dict, LoadDictSig,
           "Replace inputs, names and pins with those of a saved form, install its missing\n"
           "packs and recalculate once. A malformed form raises ValueError naming what is\n"
           "wrong and where, and changes nothing. A cycle among the loaded formulas raises\n"
           "ValueError as set_cells does, with the sheet loaded.">(),
    method<save, SaveSig,
           "Write the saved form as strict JSON; the file is replaced in one step and keeps\n"
           "its permissions (a new file gets 0666 less the umask); a symbolic link is\n"
           "followed and the file it points to is replaced.">(),
    method<load, LoadSig, "Read a JSON file written by save, as load_dict.">(),
    method<reduce, ReduceSig, "Pickle support.">(),
    method<setstate, SetStateSig, "Pickle support.">(),
    method<copy_method, CopySig,
           "An equivalent, independent sheet (compare sheets with to_dict()).">(),
    method<deepcopy_method, DeepCopySig,
           "An equivalent, independent sheet (compare sheets with to_dict()).">(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace tabrix::py
