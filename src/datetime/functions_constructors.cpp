// NOW, TODAY, UTCNOW, DATE, TIME, DATETIME, SPAN and the unit functions YEARS ... SECONDS.
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "datetime/functions_impl.h"

namespace tabrix::datetime {
namespace {

// The clock installed by set_clock, held as an atomic function pointer so it can be swapped while
// functions read it; null means system_clock_now is used.
std::atomic<Clock> g_clock{nullptr};

ClockReading read_clock() {
  // The load is relaxed because only the pointer itself is read, and nothing else is ordered with
  // it.
  Clock clock = g_clock.load(std::memory_order_relaxed);
  return clock ? clock() : system_clock_now();
}

// The clock's instant in `zone`. A clock outside the supported dates is a failure, not a
// crash.
ArgResult<Zoned> now_in(const TimeZone& zone, std::string_view name) {
  ClockReading now = read_clock();
  // A reading whose nanos lie outside 0..kNanosPerSecond-1 becomes a Range failure before zoned_at
  // is called, so the uint32_t conversion only sees in-range values, whatever pair an installed
  // clock returns.
  auto zoned = now.nanos >= 0 && now.nanos < kNanosPerSecond
                   ? zoned_at(now.seconds, uint32_t(now.nanos), zone)
                   : Result<Zoned, Error>(fail(range_error("")));
  // That check's failure and any zoned_at failure are both reported with this one text, and the
  // library error itself is dropped.
  if (!zoned) return value_failure(cat(name, ": the system clock is outside the supported range"));
  return std::move(*zoned);
}

// The span units the constructors set, in argument order.
constexpr Unit kSpanArgUnits[] = {Unit::Years, Unit::Months,  Unit::Weeks,  Unit::Days,
                                  Unit::Hours, Unit::Minutes, Unit::Seconds};

// A whole-number count for a span unit; a count past the unit's limit is the span's own
// Range error, naming the unit and its limit.
bool is_whole(double x) {
  // NaN and the infinities fail isfinite; 2.5 fails because trunc gives 2.0; -3.0 passes.
  return std::isfinite(x) && x == std::trunc(x);
}

int64_t saturate(double x) {
  // Converting a double outside int64_t's range is undefined behaviour, so the ends are clamped
  // first; the literal rounds to 2^63, so every value that cannot convert is caught. Example: 1e30
  // becomes INT64_MAX and then meets the span's own limit test.
  if (x >= 9223372036854775807.0) return INT64_MAX;
  if (x <= -9223372036854775808.0) return INT64_MIN;
  return int64_t(x);
}

}  // namespace

ClockReading system_clock_now() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  // Integer division truncates toward zero, so an instant before the epoch gives a negative
  // remainder, which the next line moves into 0..kNanosPerSecond-1. Example: ns = -1,500,000,000
  // gives -1 and -500,000,000, adjusted to seconds -2 and nanos 500,000,000.
  int64_t seconds = ns / kNanosPerSecond;
  int64_t nanos = ns % kNanosPerSecond;
  if (nanos < 0) nanos += kNanosPerSecond, --seconds;
  return {seconds, int32_t(nanos)};
}

Clock set_clock(Clock clock) {
  // Returns the clock it replaces so a caller can put it back; passing nullptr goes back to
  // system_clock_now.
  return g_clock.exchange(clock);
}

CallResult NowFn(const Args&, const PackEntry& self) {
  // NOW and UTCNOW differ only in the zone; TODAY keeps just the civil date of the same local
  // reading.
  auto now = now_in(local_zone(), self.name);
  if (!now) return fail(std::move(now.error()));
  return pack_zoned(*now);
}

CallResult TodayFn(const Args&, const PackEntry& self) {
  auto now = now_in(local_zone(), self.name);
  if (!now) return fail(std::move(now.error()));
  return pack_date(now->civil().date);
}

CallResult UtcNowFn(const Args&, const PackEntry& self) {
  auto now = now_in(TimeZone::utc(), self.name);
  if (!now) return fail(std::move(now.error()));
  return pack_zoned(*now);
}

CallResult DateFn(const Args& args, const PackEntry& self) {
  // All three are read as numbers before any is range-tested.
  double numbers[3];
  // Example: DATE(2024, 13, "x") fails with arg #3's number error, not the month range, because
  // every argument is read as a number before any range test.
  for (size_t i = 0; i < 3; ++i) {
    auto n = arg_number(args, i + 1, self.name);
    if (!n) return fail(std::move(n.error()));
    numbers[i] = *n;
  }
  int64_t fields[3];
  constexpr Field kDateFields[] = {Field::Year, Field::Month, Field::Day};
  // The fields are then range-tested in the order year, month, day, each only against its own
  // integer type.
  for (size_t i = 0; i < 3; ++i) {
    auto n = ranged_int(numbers[i], self.name, kDateFields[i]);
    if (!n) return fail(std::move(n.error()));
    fields[i] = *n;
  }
  // Values that each fit their type may still not form a date together; make_date decides that,
  // and its failure is returned as the mapped library error.
  auto date = make_date(fields[0], fields[1], fields[2]);
  if (!date) return mapped_failure(date.error());
  return pack_date(*date);
}

namespace {

// Reads the clock fields (hour, minute, second, [nanos]) from argument `first` on, each
// tested completely before the next; absent nanos are 0.
using ClockFields = std::array<int64_t, 4>;
ArgResult<ClockFields> clock_fields(const Args& args, size_t first, std::string_view name) {
  constexpr Field kClock[] = {Field::Hour, Field::Minute, Field::Second, Field::Nanos};
  ClockFields fields = {0, 0, 0, 0};
  // The loop stops at the first position past the argument count, so with three clock arguments
  // nanos keeps its 0. Example: DATETIME with six args calls this with first = 4; at i = 3,
  // position 7 exceeds 6 and the loop ends.
  for (size_t i = 0; i < 4 && first + i <= args.size(); ++i) {
    // Unlike DateFn, each argument is read as a number and range-tested before the next one is
    // read.
    auto n = arg_field(args, first + i, name, kClock[i]);
    if (!n) return fail(std::move(n.error()));
    fields[i] = *n;
  }
  return fields;
}

ArgResult<Time> to_time(const ClockFields& f) {
  // make_time judges the four fields together, and its failure comes back as the mapped library
  // error.
  auto time = make_time(f[0], f[1], f[2], f[3]);
  if (!time) return mapped_failure(time.error());
  return *time;
}

}  // namespace

CallResult TimeFn(const Args& args, const PackEntry& self) {
  auto fields = clock_fields(args, 1, self.name);
  if (!fields) return fail(std::move(fields.error()));
  auto time = to_time(*fields);
  if (!time) return fail(std::move(time.error()));
  return pack_time(*time);
}

CallResult DateTimeFn(const Args& args, const PackEntry& self) {
  constexpr Field kDateFields[] = {Field::Year, Field::Month, Field::Day};
  int64_t date_fields[3];
  // The date fields are tested one by one, then the clock fields, and only then does make_date
  // run, so a bad clock argument is reported before a date whose fields do not fit together.
  for (size_t i = 0; i < 3; ++i) {
    auto n = arg_field(args, i + 1, self.name, kDateFields[i]);
    if (!n) return fail(std::move(n.error()));
    date_fields[i] = *n;
  }
  auto fields = clock_fields(args, 4, self.name);
  if (!fields) return fail(std::move(fields.error()));
  auto date = make_date(date_fields[0], date_fields[1], date_fields[2]);
  if (!date) return mapped_failure(date.error());
  auto time = to_time(*fields);
  if (!time) return fail(std::move(time.error()));
  return pack_datetime(DateTime{*date, *time});
}

CallResult SpanFn(const Args& args, const PackEntry& self) {
  Span span;
  // Each argument is read, tested as whole and applied before the next is read, so the first bad
  // argument in unit order decides the error, and its text names that unit.
  for (size_t i = 0; i < std::size(kSpanArgUnits); ++i) {
    auto n = arg_number(args, i + 1, self.name);
    if (!n) return fail(std::move(n.error()));
    if (!is_whole(*n))
      return value_failure(
          cat(self.name, ": ", unit_name(kSpanArgUnits[i]), " must be a whole number"));
    // The span is updated only from a successful result, so a failure leaves the units set so far
    // untouched until the return.
    auto next = span.with(kSpanArgUnits[i], saturate(*n));
    if (!next) return mapped_failure(next.error());
    span = *next;
  }
  return pack_span(span);
}

// YEARS ... SECONDS: a span of `kSpanArgUnits[I]` alone.
template <size_t I>
CallResult UnitFn(const Args& args, const PackEntry& self) {
  auto n = arg_number(args, 1, self.name);
  if (!n) return fail(std::move(n.error()));
  // The message carries no position because these functions take a single argument.
  if (!is_whole(*n)) return value_failure(cat(self.name, ": arg must be a whole number"));
  auto span = span_of(kSpanArgUnits[I], saturate(*n));
  if (!span) return mapped_failure(span.error());
  return pack_span(*span);
}

namespace {

// Indices into kSpanArgUnits.
enum : size_t { kYears, kMonths, kWeeks, kDays, kHours, kMinutes, kSeconds };

// The third field is true only for an argument that may be left out, here nanos, which
// clock_fields sets to 0 when absent.
constexpr BuiltinParam kDateParams[] = {{"year", "The year, -9999 to 9999.", false},
                                        {"month", "The month, 1 to 12.", false},
                                        {"day", "The day of the month.", false}};
constexpr BuiltinParam kTimeParams[] = {
    {"hour", "The hour, 0 to 23.", false},
    {"minute", "The minute, 0 to 59.", false},
    {"second", "The second, 0 to 59.", false},
    {"nanos", "Nanoseconds, 0 to 999999999 (default 0).", true}};
constexpr BuiltinParam kDateTimeParams[] = {
    {"year", "The year, -9999 to 9999.", false},
    {"month", "The month, 1 to 12.", false},
    {"day", "The day of the month.", false},
    {"hour", "The hour, 0 to 23.", false},
    {"minute", "The minute, 0 to 59.", false},
    {"second", "The second, 0 to 59.", false},
    {"nanos", "Nanoseconds, 0 to 999999999 (default 0).", true}};
constexpr BuiltinParam kSpanParams[] = {
    {"years", "Whole years.", false},    {"months", "Whole months.", false},
    {"weeks", "Whole weeks.", false},    {"days", "Whole days.", false},
    {"hours", "Whole hours.", false},    {"minutes", "Whole minutes.", false},
    {"seconds", "Whole seconds.", false}};
// Shared by all seven unit functions.
constexpr BuiltinParam kCount[] = {{"count", "A whole number, negative for the past.", false}};

// clang-format off
constexpr PackEntry kDate[] = {
    {"DATE", "Date", kDateParams, nullptr, "A jdate from year, month and day.", {}, flat(DateFn),
     kDatetimeFlags, "DATE: expected 3 args (year, month, day)"},
    {"TODAY", "Date", {}, nullptr, "The current date in the local time zone. Volatile.", {},
     flat(TodayFn), kClockFlags, "TODAY: expected no args"},
};
// Each UnitFn instantiation indexes kSpanArgUnits through the unnamed enum above, so that enum
// must stay in the array's order; the last text of every row is its wrong-count message.
constexpr PackEntry kSpan[] = {
    {"YEARS", "Span", kCount, nullptr, "A jspan of whole years.", {}, flat(UnitFn<kYears>),
     kDatetimeFlags, "YEARS: expected 1 arg"},
    {"MONTHS", "Span", kCount, nullptr, "A jspan of whole months.", {}, flat(UnitFn<kMonths>),
     kDatetimeFlags, "MONTHS: expected 1 arg"},
    {"WEEKS", "Span", kCount, nullptr, "A jspan of whole weeks.", {}, flat(UnitFn<kWeeks>),
     kDatetimeFlags, "WEEKS: expected 1 arg"},
    {"DAYS", "Span", kCount, nullptr, "A jspan of whole days.", {}, flat(UnitFn<kDays>),
     kDatetimeFlags, "DAYS: expected 1 arg"},
    {"HOURS", "Span", kCount, nullptr, "A jspan of whole hours.", {}, flat(UnitFn<kHours>),
     kDatetimeFlags, "HOURS: expected 1 arg"},
    {"MINUTES", "Span", kCount, nullptr, "A jspan of whole minutes.", {}, flat(UnitFn<kMinutes>),
     kDatetimeFlags, "MINUTES: expected 1 arg"},
    {"SECONDS", "Span", kCount, nullptr, "A jspan of whole seconds.", {}, flat(UnitFn<kSeconds>),
     kDatetimeFlags, "SECONDS: expected 1 arg"},
    {"SPAN", "Span", kSpanParams, nullptr, "A jspan from seven unit counts.", {}, flat(SpanFn),
     kDatetimeFlags, "SPAN: expected 7 args (years, months, weeks, days, hours, minutes, seconds)"},
};
constexpr PackEntry kTime[] = {
    {"TIME", "Time", kTimeParams, nullptr, "A jtime from hour, minute, second and nanoseconds.", {},
     flat(TimeFn), kDatetimeFlags, "TIME: expected 3 or 4 args (hour, minute, second, [nanos])"},
};
constexpr PackEntry kDateTime[] = {
    {"DATETIME", "Date-time", kDateTimeParams, nullptr, "A jdatetime from its fields.", {},
     flat(DateTimeFn), kDatetimeFlags,
     "DATETIME: expected 6 or 7 args (year, month, day, hour, minute, second, [nanos])"},
};
// These two and TODAY use kClockFlags, which adds kVolatile to the flags every other constructor
// uses.
constexpr PackEntry kZoned[] = {
    {"NOW", "Zoned", {}, nullptr, "The current instant in the local time zone. Volatile.", {},
     flat(NowFn), kClockFlags, "NOW: expected no args"},
    {"UTCNOW", "Zoned", {}, nullptr, "The current instant in UTC. Volatile.", {}, flat(UtcNowFn),
     kClockFlags, "UTCNOW: expected no args"},
};
// clang-format on

}  // namespace

// TODAY sits in the date group beside DATE and NOW and UTCNOW in the zoned group, so each
// registers with the type it returns; kSpan lists the unit functions before SPAN.
GroupRows constructor_rows() {
  return {.date = kDate, .span = kSpan, .time = kTime, .datetime = kDateTime, .zoned = kZoned};
}

}  // namespace tabrix::datetime
