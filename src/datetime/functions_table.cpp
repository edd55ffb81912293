// The function table and the adapter that makes each entry a CustomFunction.
#include <array>

#include "datetime/functions.h"
#include "datetime/functions_args.h"
#include "datetime/functions_impl.h"

namespace tabrix::datetime {
namespace {

using G = FunctionGroup;

// Unit numbers of the unit functions, in span unit order (years first).
enum : int { kYears, kMonths, kWeeks, kDays, kHours, kMinutes, kSeconds };

// One row per function, in registration order. An empty count detail is enforce_arity's.
constexpr FunctionEntry kTable[] = {
    // register_date_functions
    {"DATE", G::Date, 3, 3, "DATE: expected 3 args (year, month, day)", DateFn},
    {"TODAY", G::Date, 0, 0, "TODAY: expected no args", TodayFn, 0, true},
    {"PARSE_DATE", G::Date, 1, 2, "PARSE_DATE: expected 1 or 2 string args (value, [fmt])",
     ParseDateFn},
    // register_span_functions
    {"YEARS", G::Span, 1, 1, "YEARS: expected 1 arg", UnitFn, kYears},
    {"MONTHS", G::Span, 1, 1, "MONTHS: expected 1 arg", UnitFn, kMonths},
    {"WEEKS", G::Span, 1, 1, "WEEKS: expected 1 arg", UnitFn, kWeeks},
    {"DAYS", G::Span, 1, 1, "DAYS: expected 1 arg", UnitFn, kDays},
    {"HOURS", G::Span, 1, 1, "HOURS: expected 1 arg", UnitFn, kHours},
    {"MINUTES", G::Span, 1, 1, "MINUTES: expected 1 arg", UnitFn, kMinutes},
    {"SECONDS", G::Span, 1, 1, "SECONDS: expected 1 arg", UnitFn, kSeconds},
    {"SPAN", G::Span, 7, 7,
     "SPAN: expected 7 args (years, months, weeks, days, hours, minutes, seconds)", SpanFn},
    {"PARSE_SPAN", G::Span, 1, 1, "PARSE_SPAN: expected 1 string arg", ParseSpanFn},
    {"SPAN_TO_SECONDS", G::Span, 1, 2,
     "SPAN_TO_SECONDS: expected 1 or 2 args (span, [relative jdate])", SpanToSecondsFn},
    {"SPAN_TO_DAYS", G::Span, 1, 2, "SPAN_TO_DAYS: expected 1 or 2 args (span, [relative jdate])",
     SpanToDaysFn},
    // register_time_functions
    {"TIME", G::Time, 3, 4, "TIME: expected 3 or 4 args (hour, minute, second, [nanos])", TimeFn},
    {"PARSE_TIME", G::Time, 1, 2, "PARSE_TIME: expected 1 or 2 string args (value, [fmt])",
     ParseTimeFn},
    // register_datetime_functions
    {"DATETIME", G::DateTime, 6, 7,
     "DATETIME: expected 6 or 7 args (year, month, day, hour, minute, second, [nanos])",
     DateTimeFn},
    {"PARSE_DATETIME", G::DateTime, 1, 2,
     "PARSE_DATETIME: expected 1 or 2 string args (value, [fmt])", ParseDateTimeFn},
    // register_zoned_functions
    {"TIMEZONE", G::Zoned, 1, 1, "TIMEZONE: expected 1 string arg", TimezoneFn},
    {"ZONED", G::Zoned, 2, 3, "ZONED: expected 2 or 3 args (datetime, tz, [disambiguation])",
     ZonedFn},
    {"TO_ZONED", G::Zoned, 2, 3, "ZONED: expected 2 or 3 args (datetime, tz, [disambiguation])",
     ToZonedFn},
    {"PARSE_ZONED", G::Zoned, 1, 2, "PARSE_ZONED: expected 1 or 2 string args (value, [fmt])",
     ParseZonedFn},
    {"IN_TZ", G::Zoned, 2, 2, "IN_TZ: expected 2 args (zoned, tz)", InTzFn},
    {"TO_UTC", G::Zoned, 1, 1, "TO_UTC: expected 1 jzoned arg", ToUtcFn},
    {"NOW", G::Zoned, 0, 0, "NOW: expected no args", NowFn, 0, true},
    {"UTCNOW", G::Zoned, 0, 0, "UTCNOW: expected no args", UtcNowFn, 0, true},
    // register_accessors
    {"YEAR", G::Accessors, 1, 1, "", YearFn},
    {"MONTH", G::Accessors, 1, 1, "", MonthFn},
    {"DAY", G::Accessors, 1, 1, "", DayFn},
    {"WEEKDAY", G::Accessors, 1, 2, "WEEKDAY: expected 1 or 2 args (date, [iso=true])", WeekdayFn},
    {"DAYOFYEAR", G::Accessors, 1, 1, "", DayOfYearFn},
    {"WEEKOFYEAR", G::Accessors, 1, 1, "", WeekOfYearFn},
    {"QUARTER", G::Accessors, 1, 1, "", QuarterFn},
    {"IS_LEAP_YEAR", G::Accessors, 1, 1, "", IsLeapYearFn},
    {"HOUR", G::Accessors, 1, 1, "", HourFn},
    {"MINUTE", G::Accessors, 1, 1, "", MinuteFn},
    {"SECOND", G::Accessors, 1, 1, "", SecondFn},
    {"NANOSECOND", G::Accessors, 1, 1, "", NanosecondFn},
    {"TZ_NAME", G::Accessors, 1, 1, "", TzNameFn},
    {"TZ_OFFSET_SECONDS", G::Accessors, 1, 1, "", TzOffsetSecondsFn},
    {"IS_DST", G::Accessors, 1, 1, "", IsDstFn},
    {"TO_DATE", G::Accessors, 1, 1, "", ToDateFn},
    {"TO_TIME", G::Accessors, 1, 1, "", ToTimeFn},
    {"TO_DATETIME", G::Accessors, 1, 2, "TO_DATETIME: expected 1 or 2 args (date_like, [time])",
     ToDateTimeFn},
    {"FORMAT", G::Accessors, 2, 2, "", FormatFn},
    {"ISO", G::Accessors, 1, 1, "", IsoFn},
    {"DAYS_BETWEEN", G::Accessors, 2, 2, "DAYS_BETWEEN: expected 2 temporal args", DaysBetweenFn},
    {"HOURS_BETWEEN", G::Accessors, 2, 2, "HOURS_BETWEEN: expected 2 temporal args",
     HoursBetweenFn},
    {"MINUTES_BETWEEN", G::Accessors, 2, 2, "MINUTES_BETWEEN: expected 2 temporal args",
     MinutesBetweenFn},
    {"SECONDS_BETWEEN", G::Accessors, 2, 2, "SECONDS_BETWEEN: expected 2 temporal args",
     SecondsBetweenFn},
    {"DATEADD", G::Accessors, 2, 2, "DATEADD: expected 2 args (temporal, jspan)", DateaddFn},
    {"DATESUB", G::Accessors, 2, 2, "DATESUB: expected 2 args (temporal, jspan)", DatesubFn},
};
static_assert(std::size(kTable) == 52);

// Messages that name the function open with its name (TO_ZONED shares ZONED's texts).
constexpr bool count_details_are_prefixed() {
  for (const FunctionEntry& e : kTable) {
    std::string_view owner = e.name == "TO_ZONED" ? "ZONED" : e.name;
    if (!e.count_detail.empty() && (e.count_detail.substr(0, owner.size()) != owner ||
                                    e.count_detail.substr(owner.size(), 2) != ": "))
      return false;
  }
  return true;
}
static_assert(count_details_are_prefixed());

RegistryStatus register_group(Registry& registry, FunctionGroup group) {
  for (const FunctionEntry& entry : kTable) {
    if (entry.group != group) continue;
    auto status = registry.register_function(std::make_shared<TableFunction>(entry));
    if (!status) return status;
  }
  return std::monostate{};
}

}  // namespace

std::span<const FunctionEntry> function_table() {
  return kTable;
}

CallResult TableFunction::call(const Args& args) const {
  if (args.size() < entry_->min_args || args.size() > entry_->max_args)
    return count_failure(*entry_, args.size());
  return entry_->impl(args, *entry_);
}

RegistryStatus register_date_functions(Registry& registry) {
  return register_group(registry, G::Date);
}
RegistryStatus register_span_functions(Registry& registry) {
  return register_group(registry, G::Span);
}
RegistryStatus register_time_functions(Registry& registry) {
  return register_group(registry, G::Time);
}
RegistryStatus register_datetime_functions(Registry& registry) {
  return register_group(registry, G::DateTime);
}
RegistryStatus register_zoned_functions(Registry& registry) {
  return register_group(registry, G::Zoned);
}
RegistryStatus register_accessors(Registry& registry) {
  return register_group(registry, G::Accessors);
}

}  // namespace tabrix::datetime
