// The field accessors (YEAR ... NANOSECOND), the zone accessors (TZ_NAME, TZ_OFFSET_SECONDS,
// IS_DST) and the conversions TO_DATE, TO_TIME and TO_DATETIME.
#include <cmath>

#include "datetime/functions_args.h"
#include "datetime/functions_impl.h"

namespace tabrix::datetime {
namespace {

// An accessor of a DateLike's date or a TimeLike's time that gives one value.
template <class Reader, class Get>
CallResult access(const Args& args, const FunctionEntry& self, Reader read, Get get) {
  auto arg = read(args, self.name);
  if (!arg) return fail(std::move(arg.error()));
  return get(*arg);
}

CellValue number(int64_t n) {
  return CellValue::number(double(n));
}

template <class Get>
CallResult date_field(const Args& args, const FunctionEntry& self, Get get) {
  return access(args, self, arg_date_like, get);
}

template <class Get>
CallResult time_field(const Args& args, const FunctionEntry& self, Get get) {
  return access(args, self, arg_time_like, get);
}

template <class Get>
CallResult zone_field(const Args& args, const FunctionEntry& self, Get get) {
  return access(args, self, arg_zoned_only, get);
}

}  // namespace

CallResult YearFn(const Args& args, const FunctionEntry& self) {
  return date_field(args, self, [](const DateLike& d) { return number(d.date.year); });
}

CallResult MonthFn(const Args& args, const FunctionEntry& self) {
  return date_field(args, self, [](const DateLike& d) { return number(d.date.month); });
}

CallResult DayFn(const Args& args, const FunctionEntry& self) {
  return date_field(args, self, [](const DateLike& d) { return number(d.date.day); });
}

CallResult WeekdayFn(const Args& args, const FunctionEntry& self) {
  auto date = arg_date_like(args, self.name);
  if (!date) return fail(std::move(date.error()));
  // Absent, empty, TRUE or a non-zero number (NaN too) select Monday 1 .. Sunday 7; FALSE
  // or 0 select Sunday 1 .. Saturday 7.
  bool iso = true;
  if (const CellValue* flag = arg_at(args, 2)) {
    if (flag->is_boolean())
      iso = flag->as_bool();
    else if (flag->is_number())
      iso = flag->as_double() != 0;
    else if (!flag->is_empty())
      return value_failure(cat(self.name, ": iso arg must be a boolean"));
  }
  int weekday = date->weekday();
  return number(iso ? weekday : weekday % 7 + 1);
}

CallResult DayOfYearFn(const Args& args, const FunctionEntry& self) {
  return date_field(args, self, [](const DateLike& d) { return number(day_of_year(d.date)); });
}

CallResult WeekOfYearFn(const Args& args, const FunctionEntry& self) {
  return date_field(args, self, [](const DateLike& d) { return number(iso_week(d.date).week); });
}

CallResult QuarterFn(const Args& args, const FunctionEntry& self) {
  return date_field(args, self,
                    [](const DateLike& d) { return number((d.date.month - 1) / 3 + 1); });
}

CallResult IsLeapYearFn(const Args& args, const FunctionEntry& self) {
  return date_field(
      args, self, [](const DateLike& d) { return CellValue::boolean(is_leap_year(d.date.year)); });
}

CallResult HourFn(const Args& args, const FunctionEntry& self) {
  return time_field(args, self, [](const TimeLike& t) { return number(t.time.hour); });
}

CallResult MinuteFn(const Args& args, const FunctionEntry& self) {
  return time_field(args, self, [](const TimeLike& t) { return number(t.time.minute); });
}

CallResult SecondFn(const Args& args, const FunctionEntry& self) {
  return time_field(args, self, [](const TimeLike& t) { return number(t.time.second); });
}

CallResult NanosecondFn(const Args& args, const FunctionEntry& self) {
  return time_field(args, self, [](const TimeLike& t) { return number(t.time.nanosecond); });
}

CallResult TzNameFn(const Args& args, const FunctionEntry& self) {
  return zone_field(args, self, [](const Zoned& z) {
    // Database zones and UTC have a name; fixed offsets and the unknown zone show the offset.
    const std::string& name = z.zone.name();
    return CellValue::string(name.empty() ? offset_text_compact(z.offset().seconds) : name);
  });
}

CallResult TzOffsetSecondsFn(const Args& args, const FunctionEntry& self) {
  return zone_field(args, self, [](const Zoned& z) { return number(z.offset().seconds); });
}

CallResult IsDstFn(const Args& args, const FunctionEntry& self) {
  return zone_field(args, self, [](const Zoned& z) {
    return CellValue::boolean(z.zone.kind() == TimeZone::Kind::Database && z.offset().is_dst);
  });
}

CallResult ToDateFn(const Args& args, const FunctionEntry& self) {
  return date_field(args, self, [](const DateLike& d) { return pack_date(d.date); });
}

CallResult ToTimeFn(const Args& args, const FunctionEntry& self) {
  return time_field(args, self, [](const TimeLike& t) { return pack_time(t.time); });
}

CallResult ToDateTimeFn(const Args& args, const FunctionEntry& self) {
  auto date = arg_date_like(args, self.name);
  if (!date) return fail(std::move(date.error()));
  // Only the date is kept; the time is argument 2, or midnight.
  Time time;
  if (const CellValue* arg = arg_at(args, 2); arg && !arg->is_empty()) {
    auto t = unpack_time(*arg);
    if (!t)
      return value_failure(cat(self.name, ": arg #2 must be a ", kTimeTag, " value or omitted"));
    if (!*t) return mapped_failure(t->error());
    time = **t;
  }
  return pack_datetime(DateTime{date->date, time});
}

}  // namespace tabrix::datetime
