/*
 * Turns the flattened formula arguments into checked values for the date/time functions. Failures
 * are Value FormulaErrors whose detail starts with the function's name. Numeric fields go through
 * `ranged_int`, which rejects non-integers before checking the range of the field's storage type.
 * For typed arguments decoded from custom cells, a wrong tag gives a message naming the expected
 * tags, and a matching tag over unparsable text gives the library's error.
 */
#include "datetime/functions_args.h"

#include <cmath>
#include <limits>

namespace tabrix::datetime {
namespace {

// `lo` and `hi` are inclusive bounds, written as "lo..=hi" in the range message.
struct FieldInfo {
  std::string_view name;
  int64_t lo;
  int64_t hi;
};

// Indexed by Field: each field's name and the range of the integer type that holds it.
constexpr FieldInfo kFields[] = {
    {"year", -32768, 32767},
    {"month", -128, 127},
    {"day", -128, 127},
    {"hour", -128, 127},
    {"minute", -128, 127},
    {"second", -128, 127},
    {"nanos", -2147483648LL, 2147483647LL},
};

// A finite double to int64, saturating at the type's ends.
int64_t saturate(double x) {
  // 9223372036854775807.0 rounds to 2^63 as a double, so this catches every value too large for
  // int64, whose conversion would be undefined. The saturated result lies outside every field's
  // range, so 1e20 as a year ends in "year must be in -32768..=32767".
  if (x >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (x <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return int64_t(x);
}

}  // namespace

Failure<FormulaError> value_failure(std::string detail) {
  return fail(FormulaError::value(std::move(detail)));
}

Failure<FormulaError> mapped_failure(const Error& error) {
  return fail(map_datetime_err(error));
}

ArgResult<int64_t> ranged_int(double number, std::string_view name, Field field) {
  const FieldInfo& info = kFields[size_t(field)];
  // NaN and infinities fail here as "must be a whole number", and so does 2.5, while -0.0 passes
  // as 0.
  if (!std::isfinite(number) || number != std::trunc(number))
    return value_failure(cat(name, ": ", info.name, " must be a whole number"));
  int64_t n = saturate(number);
  // This bounds only the storage type: year 10000 passes here and is refused later by the calendar
  // check of the constructors, while 40000 fails here.
  if (n < info.lo || n > info.hi)
    return value_failure(cat(name, ": ", info.name, " must be in ", info.lo, "..=", info.hi));
  return n;
}

ArgResult<int64_t> arg_field(const Args& args, size_t position, std::string_view name,
                             Field field) {
  auto number = arg_number(args, position, name);
  if (!number) return fail(std::move(number.error()));
  return ranged_int(*number, name, field);
}

ArgResult<ParseArgs> parse_args(std::string_view name, const Args& args) {
  const CellValue* value = arg_at(args, 1);
  if (!value || !value->is_string()) return value_failure(cat(name, ": arg #1 must be a string"));
  ParseArgs out{value->as_string(), std::nullopt};
  if (const CellValue* format = arg_at(args, 2)) {
    // An empty format string is treated like an omitted one, so `format` stays unset.
    if (format->is_string()) {
      if (!format->as_string().empty()) out.format = format->as_string();
    } else if (!format->is_empty()) {
      return value_failure(cat(name, ": arg #2 (fmt) must be a string or omitted"));
    }
  }
  return out;
}

ArgResult<TimeZone> arg_timezone(const Args& args, std::string_view name) {
  const CellValue* arg = arg_at(args, 2);
  std::string_view text;
  // A plain string and a jtimezone value are parsed alike. The parse error is prefixed with the
  // function's name directly, not passed through `map_datetime_err`, so it never gets the "out of
  // range: " prefix.
  if (arg && arg->is_string())
    text = arg->as_string();
  else if (arg && has_tag(*arg, kTimeZoneTag))
    text = arg->as_custom().data;
  else
    return value_failure(cat(name, ": arg #2 must be a ", kTimeZoneTag, " value or a string"));
  auto zone = parse_timezone(text);
  if (!zone) return value_failure(cat(name, ": ", zone.error().message));
  return std::move(*zone);
}

ArgResult<std::optional<Date>> arg_optional_date(const Args& args, std::string_view name) {
  const CellValue* arg = arg_at(args, 2);
  // An empty cell counts as omitted and yields no date, not a failure.
  if (!arg || arg->is_empty()) return std::optional<Date>();
  auto date = unpack_date(*arg);
  if (!date) return value_failure(cat(name, ": arg #2 must be a ", kDateTag, " value or omitted"));
  if (!*date) return mapped_failure(date->error());
  return std::optional<Date>(**date);
}

ArgResult<Span> arg_span(const Args& args, std::string_view name) {
  const CellValue* arg = arg_at(args, 1);
  // An absent argument and one of another tag get the same message; only a matching tag reaches
  // the parse result.
  auto span = arg ? unpack_span(*arg) : std::nullopt;
  if (!span) return value_failure(cat(name, ": arg #1 must be a ", kSpanTag, " value"));
  return decoded(std::move(span));
}

ArgResult<Zoned> arg_zoned(const Args& args, std::string_view name) {
  const CellValue* arg = arg_at(args, 1);
  auto zoned = arg ? unpack_zoned(*arg) : std::nullopt;
  if (!zoned) return value_failure(cat(name, ": arg #1 must be a ", kZonedTag, " value"));
  return decoded(std::move(zoned));
}

namespace {

// The failure of a typed argument 1 that is absent or of the wrong kind: "must be a
// {expected} value", with " (got {tag})" for a custom value of another tag.
Failure<FormulaError> wrong_kind(const CellValue* arg, std::string_view name,
                                 std::string_view expected) {
  if (!arg) return value_failure(cat(name, ": missing arg #1"));
  std::string message = cat(name, ": arg #1 must be a ", expected, " value");
  if (arg->is_custom()) message += cat(" (got ", arg->as_custom().type_tag, ")");
  return value_failure(std::move(message));
}

}  // namespace

// jdate, then jdatetime, then jzoned; the tags differ, so at most one decoder yields a value. A
// jdate gets midnight, and a jzoned value gives its local civil date and time.
ArgResult<DateLike> arg_date_like(const Args& args, std::string_view name) {
  const CellValue* arg = arg_at(args, 1);
  if (arg) {
    if (auto date = unpack_date(*arg)) {
      auto d = decoded(std::move(date));
      if (!d) return fail(std::move(d.error()));
      return DateLike{DateLike::Kind::Date, *d, Time{}};
    }
    if (auto datetime = unpack_datetime(*arg)) {
      auto dt = decoded(std::move(datetime));
      if (!dt) return fail(std::move(dt.error()));
      return DateLike{DateLike::Kind::DateTime, dt->date, dt->time};
    }
    if (auto zoned = unpack_zoned(*arg)) {
      auto z = decoded(std::move(zoned));
      if (!z) return fail(std::move(z.error()));
      DateTime civil = z->civil();
      return DateLike{DateLike::Kind::Zoned, civil.date, civil.time};
    }
  }
  return wrong_kind(arg, name, "jdate, jdatetime, or jzoned");
}

ArgResult<TimeLike> arg_time_like(const Args& args, std::string_view name) {
  const CellValue* arg = arg_at(args, 1);
  if (arg) {
    if (auto time = unpack_time(*arg)) {
      auto t = decoded(std::move(time));
      if (!t) return fail(std::move(t.error()));
      return TimeLike{TimeLike::Kind::Time, *t};
    }
    if (auto datetime = unpack_datetime(*arg)) {
      auto dt = decoded(std::move(datetime));
      if (!dt) return fail(std::move(dt.error()));
      return TimeLike{TimeLike::Kind::DateTime, dt->time};
    }
    if (auto zoned = unpack_zoned(*arg)) {
      auto z = decoded(std::move(zoned));
      if (!z) return fail(std::move(z.error()));
      return TimeLike{TimeLike::Kind::Zoned, z->civil().time};
    }
  }
  return wrong_kind(arg, name, "jtime, jdatetime, or jzoned");
}

// Checked separately so that an absent argument reads "missing arg #1"; `arg_zoned` alone reports
// absence as a wrong type. Unlike `wrong_kind`, the message does not name the tag received.
ArgResult<Zoned> arg_zoned_only(const Args& args, std::string_view name) {
  const CellValue* arg = arg_at(args, 1);
  if (!arg) return value_failure(cat(name, ": missing arg #1"));
  return arg_zoned(args, name);
}

}  // namespace tabrix::datetime
