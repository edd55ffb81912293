// PARSE_DATE, PARSE_TIME, PARSE_DATETIME, PARSE_ZONED, PARSE_SPAN, SPAN_TO_SECONDS and
// SPAN_TO_DAYS.
#include "datetime/functions_args.h"
#include "datetime/functions_impl.h"
#include "datetime/strftime.h"

namespace tabrix::datetime {
namespace {

// One PARSE_ function: without a format the type's own parser, with one the strptime fields
// converted to the type; any failure is the mapped library error.
template <class T>
CallResult parse_value(const Args& args, std::string_view name,
                       Result<T, Error> (*parse)(std::string_view),
                       Result<T, Error> (*from_fields)(const ParsedFields&),
                       CellValue (*pack)(const T&)) {
  auto in = parse_args(name, args);
  if (!in) return fail(std::move(in.error()));
  Result<T, Error> value = [&]() -> Result<T, Error> {
    if (!in->format) return parse(in->value);
    auto fields = parse_fields(in->value, *in->format);
    if (!fields) return fail(std::move(fields.error()));
    return from_fields(*fields);
  }();
  if (!value) return mapped_failure(value.error());
  return pack(*value);
}

// The packers by reference, so that every type fits parse_value's signature.
CellValue pack_date_ref(const Date& d) {
  return pack_date(d);
}
CellValue pack_time_ref(const Time& t) {
  return pack_time(t);
}

// The span's exact length in seconds from the relative date (1970-01-01 when none).
ArgResult<double> span_seconds(const Args& args, std::string_view name) {
  auto span = arg_span(args, name);
  if (!span) return fail(std::move(span.error()));
  auto relative = arg_optional_date(args, name);
  if (!relative) return fail(std::move(relative.error()));
  Nanos length = span_length(*span, relative->value_or(Date{}));
  // Whole seconds plus the fraction, both carrying the sign, so no precision is lost on
  // the whole part before the division.
  return double(int64_t(length / kNanosPerSecond)) +
         double(int64_t(length % kNanosPerSecond)) / double(kNanosPerSecond);
}

}  // namespace

CallResult ParseDateFn(const Args& args, const FunctionEntry& self) {
  return parse_value<Date>(args, self.name, parse_date, fields_to_date, pack_date_ref);
}

CallResult ParseTimeFn(const Args& args, const FunctionEntry& self) {
  return parse_value<Time>(args, self.name, parse_time, fields_to_time, pack_time_ref);
}

CallResult ParseDateTimeFn(const Args& args, const FunctionEntry& self) {
  return parse_value<DateTime>(args, self.name, parse_datetime, fields_to_datetime, pack_datetime);
}

CallResult ParseZonedFn(const Args& args, const FunctionEntry& self) {
  return parse_value<Zoned>(args, self.name, parse_zoned, fields_to_zoned, pack_zoned);
}

CallResult ParseSpanFn(const Args& args, const FunctionEntry& self) {
  if (!args[0].is_string()) return value_failure(cat(self.name, ": arg must be a string"));
  auto span = parse_span(args[0].as_string());
  if (!span) return mapped_failure(span.error());
  return pack_span(*span);
}

CallResult SpanToSecondsFn(const Args& args, const FunctionEntry& self) {
  auto seconds = span_seconds(args, self.name);
  if (!seconds) return fail(std::move(seconds.error()));
  return CellValue::number(*seconds);
}

CallResult SpanToDaysFn(const Args& args, const FunctionEntry& self) {
  auto seconds = span_seconds(args, self.name);
  if (!seconds) return fail(std::move(seconds.error()));
  return CellValue::number(*seconds / double(kSecondsPerDay));
}

}  // namespace tabrix::datetime
