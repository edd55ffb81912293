// Time zones: UTC, fixed offsets, zones of the IANA database, the host's local zone and the
// unknown zone. This file and zone.cpp are the only users of cctz; everything else sees a
// `TimeZone` value that answers two questions: which offset is in force at an instant, and
// which instants a civil time stands for (one, none in a gap, two in a fold).
//
// The database is found through `TZDIR` (default /usr/share/zoneinfo) and loaded lazily by
// cctz, which caches zones and shares them between threads. Names are case-sensitive.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "datetime/datetime_error.h"

namespace tabrix::datetime {

// An offset from UTC in force at one instant, with the database's flags for it.
struct ZoneOffset {
  int32_t seconds = 0;  // east of UTC is positive
  bool is_dst = false;
  std::string abbreviation;  // "CEST", "EST", "UTC"; a fixed zone gives its compact offset
};

// What a civil time (seconds on the local wall clock, counted like Unix time) stands for.
struct CivilLookup {
  enum class Kind : uint8_t { Unique, Skipped, Repeated };
  Kind kind = Kind::Unique;
  // Unique: both hold the one instant. Skipped (a gap) and Repeated (a fold): the two
  // candidate instants, one under each offset around the shift, in time order (Unix seconds).
  int64_t earlier = 0;
  int64_t later = 0;
  int32_t offset_before = 0;  // the offsets around the shift, for messages
  int32_t offset_after = 0;
};

class TimeZone {
 public:
  enum class Kind : uint8_t { Utc, Fixed, Database, Unknown };

  // UTC. Cannot fail.
  TimeZone();
  static TimeZone utc() { return TimeZone(); }
  // A fixed offset in seconds; zero gives UTC. Callers keep |seconds| below 26 hours.
  static TimeZone fixed(int32_t seconds);
  // The zone used when the host's zone cannot be determined: offset zero, written
  // "Z[Etc/Unknown]". Cannot fail.
  static TimeZone unknown();

  Kind kind() const { return kind_; }
  // The IANA identifier of a database zone ("Europe/Paris"), "UTC" for UTC; empty for fixed
  // offsets, the unknown zone and database zones without a known identifier (a local zone
  // read from a file outside the database). Cannot fail.
  const std::string& name() const { return name_; }
  // The fixed offset of a Fixed zone; 0 for the others. Cannot fail.
  int32_t fixed_offset() const { return fixed_; }

  // The offset in force at Unix second `unix_seconds`. Cannot fail.
  ZoneOffset offset_at(int64_t unix_seconds) const;
  // The instants the civil time `local_seconds` stands for. Cannot fail.
  CivilLookup lookup(int64_t local_seconds) const;

  // Same kind, same name (or same offset for Fixed); database zones compare by name.
  bool operator==(const TimeZone& other) const;

 private:
  struct Rules;  // the cctz zone, hidden from the rest of the layer
  Kind kind_ = Kind::Utc;
  int32_t fixed_ = 0;
  std::string name_ = "UTC";
  std::shared_ptr<const Rules> rules_;
  friend Result<TimeZone, Error> load_zone(std::string_view name);
  friend TimeZone local_zone();
};

// The database zone `name` ("America/New_York", "UTC", "Etc/GMT+5"). Fails with a Zone
// error "unknown time zone '{name}'" when the database has no such zone (names are
// case-sensitive, so "utc" fails) or the name is empty or not a plain relative path.
Result<TimeZone, Error> load_zone(std::string_view name);

// The host's zone: `TZ` (with or without a leading ":") when set, else /etc/localtime, with
// its IANA identifier when the name or the symlink target shows one. A zone that cannot be
// read gives `TimeZone::unknown()`. Cannot fail.
TimeZone local_zone();

// A zone text of the pack: "Z" or "UTC"; an offset "±HH", "±HHMM" or "±HH:MM" below 26
// hours (the fields accept one leading "+"; minutes are not limited to 59; zero is UTC);
// anything else is looked up whole with `load_zone`, whose error it returns.
Result<TimeZone, Error> parse_timezone(std::string_view text);

// A UTC offset "±HH", "±HHMM", "±HH:MM", "±HHMMSS" or "±HH:MM:SS" (two-digit fields,
// minutes and seconds below 60, hours below 26). Fails with a Syntax error quoting it.
Result<int32_t, Error> parse_utc_offset(std::string_view text);

// "+HH:MM" of an offset in seconds, the seconds dropped ("-00:00" for -30). Cannot fail.
std::string offset_text_hhmm(int32_t seconds);
// "±HH:MM" of an offset rounded to the nearest whole minute ("+00:00" for zero); used
// before the bracket of a zoned text. Cannot fail.
std::string offset_text_rounded(int32_t seconds);
// "±HH:MM", with ":SS" when the offset has seconds; used for the annotation of zones without
// identifier. Cannot fail.
std::string offset_text_full(int32_t seconds);
// The compact form "+05", "+05:30", "+05:30:15", "+00" for zero. Cannot fail.
std::string offset_text_compact(int32_t seconds);

}  // namespace tabrix::datetime
