// Information: ISNUMBER, ISTEXT, ISBLANK, ISERROR, ISERR, ISNA, ISLOGICAL, N, T. All apply
// element by element; ISERROR, ISERR and ISNA receive a failing argument as its error value.
#include "standard/args.h"
#include "standard/functions.h"

namespace tabrix::standard {
namespace {

using K = CellValue::Kind;

// The test behind ISNA, and the #N/A exclusion inside ISERR: true only for an error whose kind is
// NotAvailable, so a non-error value or any other error gives false.
bool is_na(const CellValue& v) {
  return v.is_error() && v.as_error().kind == FormulaError::Kind::NotAvailable;
}

// Turns a one-value predicate into a function of one argument. It reads only a[0] and always
// answers a boolean, never a failure, so the three entries flagged kReceivesErrors can test an
// error value like any other input.
template <bool (*Test)(const CellValue&)>
ValueResult is(std::span<const CellValue> a, const Registry&) {
  return CellValue::boolean(Test(a[0]));
}

bool number(const CellValue& v) {
  return v.is_number();
}
bool text(const CellValue& v) {
  return v.is_string();
}
bool blank(const CellValue& v) {
  return v.is_empty();
}
bool error(const CellValue& v) {
  return v.is_error();
}
// Any error except #N/A, so ISERR of #DIV/0! is TRUE while ISERR of #N/A is FALSE.
bool err(const CellValue& v) {
  return v.is_error() && !is_na(v);
}
bool logical(const CellValue& v) {
  return v.is_boolean();
}

// N: a number as itself, TRUE/FALSE as 1/0, anything else 0; an error stays the error.
ValueResult n(std::span<const CellValue> a, const Registry&) {
  // A text is not converted even when it looks like a number: N("5") takes the default branch and
  // gives 0.
  switch (a[0].kind()) {
    case K::Number:
      return a[0];
    case K::Boolean:
      return CellValue::number(a[0].as_bool() ? 1 : 0);
    case K::Error:
      // The error is passed on as a failure rather than mapped to 0, so N never hides an error.
      return fail(a[0].as_error());
    default:
      return CellValue::number(0);
  }
}

// T: a text as itself, anything else the empty text; an error stays the error.
ValueResult t(std::span<const CellValue> a, const Registry&) {
  if (a[0].is_error()) return fail(a[0].as_error());
  // T(5) takes the else branch and gives the empty text, as the kTEx example shows.
  return a[0].is_string() ? a[0] : CellValue::string("");
}

// Both lists have one parameter named value and differ only in their description; kTested serves
// the three entries that receive failing arguments as error values.
constexpr BuiltinParam kValue[] = {{"value", "The value or range to test.", false}};
constexpr BuiltinParam kTested[] = {
    {"value", "The value to test; a failing formula counts as its error.", false}};

constexpr BuiltinExample kIsNumberEx[] = {{"=ISNUMBER(\"5\")", "FALSE"}};
constexpr BuiltinExample kIsTextEx[] = {{"=ISTEXT(\"5\")", "TRUE"}};
constexpr BuiltinExample kIsBlankEx[] = {{"=ISBLANK(A1)", "(TRUE when A1 is empty)"}};
constexpr BuiltinExample kIsErrorEx[] = {{"=ISERROR(1/0)", "TRUE"}};
constexpr BuiltinExample kIsErrEx[] = {{"=ISERR(MATCH(9, {1}, 0))", "FALSE"}};
constexpr BuiltinExample kIsNaEx[] = {{"=ISNA(MATCH(9, {1}, 0))", "TRUE"}};
constexpr BuiltinExample kIsLogicalEx[] = {{"=ISLOGICAL(FALSE)", "TRUE"}};
constexpr BuiltinExample kNEx[] = {{"=N(TRUE)", "1"}};
constexpr BuiltinExample kTEx[] = {{"=T(5)", "\"\""}};

// The category shared by every entry of kInformation.
constexpr std::string_view kInfo = "Information";

// clang-format off
constexpr PackEntry kInformation[] = {
    {"ISNUMBER", kInfo, kValue, nullptr, "TRUE for a number. Elementwise.", kIsNumberEx,
     lifted<is<number>>},
    {"ISTEXT", kInfo, kValue, nullptr, "TRUE for a text. Elementwise.", kIsTextEx,
     lifted<is<text>>},
    {"ISBLANK", kInfo, kValue, nullptr, "TRUE for an empty cell. Elementwise.", kIsBlankEx,
     lifted<is<blank>>},
    {"ISERROR", kInfo, kTested, nullptr, "TRUE for any error. Elementwise.", kIsErrorEx,
     lifted<is<error>>, kReceivesErrors},
    {"ISERR", kInfo, kTested, nullptr, "TRUE for any error but #N/A. Elementwise.", kIsErrEx,
     lifted<is<err>>, kReceivesErrors},
    {"ISNA", kInfo, kTested, nullptr, "TRUE for #N/A. Elementwise.", kIsNaEx,
     lifted<is<is_na>>, kReceivesErrors},
    {"ISLOGICAL", kInfo, kValue, nullptr, "TRUE for TRUE or FALSE. Elementwise.", kIsLogicalEx,
     lifted<is<logical>>},
    {"N", kInfo, kValue, nullptr,
     "A number as itself, TRUE/FALSE as 1/0, anything else 0. Elementwise.", kNEx, lifted<n>},
    {"T", kInfo, kValue, nullptr, "A text as itself, anything else the empty text. Elementwise.",
     kTEx, lifted<t>},
};
// clang-format on

}  // namespace

// The span views the static table, so the catalog order is the order written in kInformation.
std::span<const PackEntry> information_functions() {
  return kInformation;
}

}  // namespace tabrix::standard
