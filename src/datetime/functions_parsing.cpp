// PARSE_DATE, PARSE_TIME, PARSE_DATETIME, PARSE_SPAN, SPAN_TO_SECONDS and SPAN_TO_DAYS
// (PARSE_ZONED is with the zone functions).
#include "datetime/functions_impl.h"

namespace tabrix::datetime {
namespace {

// The packers by reference, so that every type fits parse_value's signature.
CellValue pack_date_ref(const Date& d) {
  return pack_date(d);
}
CellValue pack_time_ref(const Time& t) {
  return pack_time(t);
}

// The span's exact length in seconds from the relative date (1970-01-01 when none).
ArgResult<double> span_seconds(const Args& args, std::string_view name) {
  // The span is read and checked first, so when both arguments are bad the span's error is
  // returned.
  auto span = arg_span(args, name);
  if (!span) return fail(std::move(span.error()));
  // A second argument that is absent or empty gives no date, so the default date below is used.
  auto relative = arg_optional_date(args, name);
  if (!relative) return fail(std::move(relative.error()));
  // The span's calendar units are measured from the relative date, so one span can have different
  // lengths from different dates.
  Nanos length = span_length(*span, relative->value_or(Date{}));
  // Whole seconds plus the fraction, both carrying the sign, so no precision is lost on
  // the whole part before the division.
  return double(int64_t(length / kNanosPerSecond)) +
         double(int64_t(length % kNanosPerSecond)) / double(kNanosPerSecond);
}

}  // namespace

CallResult ParseDateFn(const Args& args, const PackEntry& self) {
  // parse_value covers both forms: with no or an empty format parse_date reads the text, otherwise
  // parse_fields reads it and fields_to_date converts the fields.
  return parse_value<Date>(args, self.name, parse_date, fields_to_date, pack_date_ref);
}

CallResult ParseTimeFn(const Args& args, const PackEntry& self) {
  return parse_value<Time>(args, self.name, parse_time, fields_to_time, pack_time_ref);
}

CallResult ParseDateTimeFn(const Args& args, const PackEntry& self) {
  // pack_datetime already takes its value by reference, so it needs no wrapper here.
  return parse_value<DateTime>(args, self.name, parse_datetime, fields_to_datetime, pack_datetime);
}

CallResult ParseSpanFn(const Args& args, const PackEntry& self) {
  // PARSE_SPAN takes no format; a non-string is rejected before parse_span sees it.
  if (!args[0].is_string()) return value_failure(cat(self.name, ": arg must be a string"));
  auto span = parse_span(args[0].as_string());
  // A text parse_span cannot read comes back as the mapped library error.
  if (!span) return mapped_failure(span.error());
  return pack_span(*span);
}

CallResult SpanToSecondsFn(const Args& args, const PackEntry& self) {
  auto seconds = span_seconds(args, self.name);
  if (!seconds) return fail(std::move(seconds.error()));
  return CellValue::number(*seconds);
}

CallResult SpanToDaysFn(const Args& args, const PackEntry& self) {
  auto seconds = span_seconds(args, self.name);
  if (!seconds) return fail(std::move(seconds.error()));
  // Example: a span of 36 hours is 129600 seconds, and 129600 / 86400 gives 1.5 days.
  return CellValue::number(*seconds / double(kSecondsPerDay));
}

namespace {

// The flag on fmt marks it as optional; parse_args also treats an empty text as no format.
constexpr BuiltinParam kParseParams[] = {
    {"value", "The text to read.", false},
    {"fmt", "A strptime-style format such as %d/%m/%Y; omitted or empty: ISO 8601.", true}};
constexpr BuiltinParam kSpanText[] = {
    {"text", "An ISO 8601 duration (P1DT2H) or the friendly form (1d 2h).", false}};
constexpr BuiltinParam kSpanLength[] = {
    {"span", "A jspan value.", false},
    {"relative", "The jdate its calendar units count from (default 1970-01-01).", true}};

// clang-format off
constexpr PackEntry kDate[] = {
    {"PARSE_DATE", "Date", kParseParams, nullptr, "Reads a jdate from text.", {}, flat(ParseDateFn),
     kDatetimeFlags, "PARSE_DATE: expected 1 or 2 string args (value, [fmt])"},
};
// The group holds both the text reader and the length functions, since each takes or makes a
// jspan.
constexpr PackEntry kSpan[] = {
    {"PARSE_SPAN", "Span", kSpanText, nullptr, "Reads a jspan from text.", {}, flat(ParseSpanFn),
     kDatetimeFlags, "PARSE_SPAN: expected 1 string arg"},
    {"SPAN_TO_SECONDS", "Span", kSpanLength, nullptr, "The exact length of a span in seconds.", {},
     flat(SpanToSecondsFn), kDatetimeFlags,
     "SPAN_TO_SECONDS: expected 1 or 2 args (span, [relative jdate])"},
    {"SPAN_TO_DAYS", "Span", kSpanLength, nullptr, "The exact length of a span in days.", {},
     flat(SpanToDaysFn), kDatetimeFlags,
     "SPAN_TO_DAYS: expected 1 or 2 args (span, [relative jdate])"},
};
constexpr PackEntry kTime[] = {
    {"PARSE_TIME", "Time", kParseParams, nullptr, "Reads a jtime from text.", {}, flat(ParseTimeFn),
     kDatetimeFlags, "PARSE_TIME: expected 1 or 2 string args (value, [fmt])"},
};
constexpr PackEntry kDateTime[] = {
    {"PARSE_DATETIME", "Date-time", kParseParams, nullptr, "Reads a jdatetime from text.", {},
     flat(ParseDateTimeFn), kDatetimeFlags,
     "PARSE_DATETIME: expected 1 or 2 string args (value, [fmt])"},
};
// clang-format on

}  // namespace

// Only the date, span, time and datetime groups get rows from this file.
GroupRows parsing_rows() {
  return {.date = kDate, .span = kSpan, .time = kTime, .datetime = kDateTime};
}

}  // namespace tabrix::datetime
