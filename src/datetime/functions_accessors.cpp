// The field accessors (YEAR ... NANOSECOND), the zone accessors (TZ_NAME, TZ_OFFSET_SECONDS,
// IS_DST) and the conversions TO_DATE, TO_TIME and TO_DATETIME.
#include <cmath>

#include "datetime/functions_impl.h"

namespace tabrix::datetime {
namespace {

// An accessor of a DateLike's date or a TimeLike's time that gives one value.
template <class Reader, class Get>
CallResult access(const Args& args, const PackEntry& self, Reader read, Get get) {
  // `read` is one of the typed readers (`arg_date_like`, `arg_time_like`, `arg_zoned_only`), and
  // its failure is passed on unchanged. `get` builds a CellValue, which becomes the successful
  // CallResult.
  auto arg = read(args, self.name);
  if (!arg) return fail(std::move(arg.error()));
  return get(*arg);
}

// Every numeric result is a double cell. The values passed here (years, fields, nanoseconds below
// 1e9, offsets in seconds) are far below 2^53, so they convert exactly.
CellValue number(int64_t n) {
  return CellValue::number(double(n));
}

// Accepts jdate, jdatetime and jzoned. For a jzoned value the fields are those of its local civil
// date in its own zone, not of UTC.
template <class Get>
CallResult date_field(const Args& args, const PackEntry& self, Get get) {
  return access(args, self, arg_date_like, get);
}

// For a jdatetime or jzoned value only the time of day is read; a jzoned value gives its local
// wall-clock time.
template <class Get>
CallResult time_field(const Args& args, const PackEntry& self, Get get) {
  return access(args, self, arg_time_like, get);
}

// Accepts only jzoned values, since the zone accessors need an offset; an absent argument fails
// with "missing arg #1".
template <class Get>
CallResult zone_field(const Args& args, const PackEntry& self, Get get) {
  return access(args, self, arg_zoned_only, get);
}

}  // namespace

CallResult YearFn(const Args& args, const PackEntry& self) {
  return date_field(args, self, [](const DateLike& d) { return number(d.date.year); });
}

CallResult MonthFn(const Args& args, const PackEntry& self) {
  return date_field(args, self, [](const DateLike& d) { return number(d.date.month); });
}

CallResult DayFn(const Args& args, const PackEntry& self) {
  return date_field(args, self, [](const DateLike& d) { return number(d.date.day); });
}

CallResult WeekdayFn(const Args& args, const PackEntry& self) {
  // Reads the date directly rather than through `date_field`, because the optional second argument
  // must be checked as well.
  auto date = arg_date_like(args, self.name);
  if (!date) return fail(std::move(date.error()));
  // Absent, empty, TRUE or a non-zero number (NaN too) select Monday 1 .. Sunday 7; FALSE
  // or 0 select Sunday 1 .. Saturday 7.
  bool iso = true;
  // Argument positions count from 1, so this is the optional `iso` flag; null means it was not
  // given.
  if (const CellValue* flag = arg_at(args, 2)) {
    if (flag->is_boolean())
      iso = flag->as_bool();
    else if (flag->is_number())
      iso = flag->as_double() != 0;
    else if (!flag->is_empty())
      return value_failure(cat(self.name, ": iso arg must be a boolean"));
  }
  // Turns Monday 1..Sunday 7 into Sunday-first numbering: Sunday gives 7 % 7 + 1 = 1, Monday 1 % 7
  // + 1 = 2, and Saturday 6 % 7 + 1 = 7.
  int weekday = date->weekday();
  return number(iso ? weekday : weekday % 7 + 1);
}

CallResult DayOfYearFn(const Args& args, const PackEntry& self) {
  return date_field(args, self, [](const DateLike& d) { return number(day_of_year(d.date)); });
}

CallResult WeekOfYearFn(const Args& args, const PackEntry& self) {
  // Only the week number is returned. The ISO week year, which can differ from the date's year
  // around January 1, is dropped, so 2021-01-01 gives 53 (week 53 of 2020).
  return date_field(args, self, [](const DateLike& d) { return number(iso_week(d.date).week); });
}

CallResult QuarterFn(const Args& args, const PackEntry& self) {
  // Integer division groups the months in threes: months 1 to 3 give 0 / 3 + 1 = 1, April gives 3
  // / 3 + 1 = 2, and December gives 11 / 3 + 1 = 4.
  return date_field(args, self,
                    [](const DateLike& d) { return number((d.date.month - 1) / 3 + 1); });
}

CallResult IsLeapYearFn(const Args& args, const PackEntry& self) {
  return date_field(
      args, self, [](const DateLike& d) { return CellValue::boolean(is_leap_year(d.date.year)); });
}

CallResult HourFn(const Args& args, const PackEntry& self) {
  return time_field(args, self, [](const TimeLike& t) { return number(t.time.hour); });
}

CallResult MinuteFn(const Args& args, const PackEntry& self) {
  return time_field(args, self, [](const TimeLike& t) { return number(t.time.minute); });
}

CallResult SecondFn(const Args& args, const PackEntry& self) {
  return time_field(args, self, [](const TimeLike& t) { return number(t.time.second); });
}

CallResult NanosecondFn(const Args& args, const PackEntry& self) {
  return time_field(args, self, [](const TimeLike& t) { return number(t.time.nanosecond); });
}

CallResult TzNameFn(const Args& args, const PackEntry& self) {
  return zone_field(args, self, [](const Zoned& z) {
    // Database zones and UTC have a name; fixed offsets and the unknown zone show the offset.
    const std::string& name = z.zone.name();
    return CellValue::string(name.empty() ? offset_text_compact(z.offset().seconds) : name);
  });
}

// The offset in effect at the value's own instant. For a database zone it can differ between two
// values in the same zone, such as in summer and in winter.
CallResult TzOffsetSecondsFn(const Args& args, const PackEntry& self) {
  return zone_field(args, self, [](const Zoned& z) { return number(z.offset().seconds); });
}

CallResult IsDstFn(const Args& args, const PackEntry& self) {
  return zone_field(args, self, [](const Zoned& z) {
    // Fixed-offset, UTC and other non-database zones always give FALSE, whatever `is_dst` the
    // offset carries.
    return CellValue::boolean(z.zone.kind() == TimeZone::Kind::Database && z.offset().is_dst);
  });
}

// Keeps only the date: the time and, for a jzoned value, the zone are dropped, and a jzoned value
// yields its local date.
CallResult ToDateFn(const Args& args, const PackEntry& self) {
  return date_field(args, self, [](const DateLike& d) { return pack_date(d.date); });
}

CallResult ToTimeFn(const Args& args, const PackEntry& self) {
  return time_field(args, self, [](const TimeLike& t) { return pack_time(t.time); });
}

CallResult ToDateTimeFn(const Args& args, const PackEntry& self) {
  auto date = arg_date_like(args, self.name);
  if (!date) return fail(std::move(date.error()));
  // Only the date is kept; the time is argument 2, or midnight.
  Time time;
  // An empty cell counts as omitted, so the time stays at midnight.
  if (const CellValue* arg = arg_at(args, 2); arg && !arg->is_empty()) {
    // Only a jtime is accepted here. A jdatetime or jzoned value has another tag, decodes to no
    // value and gets the type message, while a jtime with unparsable text gets the library error
    // through `mapped_failure`.
    auto t = unpack_time(*arg);
    if (!t)
      return value_failure(cat(self.name, ": arg #2 must be a ", kTimeTag, " value or omitted"));
    if (!*t) return mapped_failure(t->error());
    time = **t;
  }
  // Any time carried by argument 1 (a jdatetime's or jzoned's) is discarded in favour of argument
  // 2 or midnight, and no zone is kept.
  return pack_datetime(DateTime{date->date, time});
}

namespace {

// The third member is true only for the parameters whose descriptions give a default, so it marks
// the ones that may be omitted.
constexpr BuiltinParam kDateLike[] = {{"date", "A jdate, jdatetime or jzoned value.", false}};
constexpr BuiltinParam kTimeLike[] = {{"time", "A jtime, jdatetime or jzoned value.", false}};
constexpr BuiltinParam kZonedValue[] = {{"zoned", "A jzoned value.", false}};
constexpr BuiltinParam kWeekdayParams[] = {
    {"date", "A jdate, jdatetime or jzoned value.", false},
    {"iso", "TRUE (default) counts from Monday, FALSE from Sunday.", true}};
constexpr BuiltinParam kToDateTimeParams[] = {
    {"date_like", "A jdate, jdatetime or jzoned value: its date is kept.", false},
    {"time", "A jtime (default midnight).", true}};

// clang-format off
constexpr PackEntry kAccessors[] = {
    {"YEAR", "Accessors", kDateLike, nullptr, "The year of a date.", {}, flat(YearFn),
     kDatetimeFlags, "YEAR: expected 1 arg(s), got {}"},
    {"MONTH", "Accessors", kDateLike, nullptr, "The month, 1 to 12.", {}, flat(MonthFn),
     kDatetimeFlags, "MONTH: expected 1 arg(s), got {}"},
    {"DAY", "Accessors", kDateLike, nullptr, "The day of the month, 1 to 31.", {}, flat(DayFn),
     kDatetimeFlags, "DAY: expected 1 arg(s), got {}"},
    {"WEEKDAY", "Accessors", kWeekdayParams, nullptr,
     "The day of the week: Monday 1 to Sunday 7, or Sunday 1 to Saturday 7.", {}, flat(WeekdayFn),
     kDatetimeFlags, "WEEKDAY: expected 1 or 2 args (date, [iso=true])"},
    {"DAYOFYEAR", "Accessors", kDateLike, nullptr, "The day of the year, 1 to 366.", {},
     flat(DayOfYearFn), kDatetimeFlags, "DAYOFYEAR: expected 1 arg(s), got {}"},
    {"WEEKOFYEAR", "Accessors", kDateLike, nullptr, "The ISO 8601 week number, 1 to 53.", {},
     flat(WeekOfYearFn), kDatetimeFlags, "WEEKOFYEAR: expected 1 arg(s), got {}"},
    {"QUARTER", "Accessors", kDateLike, nullptr, "The quarter, 1 to 4.", {}, flat(QuarterFn),
     kDatetimeFlags, "QUARTER: expected 1 arg(s), got {}"},
    {"IS_LEAP_YEAR", "Accessors", kDateLike, nullptr, "TRUE when the date's year is a leap year.",
     {}, flat(IsLeapYearFn), kDatetimeFlags, "IS_LEAP_YEAR: expected 1 arg(s), got {}"},
    {"HOUR", "Accessors", kTimeLike, nullptr, "The hour, 0 to 23.", {}, flat(HourFn),
     kDatetimeFlags, "HOUR: expected 1 arg(s), got {}"},
    {"MINUTE", "Accessors", kTimeLike, nullptr, "The minute, 0 to 59.", {}, flat(MinuteFn),
     kDatetimeFlags, "MINUTE: expected 1 arg(s), got {}"},
    {"SECOND", "Accessors", kTimeLike, nullptr, "The whole second, 0 to 59.", {}, flat(SecondFn),
     kDatetimeFlags, "SECOND: expected 1 arg(s), got {}"},
    {"NANOSECOND", "Accessors", kTimeLike, nullptr, "The fraction of the second in nanoseconds.",
     {}, flat(NanosecondFn), kDatetimeFlags, "NANOSECOND: expected 1 arg(s), got {}"},
    {"TZ_NAME", "Accessors", kZonedValue, nullptr,
     "The zone's name, or its offset for a fixed-offset zone.", {}, flat(TzNameFn), kDatetimeFlags,
     "TZ_NAME: expected 1 arg(s), got {}"},
    {"TZ_OFFSET_SECONDS", "Accessors", kZonedValue, nullptr,
     "The UTC offset in seconds, positive east of UTC.", {}, flat(TzOffsetSecondsFn),
     kDatetimeFlags, "TZ_OFFSET_SECONDS: expected 1 arg(s), got {}"},
    {"IS_DST", "Accessors", kZonedValue, nullptr, "TRUE when daylight-saving time is in effect.",
     {}, flat(IsDstFn), kDatetimeFlags, "IS_DST: expected 1 arg(s), got {}"},
    {"TO_DATE", "Accessors", kDateLike, nullptr, "The jdate of a date-like value.", {},
     flat(ToDateFn), kDatetimeFlags, "TO_DATE: expected 1 arg(s), got {}"},
    {"TO_TIME", "Accessors", kTimeLike, nullptr, "The jtime of a time-like value.", {},
     flat(ToTimeFn), kDatetimeFlags, "TO_TIME: expected 1 arg(s), got {}"},
    {"TO_DATETIME", "Accessors", kToDateTimeParams, nullptr,
     "A jdatetime from a date and an optional time.", {}, flat(ToDateTimeFn), kDatetimeFlags,
     "TO_DATETIME: expected 1 or 2 args (date_like, [time])"},
};
// clang-format on

}  // namespace

// Only the accessors group is filled. The other groups' rows come from the files that implement
// them, and the group registers all of them in a fixed file order.
GroupRows accessor_rows() {
  return {.accessors = kAccessors};
}

}  // namespace tabrix::datetime
