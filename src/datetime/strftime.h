// strftime-style formatting and strptime-style parsing. The parser records which fields
// the text supplied, so that a caller can decline a format that lacks what its type needs
// (a date without a year) instead of inventing the missing part.
//
// One table of conversions (strftime.cpp) drives both directions: each row names what the
// conversion needs from a value, how it is written and how it is read.
//
// Conversions (both directions unless marked):
//   %Y year (at least 4 digits, "-" for negative)   %C century                 %y 2-digit year
//   %m month 01-12      %d day 01-31      %e day, space-padded     %j day of year 001-366
//   %H hour 00-23       %I hour 01-12     %M minute 00-59          %S second 00-59
//   %f nanoseconds, 9 digits (parse: 1-9 digits)   %.f "." and the fraction as in the
//   canonical texts, nothing when zero (parse: optional)           %p AM/PM (parse: any case)
//   %a %A weekday name  %b %h %B month name (parse: any case, short or full)
//   %u ISO weekday 1-7  %w weekday 0-6    %G ISO year  %V ISO week  (format only: %G %V)
//   %z +hhmm  %:z +hh:mm  (parse: Z, ±hh, ±hhmm, ±hh:mm)  %Z abbreviation (parse: an IANA
//   name or "UTC")
//   %D = %m/%d/%y  %F = %Y-%m-%d  %T = %H:%M:%S  %R = %H:%M  %n newline  %t tab  %% "%"
// In parsing a space in the format matches any run of white space (or none); other
// characters match themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "datetime/civil.h"
#include "datetime/datetime_error.h"
#include "datetime/zone.h"
#include "datetime/zoned.h"

namespace tabrix::datetime {

// What a value offers to the formatter: a jdate has only a date, a jtime only a time, a
// jdatetime both, a jzoned both plus its zone at that instant.
struct FormatInput {
  std::optional<Date> date;
  std::optional<Time> time;
  std::optional<ZoneOffset> offset;
  std::optional<TimeZone> zone;
};

// Helpers building a FormatInput from each value type. Cannot fail.
FormatInput format_input(Date date);
FormatInput format_input(Time time);
FormatInput format_input(const DateTime& dt);
FormatInput format_input(const Zoned& z);

// Formats per `format`. Fails with a Format error when a conversion needs a field the value
// does not carry ("%H needs a time of day, which the value does not carry"), or is unknown
// or cut off ("unknown conversion %K in format '%K'").
Result<std::string, Error> format(std::string_view format, const FormatInput& input);

// The fields a parse found; each is set only when the text supplied it.
struct ParsedFields {
  std::optional<int64_t> year;
  std::optional<int64_t> year2;  // %y, completed to 1969..2068 when no %C/%Y came
  std::optional<int> month;
  std::optional<int> day;
  std::optional<int> day_of_year;
  std::optional<int> weekday;  // ISO 1..7, checked against the date when both are present
  std::optional<int> hour;     // 0..23, or 1..12 with `pm`
  std::optional<int> minute;
  std::optional<int> second;
  std::optional<uint32_t> nanosecond;
  std::optional<bool> pm;           // %p
  std::optional<int32_t> offset;    // %z, seconds
  std::optional<std::string> zone;  // %Z, a name to look up
};

// Matches `text` against `format`; the whole text must be consumed. Fails with a Syntax
// error naming the conversion and the position where the text stopped matching.
Result<ParsedFields, Error> parse_fields(std::string_view text, std::string_view format);

// The parsed fields as a value of each type. A date needs a year and either a month and a
// day or a day of the year; a time takes missing smaller fields as zero and is midnight
// without any time field; a date-time needs a date; a zoned value needs a date and an
// offset or a zone (a zone with an offset checks it against the zone's offsets). Each
// fails with a Syntax error naming the missing field, or with the constructors' errors.
Result<Date, Error> fields_to_date(const ParsedFields& f);
Result<Time, Error> fields_to_time(const ParsedFields& f);
Result<DateTime, Error> fields_to_datetime(const ParsedFields& f);
Result<Zoned, Error> fields_to_zoned(const ParsedFields& f);

}  // namespace tabrix::datetime
