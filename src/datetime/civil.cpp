/*
 * Converts between civil Gregorian dates and day numbers counted from 1970-01-01, builds and
 * validates dates and times, and reads and writes their ISO-style text. civil_from_days and
 * days_from_civil are inverse conversions over 400-year eras using floor division, so negative day
 * numbers and years work; add_months_to_day, date_from_days and datetime_from_nanos build on them.
 * Parsing runs a Reader over the text: read_date and read_time only consume fields and leave range
 * checks to make_date and make_time, and each parse_* function requires the whole text to be
 * consumed.
 */
#include "datetime/civil.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/ascii.h"
#include "datetime/zone.h"

namespace tabrix::datetime {
namespace {

// Indexed by month - 1, only after make_date has checked the month.
constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Division rounding toward negative infinity: -7 / 2 truncates to -3 with remainder -1, and since
// the signs differ the result drops to -4; floor_mod(-7, 2) is then 1.
int64_t floor_div(int64_t a, int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}
int64_t floor_mod(int64_t a, int64_t b) {
  return a - floor_div(a, b) * b;
}

}  // namespace

YearMonthDay civil_from_days(int64_t days) {
  // The era shift of days_from_civil run backwards: era is floored, so days before an era's start
  // still give a doe in 0..146096.
  int64_t z = days + 719468;
  int64_t era = floor_div(z, 146097);
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months from March, so January and February (mp 10 and 11) belong to the next
  // calendar year, which the final m <= 2 adds back.
  int64_t mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

namespace {

// A left-to-right reader over one text; `fail` builds the message for the whole input.
struct Reader {
  std::string_view text;
  std::string_view what;  // "date", "time", "date-time"
  // pos moves only when eat or digits succeed, so a failure message points at the start of the
  // field that did not match.
  size_t pos = 0;

  bool done() const { return pos == text.size(); }
  char peek() const { return done() ? '\0' : text[pos]; }
  bool eat(char c) {
    if (peek() != c) return false;
    ++pos;
    return true;
  }
  // Exactly `n` ASCII digits.
  std::optional<int64_t> digits(int n) {
    // pos never exceeds text.size(), so the subtraction does not wrap; fewer than n characters
    // left fails without moving pos.
    if (text.size() - pos < static_cast<size_t>(n)) return std::nullopt;
    int64_t v = 0;
    for (int i = 0; i < n; ++i) {
      char c = text[pos + i];
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    pos += n;
    return v;
  }
  // The message quotes the whole input, not just its rest, and reports pos as a zero-based offset.
  Error fail(std::string_view expected) const {
    return syntax_error("invalid " + std::string(what) + " " + quote(text) + ": expected " +
                        std::string(expected) + " at position " + std::to_string(pos));
  }
};

// v must be 0..99; 7 is written as 07.
void append_2(std::string& out, int v) {
  out += static_cast<char>('0' + v / 10);
  out += static_cast<char>('0' + v % 10);
}

// date = year "-" MM "-" DD, the fields checked by make_date.
Result<Date, Error> read_date(Reader& r) {
  int64_t sign = 1;
  std::optional<int64_t> year;
  // A signed year needs six digits, as in +002024 or -000044; an unsigned one has four. -000000 is
  // refused while +000000 reads as year 0.
  if (r.peek() == '+' || r.peek() == '-') {
    sign = r.text[r.pos] == '-' ? -1 : 1;
    ++r.pos;
    year = r.digits(6);
    if (!year) return fail(r.fail("six-digit year after the sign"));
    if (sign < 0 && *year == 0) return fail(r.fail("a year other than -000000"));
  } else {
    year = r.digits(4);
    if (!year) return fail(r.fail("four-digit year"));
  }
  if (!r.eat('-')) return fail(r.fail("'-' after the year"));
  auto month = r.digits(2);
  if (!month) return fail(r.fail("two-digit month"));
  if (!r.eat('-')) return fail(r.fail("'-' after the month"));
  auto day = r.digits(2);
  if (!day) return fail(r.fail("two-digit day"));
  // The sign is applied after the digits are read; make_date then checks all three fields against
  // their ranges.
  return make_date(sign * *year, *month, *day);
}

// time = HH ":" MM [ ":" SS [ ("." | ",") 1*9DIGIT ] ]
Result<Time, Error> read_time(Reader& r) {
  auto hour = r.digits(2);
  if (!hour) return fail(r.fail("two-digit hour"));
  if (!r.eat(':')) return fail(r.fail("':' after the hour"));
  auto minute = r.digits(2);
  if (!minute) return fail(r.fail("two-digit minute"));
  // Seconds are optional and a fraction is only read after them, so 12:30 and 12:30:05,25 are both
  // accepted.
  int64_t second = 0, nanos = 0;
  if (r.eat(':')) {
    auto s = r.digits(2);
    if (!s) return fail(r.fail("two-digit second"));
    second = *s;
    if (r.peek() == '.' || r.peek() == ',') {
      ++r.pos;
      int n = 0;
      // At most nine fraction digits are read and then padded to nine: .25 reads as 25 and becomes
      // 250,000,000 nanoseconds; a tenth digit is refused rather than rounded.
      while (n < 9 && is_ascii_digit(r.peek())) {
        nanos = nanos * 10 + (r.text[r.pos++] - '0');
        ++n;
      }
      if (n == 0) return fail(r.fail("digits after the decimal point"));
      if (is_ascii_digit(r.peek())) return fail(r.fail("at most nine fraction digits"));
      for (; n < 9; ++n) nanos *= 10;
    }
  }
  return make_time(*hour, *minute, second, nanos);
}

std::string range_text(std::string_view field, int64_t value, int64_t lo, int64_t hi) {
  return std::string(field) + " " + std::to_string(value) + " is out of range (" +
         std::to_string(lo) + ".." + std::to_string(hi) + ")";
}

}  // namespace

bool is_leap_year(int64_t y) {
  // C++ remainders keep the dividend's sign, but the zero tests still hold for negative years:
  // year 0 and -4 are leap years, -100 is not.
  return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

int days_in_month(int64_t year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must already be in 1..12, since it indexes kDays directly.
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

int day_of_year(Date d) {
  // Counted from 1 January of the same year, so that day gives 1.
  return static_cast<int>(days_from_epoch(d) - days_from_civil(d.year, 1, 1)) + 1;
}

// floor_mod keeps the result in 1..7 for days before 1970: day -1 gives floor_mod(2, 7) + 1 = 3, a
// Wednesday.
int iso_weekday(Date d) {
  // 1970-01-01 was a Thursday (ISO 4).
  return static_cast<int>(floor_mod(days_from_epoch(d) + 3, 7)) + 1;
}

IsoWeek iso_week(Date d) {
  // The ISO week of a date is that of its week's Thursday; week 1 holds the year's first
  // Thursday.
  int64_t thursday = days_from_epoch(d) - iso_weekday(d) + 4;
  // For 2021-01-01, a Friday (5), the Thursday is 2020-12-31, 365 days after 2020-01-01, so it
  // falls in week 53 of 2020.
  int64_t year = civil_from_days(thursday).year;
  int week = static_cast<int>((thursday - days_from_civil(year, 1, 1)) / 7) + 1;
  return {static_cast<int32_t>(year), week};
}

Result<Date, Error> make_date(int64_t year, int64_t month, int64_t day) {
  // Year and month are checked before days_in_month, which needs a valid month.
  if (year < kMinYear || year > kMaxYear)
    return fail(range_error(range_text("year", year, kMinYear, kMaxYear)));
  if (month < 1 || month > 12) return fail(range_error(range_text("month", month, 1, 12)));
  int last = days_in_month(year, static_cast<int>(month));
  if (day < 1 || day > last) {
    return fail(range_error("day " + std::to_string(day) + " is out of range for " +
                            std::string(kMonthNames[month - 1]) + " " + std::to_string(year) +
                            " (1.." + std::to_string(last) + ")"));
  }
  return Date{static_cast<int32_t>(year), static_cast<uint8_t>(month), static_cast<uint8_t>(day)};
}

Result<Time, Error> make_time(int64_t hour, int64_t minute, int64_t second, int64_t nanosecond) {
  if (hour < 0 || hour > 23) return fail(range_error(range_text("hour", hour, 0, 23)));
  if (minute < 0 || minute > 59) return fail(range_error(range_text("minute", minute, 0, 59)));
  // Second 60 is refused, so a leap second cannot be written.
  if (second < 0 || second > 59) return fail(range_error(range_text("second", second, 0, 59)));
  if (nanosecond < 0 || nanosecond >= kNanosPerSecond)
    return fail(range_error(range_text("nanosecond", nanosecond, 0, kNanosPerSecond - 1)));
  return Time{static_cast<uint8_t>(hour), static_cast<uint8_t>(minute),
              static_cast<uint8_t>(second), static_cast<uint32_t>(nanosecond)};
}

// Days from civil on 400-year eras (each era has 146,097 days); March-based years put the
// leap day last.
int64_t days_from_civil(int64_t y, int m, int d) {
  y -= m <= 2;
  int64_t era = floor_div(y, 400);
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t add_months_to_day(int64_t days, int64_t months) {
  YearMonthDay ymd = civil_from_days(days);
  // Months become one running index, so floor_div carries across years: 2024-01-15 minus 1 month
  // gives index 24287, year 2023, month 12, and the day is clamped to the target month's length.
  int64_t index = ymd.year * 12 + (ymd.month - 1) + months;
  int64_t year = floor_div(index, 12);
  int month = static_cast<int>(index - year * 12) + 1;
  return days_from_civil(year, month, std::min(ymd.day, days_in_month(year, month)));
}

Result<Date, Error> date_from_days(int64_t days) {
  // Both bounds are computed once, on first use.
  static const int64_t kMinDays = days_from_civil(kMinYear, 1, 1);
  static const int64_t kMaxDays = days_from_civil(kMaxYear, 12, 31);
  if (days < kMinDays || days > kMaxDays) {
    return fail(range_error("day number " + std::to_string(days) +
                            " is outside the supported dates (-9999-01-01..9999-12-31)"));
  }
  YearMonthDay c = civil_from_days(days);
  return Date{static_cast<int32_t>(c.year), static_cast<uint8_t>(c.month),
              static_cast<uint8_t>(c.day)};
}

int64_t nanos_of_day(Time t) {
  return (t.hour * 3600 + t.minute * 60 + t.second) * kNanosPerSecond + t.nanosecond;
}

Time time_from_nanos(int64_t nanos) {
  // Wraps any count into one day: -1 gives 23:59:59.999999999.
  int64_t n = nanos % kNanosPerDay;
  if (n < 0) n += kNanosPerDay;
  int64_t secs = n / kNanosPerSecond;
  return Time{static_cast<uint8_t>(secs / 3600), static_cast<uint8_t>(secs / 60 % 60),
              static_cast<uint8_t>(secs % 60), static_cast<uint32_t>(n % kNanosPerSecond)};
}

Nanos nanos_since_epoch(const DateTime& dt) {
  return static_cast<Nanos>(days_from_epoch(dt.date)) * kNanosPerDay + nanos_of_day(dt.time);
}

Result<DateTime, Error> datetime_from_nanos(Nanos nanos) {
  Nanos days = nanos / kNanosPerDay;
  Nanos rest = nanos % kNanosPerDay;
  if (rest < 0) {
    rest += kNanosPerDay;
    --days;
  }
  // Far beyond any date: let date_from_days report it without narrowing surprises.
  constexpr Nanos kFar = Nanos(1) << 40;
  int64_t d = days > kFar ? int64_t(kFar) : days < -kFar ? -int64_t(kFar) : int64_t(days);
  auto date = date_from_days(d);
  if (!date) return fail(std::move(date.error()));
  return DateTime{*date, time_from_nanos(static_cast<int64_t>(rest))};
}

int64_t seconds_since_epoch(const DateTime& dt) {
  // Whole seconds only; the nanosecond is dropped.
  return days_from_epoch(dt.date) * kSecondsPerDay + dt.time.hour * 3600 + dt.time.minute * 60 +
         dt.time.second;
}

void append_fraction(std::string& out, uint32_t nanosecond) {
  // Writes nothing for a zero fraction, otherwise nine digits with trailing zeros trimmed:
  // 500,000,000 gives .5 and 1,230 gives .00000123.
  if (nanosecond == 0) return;
  char digits[9];
  for (int i = 8; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + nanosecond % 10);
    nanosecond /= 10;
  }
  int len = 9;
  while (digits[len - 1] == '0') --len;
  out += '.';
  out.append(digits, len);
}

std::string format_date(Date d) {
  std::string out;
  int64_t y = d.year;
  // Negative years take a sign and six digits, others at least four: -44 gives -000044 and 5 gives
  // 0005, forms read_date accepts.
  if (y < 0) {
    out += '-';
    std::string digits = std::to_string(-y);
    out.append(6 - digits.size(), '0');
    out += digits;
  } else {
    std::string digits = std::to_string(y);
    out.append(4 - digits.size(), '0');
    out += digits;
  }
  out += '-';
  append_2(out, d.month);
  out += '-';
  append_2(out, d.day);
  return out;
}

std::string format_time(Time t) {
  std::string out;
  append_2(out, t.hour);
  out += ':';
  append_2(out, t.minute);
  out += ':';
  append_2(out, t.second);
  append_fraction(out, t.nanosecond);
  return out;
}

std::string format_datetime(const DateTime& dt) {
  return format_date(dt.date) + 'T' + format_time(dt.time);
}

Result<Date, Error> parse_date(std::string_view text) {
  Reader r{text, "date"};
  auto date = read_date(r);
  if (!date) return date;
  // A valid date followed by more text fails at the first extra character.
  if (!r.done()) return fail(r.fail("end of text"));
  return date;
}

Result<Time, Error> parse_time(std::string_view text) {
  Reader r{text, "time"};
  auto time = read_time(r);
  if (!time) return time;
  if (!r.done()) return fail(r.fail("end of text"));
  return time;
}

Result<DateTime, Error> parse_datetime(std::string_view text) {
  Reader r{text, "date-time"};
  auto date = read_date(r);
  if (!date) return fail(std::move(date.error()));
  // The date and time may be separated by 'T', 't' or a space.
  if (!r.eat('T') && !r.eat('t') && !r.eat(' ')) return fail(r.fail("'T' after the date"));
  auto time = read_time(r);
  if (!time) return fail(std::move(time.error()));
  if (r.peek() == 'Z' || r.peek() == 'z') {
    return fail(syntax_error("invalid date-time " + quote(text) +
                             ": a civil date-time has no UTC designator 'Z'"));
  }
  // The remainder from the sign on goes to parse_utc_offset whole, and on success pos jumps to the
  // end, so the final check can only fail when no offset was present.
  if (r.peek() == '+' || r.peek() == '-') {
    // A numeric offset is accepted and dropped: the civil reading is what was written.
    auto offset = parse_utc_offset(text.substr(r.pos));
    if (!offset) return fail(std::move(offset.error()));
    r.pos = text.size();
  }
  if (!r.done()) return fail(r.fail("end of text"));
  return DateTime{*date, *time};
}

}  // namespace tabrix::datetime
