/*
 * Implements the zoned value: an instant in Unix seconds plus nanoseconds, tied to a TimeZone that
 * converts it to civil time through the offset in force. make_zoned maps civil time to an instant
 * with the zone's lookup and a Disambiguation choice. It and every parse path end in zoned_at,
 * which checks that the instant's civil day is a supported date. format_zoned writes the civil
 * date-time, the rounded offset and a bracketed zone, and parse_zoned reads such text back,
 * checking any written offset against the zone.
 */
#include "datetime/zoned.h"

#include <string>

namespace tabrix::datetime {
namespace {

constexpr std::string_view kUnknownAnnotation = "Etc/Unknown";

int64_t floor_div(int64_t a, int64_t b) {
  // Rounds toward negative infinity, so floor_div(-1, 86400) is -1. Instants before the epoch thus
  // land on the previous day.
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

std::string describe_shift(const DateTime& dt, const TimeZone& zone, const CivilLookup& l) {
  std::string where = zone.name().empty() ? std::string("the zone") : zone.name();
  return format_datetime(dt) +
         (l.kind == CivilLookup::Kind::Skipped ? " falls in a gap of " : " falls in a fold of ") +
         where + " between offsets " + offset_text_full(l.offset_before) + " and " +
         offset_text_full(l.offset_after);
}

// Where the offset of a zoned text begins: the last "+", "-", "Z" or "z" after the time
// separator; npos when the date-time carries none.
size_t offset_start(std::string_view s) {
  // The search starts at index 1, and only a sign after the separator counts. Signs in the date
  // part or of a negative year are therefore ignored. For example, in "2024-03-10T02:30-05:00" the
  // separator is at 10 and the offset begins at 16.
  size_t t = s.find_first_of("Tt ", 1);
  if (t == std::string_view::npos) return t;
  size_t at = s.find_last_of("+-Zz");
  return at != std::string_view::npos && at > t ? at : std::string_view::npos;
}

// Does the zone's offset `actual` match the written one? To the second when the text wrote
// seconds, else after rounding to the minute, as the formatter writes it.
bool offset_matches(int32_t actual, int32_t written, bool has_seconds) {
  if (has_seconds) return actual == written;
  // For example, an actual offset of 19830 s rounds to "+05:31", so a written "+05:31" matches it.
  return offset_text_rounded(actual) == offset_text_rounded(written);
}

Result<TimeZone, Error> annotation_zone(std::string_view annotation) {
  // A signed annotation such as "[+05:30]" becomes a fixed zone read by the strict
  // parse_utc_offset; anything else, "UTC" included, goes to load_zone.
  if (!annotation.empty() && (annotation[0] == '+' || annotation[0] == '-')) {
    auto offset = parse_utc_offset(annotation);
    if (!offset) return fail(std::move(offset.error()));
    return TimeZone::fixed(*offset);
  }
  return load_zone(annotation);
}

}  // namespace

DateTime Zoned::civil() const {
  // secs ends up in [0, 86400). A day date_from_days rejects yields a default Date here, whereas
  // zoned_at rejects such instants with an error.
  int64_t local = seconds + offset().seconds;
  int64_t days = floor_div(local, kSecondsPerDay);
  int64_t secs = local - days * kSecondsPerDay;
  auto date = date_from_days(days);
  return {date ? *date : Date{},
          time_from_nanos(secs * kNanosPerSecond + static_cast<int64_t>(nanosecond))};
}

int64_t instant_of(const DateTime& dt, int32_t offset_seconds) {
  // For example, 12:00 at +02:00 is 10:00 UTC.
  return seconds_since_epoch(dt) - offset_seconds;
}

Result<Zoned, Error> zoned_at(int64_t seconds, uint32_t nanosecond, const TimeZone& zone) {
  // The civil day must be a supported date; the day check needs no 128-bit arithmetic
  // because instants stay within a few hundred billion seconds of the epoch.
  constexpr int64_t kLimit = int64_t(1) << 50;
  // Bounding the instant keeps seconds plus any offset far from the int64 limits.
  if (seconds > kLimit || seconds < -kLimit) {
    return fail(
        range_error("instant " + std::to_string(seconds) + " s is outside the supported dates"));
  }
  int64_t local = seconds + zone.offset_at(seconds).seconds;
  auto date = date_from_days(floor_div(local, kSecondsPerDay));
  if (!date) return fail(std::move(date.error()));
  return Zoned{seconds, nanosecond, zone};
}

Result<Zoned, Error> make_zoned(const DateTime& dt, const TimeZone& zone, Disambiguation how) {
  CivilLookup l = zone.lookup(seconds_since_epoch(dt));
  int64_t at = l.earlier;
  if (l.kind != CivilLookup::Kind::Unique) {
    switch (how) {
      case Disambiguation::Compatible:
        // Compatible moves a time in a gap forward and takes the first occurrence in a fold. For
        // example, 02:30 in a gap from -05:00 to -04:00 has candidates 06:30Z and 07:30Z, and the
        // later one reads as 03:30.
        at = l.kind == CivilLookup::Kind::Skipped ? l.later : l.earlier;
        break;
      case Disambiguation::Earlier:
        at = l.earlier;
        break;
      case Disambiguation::Later:
        at = l.later;
        break;
      case Disambiguation::Reject:
        return fail(Error{Error::Kind::Ambiguous, describe_shift(dt, zone, l)});
    }
  }
  return zoned_at(at, dt.time.nanosecond, zone);
}

std::string format_zoned(const Zoned& z) {
  std::string out = format_datetime(z.civil());
  // The unknown zone writes "Z[Etc/Unknown]", a pair that parse_zoned recognises before any zone
  // lookup.
  if (z.zone.kind() == TimeZone::Kind::Unknown) {
    out += "Z[";
    out += kUnknownAnnotation;
    out += ']';
    return out;
  }
  int32_t offset = z.offset().seconds;
  out += offset_text_rounded(offset);
  out += '[';
  // Zones without a name write their full offset. For example, a fixed 19815 s zone writes
  // "+05:30[+05:30:15]", which parse_zoned accepts because unwritten seconds match after rounding.
  out += z.zone.name().empty() ? offset_text_full(offset) : z.zone.name();
  out += ']';
  return out;
}

Result<Zoned, Error> parse_zoned(std::string_view text) {
  auto bad = [&](std::string_view why) {
    return fail(syntax_error("invalid zoned date-time " + quote(text) + ": " + std::string(why)));
  };
  size_t open = text.find('[');
  if (open == std::string_view::npos || text.empty() || text.back() != ']')
    return bad("expected a time zone annotation in brackets at the end");
  // The annotation runs from the first '[' to the final ']'.
  std::string_view annotation = text.substr(open + 1, text.size() - open - 2);
  if (annotation.find_first_of("[]") != std::string_view::npos)
    return bad("expected exactly one bracketed annotation");
  // A leading "!" is dropped and has no further effect.
  if (!annotation.empty() && annotation[0] == '!') annotation.remove_prefix(1);

  std::string_view head = text.substr(0, open);
  size_t at = offset_start(head);
  std::string_view offset_text =
      at == std::string_view::npos ? std::string_view() : head.substr(at);
  auto dt = parse_datetime(head.substr(0, at == std::string_view::npos ? head.size() : at));
  if (!dt) return fail(std::move(dt.error()));
  bool utc_designator = offset_text == "Z" || offset_text == "z";

  // This pair is handled first because load_zone would otherwise look "Etc/Unknown" up in the
  // database.
  if (utc_designator && annotation == kUnknownAnnotation) {
    return zoned_at(instant_of(*dt, 0), dt->time.nanosecond, TimeZone::unknown());
  }
  auto zone = annotation_zone(annotation);
  if (!zone) return fail(std::move(zone.error()));
  // "Z" fixes the instant as UTC whatever the zone is, so no offset check applies.
  if (utc_designator) return zoned_at(instant_of(*dt, 0), dt->time.nanosecond, *zone);
  if (offset_text.empty()) return make_zoned(*dt, *zone, Disambiguation::Compatible);

  auto written = parse_utc_offset(offset_text);
  if (!written) return fail(std::move(written.error()));
  // Lengths 7 ("+HHMMSS") and 9 ("+HH:MM:SS") are the forms that carry seconds.
  bool has_seconds = offset_text.size() == 7 || offset_text.size() == 9;
  CivilLookup l = zone->lookup(seconds_since_epoch(*dt));
  // Gaps are refused outright. There a candidate's own offset can equal the written one while
  // naming a different wall time: 06:30Z has offset -05:00 but reads 01:30, not 02:30. In a fold
  // the earlier candidate is tried first; a unique time has the same instant twice.
  if (l.kind != CivilLookup::Kind::Skipped) {
    for (int64_t candidate : {l.earlier, l.later}) {
      if (offset_matches(zone->offset_at(candidate).seconds, *written, has_seconds))
        return zoned_at(candidate, dt->time.nanosecond, *zone);
    }
  }
  if (l.kind == CivilLookup::Kind::Skipped) return bad(describe_shift(*dt, *zone, l));
  // The message shows the zone's offset at the earlier candidate.
  return bad("offset " + std::string(offset_text) + " is not the offset of " +
             (zone->name().empty() ? std::string("the zone") : zone->name()) + " at " +
             format_datetime(*dt) + " (" + offset_text_full(zone->offset_at(l.earlier).seconds) +
             ")");
}

}  // namespace tabrix::datetime
