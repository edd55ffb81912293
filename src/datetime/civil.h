// Civil dates, times of day and date-times of the proleptic Gregorian calendar, without a
// zone, and their ISO 8601 text. Dates run from -9999-01-01 to 9999-12-31; times from
// 00:00:00 to 23:59:59.999999999.
//
// Day numbers count days from 1970-01-01 (negative before); calendar arithmetic on them uses
// the civil-from-days algorithm on 400-year eras, valid far beyond the supported years, so
// intermediate results of span arithmetic may leave the range and be checked at the end.
//
// Text forms (what the formatters write and the parsers accept):
//   date      = year "-" MM "-" DD
//   year      = 4DIGIT | "-" 6DIGIT | "+" 6DIGIT        ; "-000001" is year -1
//   time      = HH ":" MM [ ":" SS [ ("." | ",") 1*9DIGIT ] ]
//   datetime  = date ("T" | "t" | " ") time [ offset ]    ; a numeric offset is dropped
//   offset    = ("+" | "-") HH [ [":"] MM [ [":"] SS ] ]
// The formatters write the canonical subset: four-digit or "-" six-digit years, two-digit
// fields, seconds always, and a fraction of 1 to 9 digits without trailing zeros.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "datetime/datetime_error.h"

namespace tabrix::datetime {

// Exact nanosecond counts that can exceed 64 bits (date-times over 20,000 years, spans).
using Nanos = __int128;

inline constexpr int32_t kMinYear = -9999;
inline constexpr int32_t kMaxYear = 9999;
inline constexpr int64_t kNanosPerSecond = 1'000'000'000;
inline constexpr int64_t kSecondsPerDay = 86'400;
inline constexpr int64_t kNanosPerDay = kSecondsPerDay * kNanosPerSecond;

struct Date {
  int32_t year = 1970;
  uint8_t month = 1;  // 1..12
  uint8_t day = 1;    // 1..days_in_month
  auto operator<=>(const Date&) const = default;
};

struct Time {
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint32_t nanosecond = 0;  // 0..999,999,999
  auto operator<=>(const Time&) const = default;
};

struct DateTime {
  Date date;
  Time time;
  auto operator<=>(const DateTime&) const = default;
};

// Calendar facts. Cannot fail; `days_in_month` expects a month of 1..12.
bool is_leap_year(int64_t year);
int days_in_month(int64_t year, int month);
int day_of_year(Date date);  // 1..366
int iso_weekday(Date date);  // Monday 1 .. Sunday 7
struct IsoWeek {
  int32_t year;
  int week;  // 1..53
};
IsoWeek iso_week(Date date);

// Checked constructors. Fail with a Range error naming the field and the value ("day 29 is
// out of range for February 2023 (1..28)", "month 13 is out of range (1..12)", "year 10000
// is out of range (-9999..9999)", "hour 24 is out of range (0..23)").
Result<Date, Error> make_date(int64_t year, int64_t month, int64_t day);
Result<Time, Error> make_time(int64_t hour, int64_t minute, int64_t second, int64_t nanosecond);

// Day numbers since 1970-01-01. `days_from_civil` accepts any year, month 1..12 and day
// 1..31 and cannot fail; `date_from_days` fails with a Range error outside the supported
// dates.
int64_t days_from_civil(int64_t year, int month, int day);
inline int64_t days_from_epoch(Date d) {
  return days_from_civil(d.year, d.month, d.day);
}
Result<Date, Error> date_from_days(int64_t days);
// The calendar day of any day number, unchecked, for arithmetic that may pass the range on
// its way. Cannot fail.
struct YearMonthDay {
  int64_t year;
  int month;
  int day;
};
YearMonthDay civil_from_days(int64_t days);
// The day number `months` calendar months after day `days`, the day of the month clamped
// to the last day of the month reached (2024-01-31 plus one month is 2024-02-29).
// Unchecked. Cannot fail.
int64_t add_months_to_day(int64_t days, int64_t months);

// Nanoseconds since midnight, and back (the argument is reduced modulo one day, so any
// count wraps around midnight). Cannot fail.
int64_t nanos_of_day(Time time);
Time time_from_nanos(int64_t nanos);

// Elapsed nanoseconds from 1970-01-01T00:00:00 (every day 24 hours), and back (fails with a
// Range error outside the supported dates).
Nanos nanos_since_epoch(const DateTime& dt);
Result<DateTime, Error> datetime_from_nanos(Nanos nanos);
// Whole seconds of the wall clock since 1970-01-01T00:00:00, the nanoseconds dropped.
// Cannot fail.
int64_t seconds_since_epoch(const DateTime& dt);

// Canonical texts: "2026-04-02", "-000044-03-15", "09:30:00", "23:59:59.5",
// "2026-04-02T09:30:00". Cannot fail.
std::string format_date(Date date);
std::string format_time(Time time);
std::string format_datetime(const DateTime& dt);
// Appends the fraction ".5", ".000000001" or nothing for zero. Cannot fail.
void append_fraction(std::string& out, uint32_t nanosecond);

// Parsers of the grammar above; the whole text must be consumed. They fail with a Syntax
// error quoting the input and saying what was expected where ("invalid date '2026-4-02':
// expected two-digit month at position 5"), or with the Range error of the constructors.
// `parse_datetime` rejects a "Z" designator: a civil date-time has no instant.
Result<Date, Error> parse_date(std::string_view text);
Result<Time, Error> parse_time(std::string_view text);
Result<DateTime, Error> parse_datetime(std::string_view text);

}  // namespace tabrix::datetime
