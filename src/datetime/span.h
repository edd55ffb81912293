// Spans: signed amounts of ten calendar and clock units that share one sign. Units are not
// normalised against each other ("PT90M" stays 90 minutes); each unit has a limit on its
// magnitude, so that no span can reach past the supported dates by much.
//
// Two text forms:
//   ISO 8601:  ["+" | "-"] "P" [n "Y"] [n "M"] [n "W"] [n "D"]
//                          ["T" [n "H"] [n "M"] [n ["." 1*9DIGIT] "S"]]
//              (designators in either case; a fraction only on seconds; at least one
//              unit; seconds and sub-second units together below 631,107,417,601 s)
//   friendly:  ["+" | "-"] item *( [","] *" " item ) [" ago"]
//              item = n *" " unit, unit = y yr yrs year years mo mos month months w wk
//              wks week weeks d day days h hr hrs hour hours m min mins minute minutes
//              s sec secs second seconds ms msec millisecond(s) us µs usec microsecond(s)
//              ns nsec nanosecond(s); each unit at most once; " ago" negates
// The formatters write ISO "P1Y2M3DT4H5M6.5S", "-P3D", "PT0S" and friendly
// "1y 2mo 3d 4h 5m 6s", "2h 30m ago", "0s".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "datetime/civil.h"
#include "datetime/datetime_error.h"

namespace tabrix::datetime {

enum class Unit : uint8_t {
  Years,
  Months,
  Weeks,
  Days,
  Hours,
  Minutes,
  Seconds,
  Milliseconds,
  Microseconds,
  Nanoseconds,
};
inline constexpr int kUnitCount = 10;

// The plural English name ("years", "milliseconds"), used in messages. Cannot fail.
std::string_view unit_name(Unit unit);
// The largest magnitude a unit can hold (19,998 years ... 9,223,372,036,854,775,807 ns).
int64_t unit_limit(Unit unit);

class Span {
 public:
  // The zero span. Cannot fail.
  Span() = default;

  // The signed count of a unit. Cannot fail.
  int64_t get(Unit unit) const;
  // -1, 0 or 1. Cannot fail.
  int sign() const { return sign_; }
  bool is_zero() const { return sign_ == 0; }
  // True when years, months, weeks or days are non-zero. Cannot fail.
  bool has_calendar_units() const;
  // The largest unit with a non-zero count; Nanoseconds for the zero span. Cannot fail.
  Unit largest_unit() const;

  // This span with `unit` set to `count`. Fails with a Range error when |count| is past the
  // unit's limit ("years count 20000 is out of range (limit 19998)"), or with an Invalid
  // error when the count's sign differs from the sign of the other non-zero units.
  Result<Span, Error> with(Unit unit, int64_t count) const;
  // The span with its sign flipped. Cannot fail.
  Span negated() const;

  bool operator==(const Span&) const = default;

 private:
  int sign_ = 0;
  std::array<int64_t, kUnitCount> magnitude_{};  // each within unit_limit
};

// The span with `unit` set to `count`, as `Span().with(unit, count)`.
Result<Span, Error> span_of(Unit unit, int64_t count);

// ISO 8601 text, e.g. "-P1Y2M" or "PT1.5S". Cannot fail.
std::string format_iso(const Span& span);
// Friendly text, e.g. "1y 2mo", "1s 500ms", "2h ago", "0s". Cannot fail.
std::string format_friendly(const Span& span);
// Parses either form. Fails with a Syntax error quoting the text and what was wrong
// ("invalid span 'P1X': unknown designator 'X'"), or a Range error for a unit past its limit.
Result<Span, Error> parse_span(std::string_view text);

// The exact signed length of a span measured from midnight of `relative`: years and months
// move the date (the day clamped to the month's end), weeks and days count 7 and 1 days of
// 24 hours, clock units are elapsed time. Cannot fail: every span within the limits
// measures from every supported date.
Nanos span_length(const Span& span, Date relative);

// -1, 0 or 1 as `a` is shorter, as long as or longer than `b`, both measured from
// 1970-01-01 ("P1M" equals "P31D"). Cannot fail.
int compare_spans(const Span& a, const Span& b);

// The exact duration `nanos` expressed in units from `largest` down: 90 minutes with
// largest Hours is 1 hour 30 minutes; weeks and days count 7 and 1 days of 24 hours. A
// duration has no calendar anchor, so `largest` Years or Months counts as Weeks. Fails with
// a Range error when the count of the largest unit is past its limit.
Result<Span, Error> balance(Nanos nanos, Unit largest);

// The sum a + b, measured from midnight of `relative` and balanced into units up to the
// largest unit of either operand (years and months are counted as whole calendar months
// from the reference, the rest as days and clock units). Fails with a Range error when a
// resulting count is past its limit.
Result<Span, Error> add_spans(const Span& a, const Span& b, Date relative);

// Every count multiplied by `factor` (negative flips the sign). Fails with a Range error
// when a product is past its unit's limit.
Result<Span, Error> multiply_span(const Span& span, int64_t factor);

}  // namespace tabrix::datetime
