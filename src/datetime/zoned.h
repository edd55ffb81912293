// Zoned date-times: an instant (Unix seconds and nanoseconds) together with a time zone, and
// their RFC 9557 text. The civil date-time of an instant in its zone must lie in the
// supported dates (-9999-01-01 .. 9999-12-31).
//
// Text form (what `format_zoned` writes and `parse_zoned` accepts):
//   zoned      = datetime offset "[" ["!"] annotation "]"
//              | datetime "Z" "[" "Etc/Unknown" "]"            ; the unknown zone
//   offset     = "Z" | ("+" | "-") HH [":"] MM [ [":"] SS ]
//   annotation = IANA name | "UTC" | ("+" | "-") HH ":" MM [":" SS]
// A named zone decides the instant: the offset picks between the two readings of a civil
// time in a fold and must be the one the zone has at that instant (compared to the minute
// unless seconds are written); a civil time in a gap is refused; without an offset the civil
// time is resolved compatibly. "Z" with a zone names the instant in UTC. An offset
// annotation makes a fixed-offset zone, and the written offset must agree with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "datetime/civil.h"
#include "datetime/datetime_error.h"
#include "datetime/zone.h"

namespace tabrix::datetime {

struct Zoned {
  int64_t seconds = 0;      // Unix seconds
  uint32_t nanosecond = 0;  // 0..999,999,999
  TimeZone zone;

  // The offset in force at this instant. Cannot fail.
  ZoneOffset offset() const { return zone.offset_at(seconds); }
  // The civil date-time on the zone's wall clock. Cannot fail for values made by this
  // layer (their civil time is in range by construction).
  DateTime civil() const;
};

// The instant of a civil date-time read under `offset_seconds`. Cannot fail.
int64_t instant_of(const DateTime& dt, int32_t offset_seconds);

// How a civil time in a gap or fold picks its instant.
enum class Disambiguation : uint8_t {
  Compatible,  // gap: the later candidate (the clock moves forward); fold: the earlier
  Earlier,
  Later,
  Reject,  // fails with an Ambiguous error describing the gap or fold
};

// The zoned value of a civil date-time in `zone`. Fails with an Ambiguous error under
// Reject ("2024-03-10T02:30:00 falls in a gap of America/New_York between offsets -05:00
// and -04:00"), or a Range error when the resulting instant's civil time in the zone leaves
// the supported dates.
Result<Zoned, Error> make_zoned(const DateTime& dt, const TimeZone& zone, Disambiguation how);

// The instant `seconds`/`nanosecond` in `zone`. Fails with a Range error when its civil time
// in the zone lies outside the supported dates.
Result<Zoned, Error> zoned_at(int64_t seconds, uint32_t nanosecond, const TimeZone& zone);

// Canonical RFC 9557 text: "2026-04-02T09:30:00+02:00[Europe/Paris]",
// "2026-04-02T12:00:00+05:30[+05:30]", "…Z[Etc/Unknown]". Cannot fail.
std::string format_zoned(const Zoned& z);

// Parses the grammar above. Fails with a Syntax error (a missing annotation, a bad offset),
// a Zone error for an unknown name, a Range error for out-of-range fields, or an error when
// the offset does not belong to the zone at that civil time.
Result<Zoned, Error> parse_zoned(std::string_view text);

}  // namespace tabrix::datetime
