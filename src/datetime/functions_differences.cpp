// DAYS_BETWEEN, HOURS_BETWEEN, MINUTES_BETWEEN, SECONDS_BETWEEN, DATEADD and DATESUB.
#include "datetime/arithmetic.h"
#include "datetime/functions_impl.h"

namespace tabrix::datetime {
namespace {

// Seconds plus the fraction from exact nanoseconds, both parts carrying the sign.
double seconds_of(Nanos nanos) {
  // The whole seconds and the remainder are converted separately so the whole part stays exact
  // beyond the 2^53 a single double holds exactly; both truncate toward zero, so -1,500,000,000 ns
  // gives -1 + -0.5 = -1.5.
  return double(int64_t(nanos / kNanosPerSecond)) +
         double(int64_t(nanos % kNanosPerSecond)) / double(kNanosPerSecond);
}

// Argument 2 minus argument 1 in exact nanoseconds, for two values of one temporal tag.
ArgResult<Nanos> elapsed(const Args& args, std::string_view name) {
  const CellValue& a = args[0];
  const CellValue& b = args[1];
  // Numbers, strings and other non-custom arguments are rejected before any tag is compared.
  if (!a.is_custom() || !b.is_custom())
    return value_failure(cat(name,
                             ": both args must be matching temporal values (jdate, jdatetime, "
                             "jzoned, or jtime)"));
  const std::string& tag = a.as_custom().type_tag;
  // Tags are compared before anything is decoded, so a mixed pair names both tags instead of
  // giving a decode error.
  if (tag != b.as_custom().type_tag)
    return value_failure(cat(name, ": both args must be the same type (got ", tag, " and ",
                             b.as_custom().type_tag, ")"));
  // Each pair is decoded first then second; `measure` gives b - a in nanoseconds.
  auto both = [](auto unpack, const CellValue& a, const CellValue& b,
                 auto measure) -> ArgResult<Nanos> {
    // Argument 1 is decoded first, so when both are undecodable its error is the one returned.
    auto x = decoded(unpack(a));
    if (!x) return fail(std::move(x.error()));
    auto y = decoded(unpack(b));
    if (!y) return fail(std::move(y.error()));
    return measure(*x, *y);
  };
  if (tag == kDateTag)
    return both(unpack_date, a, b, [](Date x, Date y) {
      // A jdate has no time of day, so the difference is whole days: from the 1st to the 3rd of a
      // month is 2 * kNanosPerDay, and DAYS_BETWEEN gives 2.
      return Nanos(days_from_epoch(y) - days_from_epoch(x)) * kNanosPerDay;
    });
  if (tag == kDateTimeTag)
    return both(unpack_datetime, a, b, [](const DateTime& x, const DateTime& y) {
      return nanos_since_epoch(y) - nanos_since_epoch(x);
    });
  if (tag == kZonedTag)
    return both(unpack_zoned, a, b, [](const Zoned& x, const Zoned& y) {
      // Instants are compared, not wall clocks, so the zones do not matter; the nanosecond part is
      // converted before subtracting. Example: 10 s + 0.9e9 ns to 12 s + 0.1e9 ns gives 2e9 -
      // 0.8e9 = 1.2e9 ns.
      return Nanos(y.seconds - x.seconds) * kNanosPerSecond + (Nanos(y.nanosecond) - x.nanosecond);
    });
  if (tag == kTimeTag)
    return both(unpack_time, a, b,
                [](Time x, Time y) { return Nanos(nanos_of_day(y) - nanos_of_day(x)); });
  // Reached for two custom values sharing a tag other than these four, such as two jspans.
  return value_failure(cat(name, ": unsupported temporal type ", tag));
}

// The elapsed time from argument 1 to argument 2 in seconds, divided by `unit_seconds`.
CallResult between_seconds(const Args& args, const PackEntry& self, double unit_seconds) {
  auto nanos = elapsed(args, self.name);
  if (!nanos) return fail(std::move(nanos.error()));
  // Example: 36 elapsed hours with unit_seconds 86400 give DAYS_BETWEEN 1.5.
  return CellValue::number(seconds_of(*nanos) / unit_seconds);
}

// DATEADD and DATESUB: argument 1 plus or minus the jspan of argument 2.
CallResult add_or_sub(const Args& args, std::string_view name, bool subtract) {
  const CellValue& target = args[0];
  const CellValue& amount = args[1];
  if (!target.is_custom())
    return value_failure(cat(name, ": arg #1 must be a jdate/jdatetime/jzoned/jtime value"));
  if (!amount.is_custom()) return value_failure(cat(name, ": arg #2 must be a jspan value"));
  auto unpacked = unpack_span(amount);
  // unpack_span gives no value for a custom value of another tag, reported here with that tag; a
  // jspan whose data fails to decode is caught by decoded below instead.
  if (!unpacked)
    return value_failure(
        cat(name, ": arg #2 must be a jspan value (got ", amount.as_custom().type_tag, ")"));
  // The span is decoded before argument 1's tag is looked at.
  auto span = decoded(std::move(unpacked));
  if (!span) return fail(std::move(span.error()));
  // Negating once here makes DATESUB run the same paths as DATEADD, including the jtime test of
  // calendar units.
  if (subtract) *span = span->negated();
  // Decodes argument 1 with `unpack`, adds the span and packs the result.
  auto shift = [&](auto decoded_value, auto pack) -> CallResult {
    auto value = decoded(std::move(decoded_value));
    if (!value) return fail(std::move(value.error()));
    auto result = add_span(*value, *span);
    if (!result) return mapped_failure(result.error());
    return pack(*result);
  };
  // The first unpack_* that recognises the tag is used, since each gives no value for other tags.
  if (auto dt = unpack_datetime(target))
    return shift(std::move(dt), [](const DateTime& x) { return pack_datetime(x); });
  if (auto z = unpack_zoned(target))
    return shift(std::move(z), [](const Zoned& x) { return pack_zoned(x); });
  if (auto d = unpack_date(target)) return shift(std::move(d), [](Date x) { return pack_date(x); });
  // A jtime goes through add_clock_span, and every failure of it is reported with the
  // calendar-units text rather than a mapped error.
  if (auto t = unpack_time(target)) {
    auto time = decoded(std::move(t));
    if (!time) return fail(std::move(time.error()));
    auto result = add_clock_span(*time, *span);
    if (!result)
      return value_failure(cat(name, ": span has calendar units; jtime has no calendar anchor"));
    return pack_time(*result);
  }
  // Only a custom value carrying none of the four tags gets here.
  return value_failure(cat(name, ": arg #1 must be a jdate/jdatetime/jzoned/jtime value (got ",
                           target.as_custom().type_tag, ")"));
}

}  // namespace

CallResult DaysBetweenFn(const Args& args, const PackEntry& self) {
  // All four divide the same exact seconds; only the unit differs.
  return between_seconds(args, self, double(kSecondsPerDay));
}
CallResult HoursBetweenFn(const Args& args, const PackEntry& self) {
  return between_seconds(args, self, 3600.0);
}
CallResult MinutesBetweenFn(const Args& args, const PackEntry& self) {
  return between_seconds(args, self, 60.0);
}
CallResult SecondsBetweenFn(const Args& args, const PackEntry& self) {
  return between_seconds(args, self, 1.0);
}

CallResult DateaddFn(const Args& args, const PackEntry& self) {
  return add_or_sub(args, self.name, false);
}
CallResult DatesubFn(const Args& args, const PackEntry& self) {
  return add_or_sub(args, self.name, true);
}

namespace {

constexpr BuiltinParam kBetweenParams[] = {
    {"start", "A jdate, jdatetime, jzoned or jtime value.", false},
    {"end", "A value of the same type; the result is end minus start.", false}};
constexpr BuiltinParam kAddParams[] = {
    {"temporal", "A jdate, jdatetime, jzoned or jtime value.", false},
    {"span", "A jspan value.", false}};

// clang-format off
constexpr PackEntry kDifferences[] = {
    {"DAYS_BETWEEN", "Accessors", kBetweenParams, nullptr, "The elapsed days, with a fraction.", {},
     flat(DaysBetweenFn), kDatetimeFlags, "DAYS_BETWEEN: expected 2 temporal args"},
    {"HOURS_BETWEEN", "Accessors", kBetweenParams, nullptr, "The elapsed hours, with a fraction.",
     {}, flat(HoursBetweenFn), kDatetimeFlags, "HOURS_BETWEEN: expected 2 temporal args"},
    {"MINUTES_BETWEEN", "Accessors", kBetweenParams, nullptr,
     "The elapsed minutes, with a fraction.", {}, flat(MinutesBetweenFn), kDatetimeFlags,
     "MINUTES_BETWEEN: expected 2 temporal args"},
    {"SECONDS_BETWEEN", "Accessors", kBetweenParams, nullptr,
     "The elapsed seconds, with a fraction.", {}, flat(SecondsBetweenFn), kDatetimeFlags,
     "SECONDS_BETWEEN: expected 2 temporal args"},
    {"DATEADD", "Accessors", kAddParams, nullptr,
     "Adds a span; calendar units keep the wall clock.", {}, flat(DateaddFn), kDatetimeFlags,
     "DATEADD: expected 2 args (temporal, jspan)"},
    {"DATESUB", "Accessors", kAddParams, nullptr, "Subtracts a span.", {}, flat(DatesubFn),
     kDatetimeFlags, "DATESUB: expected 2 args (temporal, jspan)"},
};
// clang-format on

}  // namespace

// All six functions register in the accessors group.
GroupRows difference_rows() {
  return {.accessors = kDifferences};
}

}  // namespace tabrix::datetime
