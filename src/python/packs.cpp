// Sheet methods that install the optional packs; each exists only when its pack is built in.
// The table of packs serves the saved form, which lists the packs a sheet has installed.
#include "python/args.h"
#include "python/bridge.h"
#include "python/module.h"
#include "python/sheet.h"

#ifdef TABRIX_WITH_DATETIME
#include "datetime/datetime_pack.h"
#endif
#ifdef TABRIX_WITH_URL
#include "url/url_pack.h"
#endif
#ifdef TABRIX_WITH_STANDARD
#include "standard/standard_pack.h"
#endif

namespace tabrix::py {
namespace {

#ifdef TABRIX_WITH_DATETIME
using RegisterDatetimeSig = Signature<"register_datetime($self)">;

// The exclusive borrow keeps every other call off the sheet while the pack registers. The borrow
// is checked before the arguments, so a busy sheet raises RuntimeError even for a call with wrong
// arguments. A failure becomes ValueError, and nothing already registered is undone here.
PyObject* register_datetime(PyObject* self, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  // On refusal ExclusiveBorrow sets the RuntimeError itself; its destructor gives the borrow back
  // on every return.
  ExclusiveBorrow b(self);
  if (!b.ok() || !no_args<RegisterDatetimeSig>(nargs, kw)) return nullptr;
  auto status = datetime::register_on_sheet(b.sheet());
  if (!status) return raise_value_error(status.error().display());
  Py_RETURN_NONE;
}
#endif

#ifdef TABRIX_WITH_URL
using RegisterUrlSig = Signature<"register_url($self)">;

// Same steps as register_datetime, with the URL pack's registrar.
PyObject* register_url(PyObject* self, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  ExclusiveBorrow b(self);
  if (!b.ok() || !no_args<RegisterUrlSig>(nargs, kw)) return nullptr;
  auto status = url::register_on_sheet(b.sheet());
  if (!status) return raise_value_error(status.error().display());
  Py_RETURN_NONE;
}
#endif

#ifdef TABRIX_WITH_STANDARD
using RegisterStandardSig = Signature<"register_standard($self)">;

// Same steps as register_datetime, with the standard pack's registrar.
PyObject* register_standard(PyObject* self, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  ExclusiveBorrow b(self);
  if (!b.ok() || !no_args<RegisterStandardSig>(nargs, kw)) return nullptr;
  auto status = standard::register_on_sheet(b.sheet());
  if (!status) return raise_value_error(status.error().display());
  Py_RETURN_NONE;
}
#endif

// Each entry gives the pack's saved-form name, its registrar and the name of one function used as
// a probe by pack_installed.
constexpr Pack kPacks[] = {
#ifdef TABRIX_WITH_DATETIME
    {"datetime", datetime::register_on_sheet, "DATEADD"},
#endif
#ifdef TABRIX_WITH_URL
    {"url", url::register_on_sheet, "URL_HOST"},
#endif
#ifdef TABRIX_WITH_STANDARD
    {"standard", standard::register_on_sheet, "XLOOKUP"},
#endif
    {nullptr, nullptr, nullptr},  // keeps the table non-empty when no pack is built in
};

}  // namespace

// The trailing null entry is left out of the span: with all three packs built in, the array has 4
// entries and the span 3; with none built in, the span is empty.
std::span<const Pack> known_packs() {
  return {kPacks, std::size(kPacks) - 1};
}

// The pack counts as installed when its probe function is registered and is not a PyOwner, so a
// PyOwner registered under the probe's name does not count.
bool pack_installed(const Sheet& sheet, const Pack& pack) {
  const CustomFunction* f = sheet.registry()->find_function(pack.probe);
  return f && !dynamic_cast<const PyOwner*>(f);
}

// Holds entries only for packs built in; the null entry ends the table.
PyMethodDef kSheetPackMethods[] = {
#ifdef TABRIX_WITH_DATETIME
    method<register_datetime, RegisterDatetimeSig,
           "Install the date/time pack on this sheet: the six types jzoned, jdatetime, jdate,\n"
           "jtime, jspan and jtimezone, then the 52 date/time functions. Raises ValueError on\n"
           "the first registration that fails (a second call fails on jzoned); what was\n"
           "registered before it stays. Does not recalculate.">(),
#endif
#ifdef TABRIX_WITH_URL
    method<register_url, RegisterUrlSig,
           "Install the URL_* functions on this sheet. Raises ValueError when they are\n"
           "already installed. Does not recalculate.">(),
#endif
#ifdef TABRIX_WITH_STANDARD
    method<register_standard, RegisterStandardSig,
           "Install the standard functions pack (IFERROR, VLOOKUP, SUMIFS, TEXTJOIN, PMT ...)\n"
           "on this sheet. Raises ValueError when a name is already taken, for example when\n"
           "the pack is already installed. Does not recalculate.">(),
#endif
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace tabrix::py
