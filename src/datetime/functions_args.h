// Argument readers of the date/time functions and the texts of their failures.
//
// Positions are 1-based; an argument is absent when the list is shorter (`arg_at` and
// `arg_number` are the packs' shared readers, core/pack_args.h). Every failure is a `Value`
// error whose detail names the function ("DATE: arg #2 must be a number"), or the mapped
// error of a date/time library failure, ready to be returned from a Flat implementation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/pack_args.h"
#include "core/result.h"
#include "core/value.h"
#include "datetime/civil.h"
#include "datetime/datetime_error.h"
#include "datetime/encoding.h"
#include "datetime/functions.h"
#include "datetime/span.h"
#include "datetime/zone.h"
#include "datetime/zoned.h"

namespace tabrix::datetime {

template <class T>
using ArgResult = Result<T, FormulaError>;

// The Value error with `detail`. Cannot fail.
Failure<FormulaError> value_failure(std::string detail);

// A library failure as its mapped error (map_datetime_err). Cannot fail.
Failure<FormulaError> mapped_failure(const Error& error);
// The value of a decoder whose tag was already tested, or its mapped failure.
template <class T>
ArgResult<T> decoded(Decoded<T> value) {
  if (!*value) return mapped_failure(value->error());
  return std::move(value->value());
}

// Joins texts and integers into one text: cat("DATE", ": arg #", 2) is "DATE: arg #2".
// Cannot fail.
template <class... Parts>
std::string cat(const Parts&... parts);

// The integer fields of DATE, TIME and DATETIME with the range of their integer type.
enum class Field : uint8_t { Year, Month, Day, Hour, Minute, Second, Nanos };

// `number` as a whole number inside the field's integer type (16-bit for years, 32-bit for
// nanoseconds, 8-bit otherwise). Fails with "{name}: {field} must be a whole number" or
// "{name}: {field} must be in {lo}..={hi}".
ArgResult<int64_t> ranged_int(double number, std::string_view name, Field field);
// arg_number, then ranged_int: the whole test of one argument.
ArgResult<int64_t> arg_field(const Args& args, size_t position, std::string_view name, Field field);

// The (value, optional format) of the PARSE_ functions. An empty text or an empty value as
// format means none. Fails with "{name}: arg #1 must be a string" or "{name}: arg #2 (fmt)
// must be a string or omitted". The count is checked before the call (core/pack_function.h).
struct ParseArgs {
  std::string_view value;
  std::optional<std::string_view> format;
};
ArgResult<ParseArgs> parse_args(std::string_view name, const Args& args);

// Argument 2 as a time zone: a text or a jtimezone value's data through parse_timezone.
// Fails with "{name}: arg #2 must be a jtimezone value or a string" or "{name}: {library
// text}".
ArgResult<TimeZone> arg_timezone(const Args& args, std::string_view name);
// Argument 2 as an optional jdate: absent or empty gives none. Fails with "{name}: arg #2
// must be a jdate value or omitted", or the mapped failure of an undecodable jdate.
ArgResult<std::optional<Date>> arg_optional_date(const Args& args, std::string_view name);
// Argument 1 as a jspan or a jzoned. Fail with "{name}: arg #1 must be a jspan value" (or
// jzoned), or the mapped failure of undecodable data.
ArgResult<Span> arg_span(const Args& args, std::string_view name);
ArgResult<Zoned> arg_zoned(const Args& args, std::string_view name);

// A decoded argument with a calendar date: a jdate, or the civil date of a jdatetime or of a
// jzoned in its own zone (`time` is midnight for a jdate).
struct DateLike {
  enum class Kind : uint8_t { Date, DateTime, Zoned };
  Kind kind;
  datetime::Date date;
  Time time;
  // Monday 1 .. Sunday 7. Cannot fail.
  int weekday() const { return iso_weekday(date); }
};
// A decoded argument with a time of day: a jtime, or the civil time of a jdatetime or of a
// jzoned in its own zone.
struct TimeLike {
  enum class Kind : uint8_t { Time, DateTime, Zoned };
  Kind kind;
  datetime::Time time;
};

// Argument 1 as a DateLike / TimeLike / Zoned. Fail with "{name}: missing arg #1", "{name}:
// arg #1 must be a jdate, jdatetime, or jzoned value" (or "jtime, jdatetime, or jzoned",
// or "jzoned"), the same with " (got {tag})" for a custom value of another tag (not for
// arg_zoned_only), or the mapped failure of undecodable data.
ArgResult<DateLike> arg_date_like(const Args& args, std::string_view name);
ArgResult<TimeLike> arg_time_like(const Args& args, std::string_view name);
ArgResult<Zoned> arg_zoned_only(const Args& args, std::string_view name);

// ---- cat ----------------------------------------------------------------------------------

namespace detail {
inline void append(std::string& out, std::string_view s) {
  out += s;
}
inline void append(std::string& out, const std::string& s) {
  out += s;
}
inline void append(std::string& out, const char* s) {
  out += s;
}
inline void append(std::string& out, char c) {
  out += c;
}
template <class Int>
requires std::is_integral_v<Int>
inline void append(std::string& out, Int n) {
  out += std::to_string(n);
}
}  // namespace detail

template <class... Parts>
std::string cat(const Parts&... parts) {
  std::string out;
  (detail::append(out, parts), ...);
  return out;
}

}  // namespace tabrix::datetime
