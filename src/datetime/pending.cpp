// Placeholder bodies; replaced file by file.
#include "datetime/arithmetic.h"
#include "datetime/encoding.h"
#include "datetime/handlers.h"
#include "datetime/strftime.h"

namespace tabrix::datetime {
namespace {
// Every failing placeholder that needs an Error reports a syntax error with the text "not
// implemented".
Error todo() {
  return syntax_error("not implemented");
}
}  // namespace

// Each overload ignores its value and returns a default-constructed FormatInput.
FormatInput format_input(Date) {
  return {};
}
FormatInput format_input(Time) {
  return {};
}
FormatInput format_input(const DateTime&) {
  return {};
}
FormatInput format_input(const Zoned&) {
  return {};
}
// Formatting and format-driven parsing always fail, and so does every fields_to_* conversion,
// whatever the input.
Result<std::string, Error> format(std::string_view, const FormatInput&) {
  return fail(todo());
}
Result<ParsedFields, Error> parse_fields(std::string_view, std::string_view) {
  return fail(todo());
}
Result<Date, Error> fields_to_date(const ParsedFields&) {
  return fail(todo());
}
Result<Time, Error> fields_to_time(const ParsedFields&) {
  return fail(todo());
}
Result<DateTime, Error> fields_to_datetime(const ParsedFields&) {
  return fail(todo());
}
Result<Zoned, Error> fields_to_zoned(const ParsedFields&) {
  return fail(todo());
}

// Every pack_* ignores its argument and returns a default CellValue.
CellValue pack_date(Date) {
  return {};
}
CellValue pack_time(Time) {
  return {};
}
CellValue pack_datetime(const DateTime&) {
  return {};
}
CellValue pack_zoned(const Zoned&) {
  return {};
}
CellValue pack_span(const Span&) {
  return {};
}
CellValue pack_timezone_iana(std::string_view) {
  return {};
}
CellValue pack_timezone_offset(int32_t) {
  return {};
}
CellValue pack_timezone(const TimeZone&) {
  return {};
}
// Every unpack_* returns a default Decoded.
Decoded<Date> unpack_date(const CellValue&) {
  return {};
}
Decoded<Time> unpack_time(const CellValue&) {
  return {};
}
Decoded<DateTime> unpack_datetime(const CellValue&) {
  return {};
}
Decoded<Zoned> unpack_zoned(const CellValue&) {
  return {};
}
Decoded<Span> unpack_span(const CellValue&) {
  return {};
}
// Always false, so no cell is recognised as carrying any date/time tag.
bool has_tag(const CellValue&, std::string_view) {
  return false;
}

// Calendar additions always fail, while add_clock_span returns an empty optional.
Result<Date, Error> add_span(Date, const Span&) {
  return fail(todo());
}
Result<DateTime, Error> add_span(const DateTime&, const Span&) {
  return fail(todo());
}
Result<Zoned, Error> add_span(const Zoned&, const Span&) {
  return fail(todo());
}
std::optional<Time> add_clock_span(Time, const Span&) {
  return {};
}
// The date and time differences return a default Span, having no error channel; the datetime and
// zoned ones fail.
Span subtract(Date, Date) {
  return {};
}
Span subtract(Time, Time) {
  return {};
}
Result<Span, Error> subtract(const DateTime&, const DateTime&) {
  return fail(todo());
}
Result<Span, Error> subtract(const Zoned&, const Zoned&) {
  return fail(todo());
}
#define STUB_OP(name, a, b)                           \
  OpResult name(const CellValue&, const CellValue&) { \
    return fail(std::string("not implemented"));      \
  }
// These names are the operations that the handlers' binary_op methods dispatch to.
STUB_OP(date_plus_span, , )
STUB_OP(date_minus_span, , )
STUB_OP(time_plus_span, , )
STUB_OP(time_minus_span, , )
STUB_OP(dt_plus_span, , )
STUB_OP(dt_minus_span, , )
STUB_OP(zoned_plus_span, , )
STUB_OP(zoned_minus_span, , )
STUB_OP(span_times_number, , )
STUB_OP(temporal_minus_temporal, , )
OpResult span_combine(const CellValue&, const CellValue&, bool) {
  // Defined apart from STUB_OP because it takes the extra bool; it fails the same way.
  return fail(std::string("not implemented"));
}

// The tag is returned from the literal given at expansion; display and edit text are both the
// cell's own display text, and compare returns an empty answer.
#define STUB_HANDLER(H, tag)                                                               \
  std::string H::type_tag() const {                                                        \
    return tag;                                                                            \
  }                                                                                        \
  std::string H::display(const CellValue& v) const {                                       \
    return v.display();                                                                    \
  }                                                                                        \
  std::string H::edit_repr(const CellValue& v) const {                                     \
    return v.display();                                                                    \
  }                                                                                        \
  CompareAnswer H::compare(ComparisonOperator, const CellValue&, const CellValue&) const { \
    return {};                                                                             \
  }
// Each handler gets its tag text written out here.
STUB_HANDLER(ZonedHandler, "jzoned")
STUB_HANDLER(DateTimeHandler, "jdatetime")
STUB_HANDLER(DateHandler, "jdate")
STUB_HANDLER(TimeHandler, "jtime")
STUB_HANDLER(SpanHandler, "jspan")
STUB_HANDLER(TimeZoneHandler, "jtimezone")
#define STUB_OPS(H)                                                                       \
  std::optional<CustomValue> H::parse_literal(std::string_view) const {                   \
    return {};                                                                            \
  }                                                                                       \
  std::optional<CustomValue> H::parse_with(std::string_view, std::string_view) const {    \
    return {};                                                                            \
  }                                                                                       \
  BinaryOpAnswer H::binary_op(BinaryOperator, const CellValue&, const CellValue&) const { \
    return {};                                                                            \
  }                                                                                       \
  std::optional<double> H::as_number(const CellValue&) const {                            \
    return {};                                                                            \
  }
STUB_OPS(ZonedHandler)
STUB_OPS(DateTimeHandler)
STUB_OPS(DateHandler)
STUB_OPS(TimeHandler)
std::optional<CustomValue> SpanHandler::parse_literal(std::string_view) const {
  // SpanHandler declares no parse_with or as_number, so STUB_OPS cannot expand for it and its two
  // remaining methods are defined by hand.
  return {};
}
BinaryOpAnswer SpanHandler::binary_op(BinaryOperator, const CellValue&, const CellValue&) const {
  return {};
}
std::vector<std::shared_ptr<const CustomTypeHandler>> make_handlers() {
  // An empty list, so no handler is offered any value.
  return {};
}

}  // namespace tabrix::datetime
