/*
 * Implements arithmetic of dates, times, date-times and zoned values with spans, and the value
 * operations the type handlers call on top of it. A span is applied in two parts: add_calendar
 * moves the civil day by the span's years, months, weeks and days while keeping the time of day,
 * and clock_nanos turns its hours down to nanoseconds into elapsed time added afterwards. Each
 * value operation decodes its operands through `operand`, calls a typed add_span, add_clock_span
 * or subtract, and packs the result. Library failures pass through as their bare message; failures
 * defined here are Value error displays.
 */
#include "datetime/arithmetic.h"

#include <cmath>
#include <string>

#include "datetime/encoding.h"

namespace tabrix::datetime {
namespace {

// The clock units of a span as signed nanoseconds; the calendar units are not counted.
Nanos clock_nanos(const Span& s) {
  // Each count is widened to Nanos before it is scaled, so the product is taken in Nanos rather
  // than in the count's own type; 1 hour 30 minutes gives 5,400,000,000,000.
  static constexpr std::pair<Unit, int64_t> kClock[] = {
      {Unit::Hours, 3600 * kNanosPerSecond}, {Unit::Minutes, 60 * kNanosPerSecond},
      {Unit::Seconds, kNanosPerSecond},      {Unit::Milliseconds, 1'000'000},
      {Unit::Microseconds, 1'000},           {Unit::Nanoseconds, 1},
  };
  Nanos total = 0;
  for (auto [unit, nanos] : kClock) total += Nanos(s.get(unit)) * nanos;
  return total;
}

// The calendar units moved on a civil point (nanoseconds since 1970-01-01T00:00:00):
// years and months with the day clamped, then weeks and days.
Nanos add_calendar(Nanos point, const Span& s) {
  // Floor split into a day number and a non-negative time of day, since C++ division truncates
  // toward zero: a point of -1 ns gives day -1 and a rest of one day less 1 ns, not day 0 and rest
  // -1.
  Nanos day = point / kNanosPerDay, rest = point % kNanosPerDay;
  if (rest < 0) {
    rest += kNanosPerDay;
    --day;
  }
  int64_t days = static_cast<int64_t>(day);
  // Years fold into months so both move in one step and the day is clamped once: 1 year 1 month
  // from 2023-01-31 is 13 months, landing on 2024-02-29.
  int64_t months = s.get(Unit::Years) * 12 + s.get(Unit::Months);
  if (months != 0) days = add_months_to_day(days, months);
  // Weeks and days come after the clamp, so 2023-01-31 plus 1 month 1 day is 2023-02-28, then
  // 2023-03-01.
  days += s.get(Unit::Weeks) * 7 + s.get(Unit::Days);
  return Nanos(days) * kNanosPerDay + rest;
}

// The error text of a library failure, read back by the engine as an `Other` error.
std::string library_text(const Error& e) {
  return e.message;
}

// The decoded operand, or the text the operation fails with. A missing value cannot happen
// (the handler tested the tag) and is reported, not assumed.
template <class T>
Result<T, std::string> operand(Decoded<T> decoded, std::string_view tag) {
  // An empty `decoded` means no value of this tag was found at all; a present but failed one
  // carries the library's error, passed on as its message.
  if (!decoded) return fail("internal error: operand is not a " + std::string(tag) + " value");
  if (!*decoded) return fail(library_text(decoded->error()));
  return std::move(decoded->value());
}

template <class T, class Add, class Pack>
OpResult plus_span(Decoded<T> value, std::string_view tag, const CellValue& span_value,
                   bool subtract, Add add, Pack pack) {
  // The value is decoded before the span, so when both are bad the value's error is the one
  // returned.
  auto v = operand(std::move(value), tag);
  if (!v) return fail(std::move(v.error()));
  auto span = operand(unpack_span(span_value), kSpanTag);
  if (!span) return fail(std::move(span.error()));
  // Subtraction is addition of the negated span, so both directions share `add` and its failure
  // reporting.
  auto result = add(*v, subtract ? span->negated() : *span);
  if (!result) return fail(library_text(result.error()));
  return pack(*result);
}

OpResult time_span(const CellValue& time, const CellValue& span_value, bool subtract) {
  auto t = operand(unpack_time(time), kTimeTag);
  if (!t) return fail(std::move(t.error()));
  auto span = operand(unpack_span(span_value), kSpanTag);
  if (!span) return fail(std::move(span.error()));
  auto result = add_clock_span(*t, subtract ? span->negated() : *span);
  // add_clock_span gives no value only when the span has calendar units, which is the one case
  // this message describes.
  if (!result) {
    return fail(FormulaError::value(std::string("jtime ") + (subtract ? "-" : "+") +
                                    " jspan: span has calendar units (years/months/weeks/days), "
                                    "which time has no anchor for")
                    .display());
  }
  return pack_time(*result);
}

template <class T, class Decode>
OpResult difference(const CellValue& lhs, const CellValue& rhs, std::string_view tag,
                    Decode decode) {
  // Both sides go through the same decoder, so the right operand is read as the left one's type.
  auto a = operand(decode(lhs), tag);
  if (!a) return fail(std::move(a.error()));
  auto b = operand(decode(rhs), tag);
  if (!b) return fail(std::move(b.error()));
  Result<Span, Error> span = subtract(*a, *b);
  if (!span) return fail(library_text(span.error()));
  return pack_span(*span);
}

}  // namespace

Result<Date, Error> add_span(Date date, const Span& span) {
  // Clock units count as whole days of 24 hours, truncated toward zero like the span's sign.
  Nanos point = add_calendar(Nanos(days_from_epoch(date)) * kNanosPerDay, span);
  // point is a whole number of days here, so its division is exact; the clock part is divided on
  // its own and truncates toward zero, so 1 day and -1 hour still moves one day, 25 hours moves
  // one day and -25 hours moves back one.
  Nanos days = point / kNanosPerDay + clock_nanos(span) / kNanosPerDay;
  constexpr Nanos kFar = Nanos(1) << 40;
  // This bound only guards the narrowing cast; date_from_days applies the supported-date limits.
  if (days > kFar || days < -kFar) return fail(range_error("date out of range"));
  return date_from_days(static_cast<int64_t>(days));
}

Result<DateTime, Error> add_span(const DateTime& dt, const Span& span) {
  return datetime_from_nanos(add_calendar(nanos_since_epoch(dt), span) + clock_nanos(span));
}

Result<Zoned, Error> add_span(const Zoned& z, const Span& span) {
  int64_t seconds = z.seconds;
  uint32_t nanosecond = z.nanosecond;
  // Without calendar units the instant is kept as is; with them the civil date-time is moved and
  // resolved again in the same zone.
  if (span.has_calendar_units()) {
    auto moved = datetime_from_nanos(add_calendar(nanos_since_epoch(z.civil()), span));
    if (!moved) return fail(std::move(moved.error()));
    auto resolved = make_zoned(*moved, z.zone, Disambiguation::Compatible);
    if (!resolved) return resolved;
    seconds = resolved->seconds;
    nanosecond = resolved->nanosecond;
  }
  // The clock part always acts on the instant, after the calendar move, so across a change of
  // offset 24 hours and 1 day can give different results.
  Nanos instant = Nanos(seconds) * kNanosPerSecond + nanosecond + clock_nanos(span);
  // Floor split into seconds and a nanosecond in 0..999,999,999: an instant of -1 ns gives second
  // -1 and nanosecond 999,999,999.
  Nanos s = instant / kNanosPerSecond, n = instant % kNanosPerSecond;
  if (n < 0) {
    n += kNanosPerSecond;
    --s;
  }
  constexpr Nanos kFar = Nanos(1) << 50;
  if (s > kFar || s < -kFar) return fail(range_error("instant out of range"));
  return zoned_at(static_cast<int64_t>(s), static_cast<uint32_t>(n), z.zone);
}

std::optional<Time> add_clock_span(Time time, const Span& span) {
  if (span.has_calendar_units()) return std::nullopt;
  // Reducing the clock part modulo one day keeps the sum within two days either way; a negative
  // sum is wrapped by time_from_nanos, so 01:00 minus 2 hours gives 23:00, and 23:00 plus 2 hours
  // gives 01:00.
  Nanos sum = Nanos(nanos_of_day(time)) + clock_nanos(span) % kNanosPerDay;
  return time_from_nanos(static_cast<int64_t>(sum % kNanosPerDay));
}

Span subtract(Date a, Date b) {
  // The whole difference is one Days count, with no weeks or months formed: 2024-03-01 minus
  // 2024-02-01 is 29 days.
  return *span_of(Unit::Days, days_from_epoch(a) - days_from_epoch(b));
}

Span subtract(Time a, Time b) {
  return *balance(nanos_of_day(a) - nanos_of_day(b), Unit::Hours);
}

Result<Span, Error> subtract(const DateTime& a, const DateTime& b) {
  return balance(nanos_since_epoch(a) - nanos_since_epoch(b), Unit::Days);
}

Result<Span, Error> subtract(const Zoned& a, const Zoned& b) {
  // Works on the instants alone, so the zones and civil readings play no part; the seconds
  // difference is widened to Nanos before scaling.
  Nanos diff = (Nanos(a.seconds) - b.seconds) * kNanosPerSecond + a.nanosecond - b.nanosecond;
  return balance(diff, Unit::Hours);
}

OpResult date_plus_span(const CellValue& date, const CellValue& span) {
  // The lambda wraps add_span because an overloaded function name cannot be deduced as a callable
  // argument.
  return plus_span(
      unpack_date(date), kDateTag, span, false,
      [](Date d, const Span& s) { return add_span(d, s); }, pack_date);
}
OpResult date_minus_span(const CellValue& date, const CellValue& span) {
  return plus_span(
      unpack_date(date), kDateTag, span, true, [](Date d, const Span& s) { return add_span(d, s); },
      pack_date);
}
OpResult time_plus_span(const CellValue& time, const CellValue& span) {
  return time_span(time, span, false);
}
OpResult time_minus_span(const CellValue& time, const CellValue& span) {
  return time_span(time, span, true);
}
OpResult dt_plus_span(const CellValue& datetime, const CellValue& span) {
  return plus_span(
      unpack_datetime(datetime), kDateTimeTag, span, false,
      [](const DateTime& d, const Span& s) { return add_span(d, s); }, pack_datetime);
}
OpResult dt_minus_span(const CellValue& datetime, const CellValue& span) {
  return plus_span(
      unpack_datetime(datetime), kDateTimeTag, span, true,
      [](const DateTime& d, const Span& s) { return add_span(d, s); }, pack_datetime);
}
OpResult zoned_plus_span(const CellValue& zoned, const CellValue& span) {
  return plus_span(
      unpack_zoned(zoned), kZonedTag, span, false,
      [](const Zoned& z, const Span& s) { return add_span(z, s); }, pack_zoned);
}
OpResult zoned_minus_span(const CellValue& zoned, const CellValue& span) {
  return plus_span(
      unpack_zoned(zoned), kZonedTag, span, true,
      [](const Zoned& z, const Span& s) { return add_span(z, s); }, pack_zoned);
}

OpResult span_combine(const CellValue& a, const CellValue& b, bool subtract) {
  auto x = operand(unpack_span(a), kSpanTag);
  if (!x) return fail(std::move(x.error()));
  auto y = operand(unpack_span(b), kSpanTag);
  if (!y) return fail(std::move(y.error()));
  // Date{} is the point passed to add_spans for measuring calendar units.
  auto sum = add_spans(*x, subtract ? y->negated() : *y, Date{});
  if (!sum) return fail(library_text(sum.error()));
  return pack_span(*sum);
}

OpResult span_times_number(const CellValue& span, const CellValue& other) {
  std::optional<double> x;
  // Booleans and strings are offered to as_number as well; any other value, or one as_number
  // cannot read, fails here.
  if (other.is_number() || other.is_boolean() || other.is_string()) x = other.as_number();
  if (!x) return fail(FormulaError::value("span * value: scalar must be a number").display());
  // NaN, infinities and fractions such as 2.5 are refused; -3.0 passes as the whole number -3.
  if (!std::isfinite(*x) || std::trunc(*x) != *x) {
    return fail(FormulaError::value("span * value: scalar must be a whole number (fractional "
                                    "scaling not supported in v1)")
                    .display());
  }
  // Saturates at the int64_t limits before the cast, since converting a double outside that range
  // is undefined; 2^63 itself becomes INT64_MAX.
  int64_t n = *x >= 0x1p63 ? INT64_MAX : *x <= -0x1p63 ? INT64_MIN : static_cast<int64_t>(*x);
  auto s = operand(unpack_span(span), kSpanTag);
  if (!s) return fail(std::move(s.error()));
  // A factor of 1 returns the decoded span without calling multiply_span.
  if (n == 1) return pack_span(*s);
  auto product = multiply_span(*s, n);
  if (!product) return fail(library_text(product.error()));
  return pack_span(*product);
}

OpResult temporal_minus_temporal(const CellValue& lhs, const CellValue& rhs) {
  // Dispatch is on the left operand's tag alone; any tag other than date, time or date-time falls
  // to the zoned case.
  if (has_tag(lhs, kDateTag)) {
    return difference<Date>(lhs, rhs, kDateTag, [](const CellValue& v) { return unpack_date(v); });
  }
  if (has_tag(lhs, kTimeTag)) {
    return difference<Time>(lhs, rhs, kTimeTag, [](const CellValue& v) { return unpack_time(v); });
  }
  if (has_tag(lhs, kDateTimeTag)) {
    return difference<DateTime>(lhs, rhs, kDateTimeTag,
                                [](const CellValue& v) { return unpack_datetime(v); });
  }
  return difference<Zoned>(lhs, rhs, kZonedTag, [](const CellValue& v) { return unpack_zoned(v); });
}

}  // namespace tabrix::datetime
