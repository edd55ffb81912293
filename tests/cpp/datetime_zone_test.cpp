// Time zones: the pack's zone texts, database lookups across transitions, gaps and folds,
// the host's zone from TZ, and the offset texts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "datetime/civil.h"
#include "datetime/zone.h"

namespace tabrix::datetime {
namespace {

// Each test reads the system database through TZDIR and restores TZ afterwards.
class DatetimeZone : public ::testing::Test {
 protected:
  // TZ is saved before any test changes it, and TearDown puts it back.
  void SetUp() override {
    setenv("TZDIR", "/usr/share/zoneinfo", 1);
    if (const char* tz = getenv("TZ")) saved_tz_ = tz;
  }
  // An unset TZ is unset again rather than set to empty, because an empty TZ gives UTC in
  // local_zone().
  void TearDown() override {
    if (saved_tz_) {
      setenv("TZ", saved_tz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
  }
  std::optional<std::string> saved_tz_;
};

// Returns the seconds since 1970 for a civil minute read as UTC; for example unix_at(1970, 1, 1,
// 0, 1) is 60. The same number is used as a local civil time for lookup().
int64_t unix_at(int y, int mo, int d, int h, int mi) {
  return days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60;
}

// A zero offset in any spelling becomes the Utc kind named "UTC". Fixed zones have an empty name,
// and fixed_offset() is 0 for the other kinds.
TEST_F(DatetimeZone, ParseTimezone) {
  struct Case {
    std::string text;
    TimeZone::Kind kind;
    int32_t offset;  // for Fixed
    std::string name;
  };
  using K = TimeZone::Kind;
  const Case kCases[] = {
      {"Z", K::Utc, 0, "UTC"},
      {"UTC", K::Utc, 0, "UTC"},
      {"+00:00", K::Utc, 0, "UTC"},
      {"-00", K::Utc, 0, "UTC"},
      {"+0000", K::Utc, 0, "UTC"},
      {"+05", K::Fixed, 5 * 3600, ""},
      {"+0530", K::Fixed, 19800, ""},
      {"+05:30", K::Fixed, 19800, ""},
      {"-08:00", K::Fixed, -8 * 3600, ""},
      {"+05:75", K::Fixed, 6 * 3600 + 15 * 60, ""},  // minutes are not limited to 59
      {"++5:30", K::Fixed, 19800, ""},               // a field may carry one "+"
      {"+25:59", K::Fixed, 25 * 3600 + 59 * 60, ""},
      {"Europe/Paris", K::Database, 0, "Europe/Paris"},
      {"Etc/UTC", K::Database, 0, "Etc/UTC"},
  };
  for (const auto& c : kCases) {
    auto z = parse_timezone(c.text);
    ASSERT_TRUE(z) << c.text << ": " << z.error().message;
    EXPECT_EQ(z->kind(), c.kind) << c.text;
    EXPECT_EQ(z->fixed_offset(), c.offset) << c.text;
    EXPECT_EQ(z->name(), c.name) << c.text;
  }
  // Not offsets, so looked up as names, and no such zone exists.
  for (std::string text :
       {"utc", "+26:00", "+27", "+05:3", "+5", "+053", "", "Mars/Base", "../../etc/passwd",
        "/etc/localtime", "Europe//Paris", "zone.tab", "Fixed/UTC+05:00:00", "Europe/Paris\n"}) {
    auto z = parse_timezone(text);
    ASSERT_FALSE(z) << text;
    EXPECT_EQ(z.error().kind, Error::Kind::Zone);
    EXPECT_EQ(z.error().message, "unknown time zone '" + text + "'");
  }
}

// The Paris switches happen at 01:00 UTC, so the minute before and the minute at each switch fall
// on opposite sides of it.
TEST_F(DatetimeZone, OffsetsAcrossTransitions) {
  auto paris = *load_zone("Europe/Paris");
  struct Case {
    int64_t at;
    int32_t offset;
    bool dst;
    std::string abbreviation;
  };
  const Case kCases[] = {
      {unix_at(2024, 3, 31, 0, 59), 3600, false, "CET"},
      {unix_at(2024, 3, 31, 1, 0), 7200, true, "CEST"},
      {unix_at(2024, 10, 27, 0, 59), 7200, true, "CEST"},
      {unix_at(2024, 10, 27, 1, 0), 3600, false, "CET"},
      {unix_at(-9999, 1, 1, 0, 0), 561, false, "LMT"},  // before railway time
      {unix_at(9999, 7, 1, 0, 0), 7200, true, "CEST"},  // the rule goes on
  };
  for (const auto& c : kCases) {
    ZoneOffset off = paris.offset_at(c.at);
    EXPECT_EQ(off.seconds, c.offset) << c.at;
    EXPECT_EQ(off.is_dst, c.dst) << c.at;
    EXPECT_EQ(off.abbreviation, c.abbreviation) << c.at;
  }
  // A fixed zone's abbreviation is its offset in hh:mm form.
  EXPECT_EQ(TimeZone::fixed(19800).offset_at(0).abbreviation, "+05:30");
  EXPECT_EQ(TimeZone::utc().offset_at(0).abbreviation, "UTC");
}

// lookup() takes a local civil time encoded as seconds and returns the instants that show it.
TEST_F(DatetimeZone, GapsAndFolds) {
  auto ny = *load_zone("America/New_York");
  // 02:30 on 10 March 2024 never happened; 01:30 on 3 November 2024 happened twice.
  CivilLookup gap = ny.lookup(unix_at(2024, 3, 10, 2, 30));
  EXPECT_EQ(gap.kind, CivilLookup::Kind::Skipped);
  // In a gap the earlier instant comes from the offset after the switch: 02:30 at -04:00 is 06:30
  // UTC, and at -05:00 it is 07:30 UTC.
  EXPECT_EQ(gap.earlier, unix_at(2024, 3, 10, 6, 30));  // read with -04:00
  EXPECT_EQ(gap.later, unix_at(2024, 3, 10, 7, 30));    // read with -05:00
  EXPECT_EQ(gap.offset_before, -5 * 3600);
  EXPECT_EQ(gap.offset_after, -4 * 3600);
  CivilLookup fold = ny.lookup(unix_at(2024, 11, 3, 1, 30));
  EXPECT_EQ(fold.kind, CivilLookup::Kind::Repeated);
  EXPECT_EQ(fold.earlier, unix_at(2024, 11, 3, 5, 30));
  EXPECT_EQ(fold.later, unix_at(2024, 11, 3, 6, 30));
  CivilLookup plain = ny.lookup(unix_at(2024, 7, 1, 12, 0));
  EXPECT_EQ(plain.kind, CivilLookup::Kind::Unique);
  EXPECT_EQ(plain.earlier, unix_at(2024, 7, 1, 16, 0));
  // 12:00 at -01:00 is 13:00 UTC.
  CivilLookup fixed = TimeZone::fixed(-3600).lookup(unix_at(2024, 7, 1, 12, 0));
  EXPECT_EQ(fixed.earlier, unix_at(2024, 7, 1, 13, 0));
}

// local_zone() removes a leading ":" and names a file under the zone directory by its path
// relative to that directory. A readable file elsewhere loads without a name, and an empty TZ
// gives UTC. POSIX rule strings, missing files and unknown names give the Unknown kind.
TEST_F(DatetimeZone, LocalZoneFromTz) {
  namespace fs = std::filesystem;
  fs::path copy = fs::temp_directory_path() / "tabrix_zone_test_tokyo";
  fs::copy_file("/usr/share/zoneinfo/Asia/Tokyo", copy, fs::copy_options::overwrite_existing);
  struct Case {
    std::string tz;
    TimeZone::Kind kind;
    std::string name;
  };
  using K = TimeZone::Kind;
  const Case kCases[] = {
      {"Europe/Paris", K::Database, "Europe/Paris"},
      {":Europe/Paris", K::Database, "Europe/Paris"},
      {"/usr/share/zoneinfo/Asia/Tokyo", K::Database, "Asia/Tokyo"},
      {copy.string(), K::Database, ""},  // readable, but no name to give
      {"", K::Utc, "UTC"},
      {"EST5EDT,M3.2.0,M11.1.0", K::Unknown, ""},
      {"/nonexistent/zone", K::Unknown, ""},
      {"Not/A_Zone", K::Unknown, ""},
  };
  for (const auto& c : kCases) {
    setenv("TZ", c.tz.c_str(), 1);
    TimeZone z = local_zone();
    EXPECT_EQ(z.kind(), c.kind) << c.tz;
    EXPECT_EQ(z.name(), c.name) << c.tz;
  }
  setenv("TZ", copy.c_str(), 1);
  // The unnamed copy still carries Tokyo's rules: +9 h at 1970.
  EXPECT_EQ(local_zone().offset_at(0).seconds, 9 * 3600);
  fs::remove(copy);
}

// hhmm cuts seconds toward zero and keeps the sign, so -30 s gives "-00:00". rounded rounds 30 s
// up in magnitude (19830 s gives +05:31, -30 s gives -00:01), while 21 s of 561 rounds down. full
// adds seconds only when they are not zero, and compact also drops ":00" minutes.
TEST_F(DatetimeZone, OffsetTexts) {
  struct Case {
    int32_t seconds;
    std::string hhmm, rounded, full, compact;
  };
  const Case kCases[] = {
      {0, "+00:00", "+00:00", "+00:00", "+00"},
      {-3600, "-01:00", "-01:00", "-01:00", "-01"},
      {19830, "+05:30", "+05:31", "+05:30:30", "+05:30:30"},
      {19800, "+05:30", "+05:30", "+05:30", "+05:30"},
      {-30, "-00:00", "-00:01", "-00:00:30", "-00:00:30"},
      {-12600, "-03:30", "-03:30", "-03:30", "-03:30"},
      {561, "+00:09", "+00:09", "+00:09:21", "+00:09:21"},
      {5 * 3600 + 15, "+05:00", "+05:00", "+05:00:15", "+05:00:15"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(offset_text_hhmm(c.seconds), c.hhmm) << c.seconds;
    EXPECT_EQ(offset_text_rounded(c.seconds), c.rounded) << c.seconds;
    EXPECT_EQ(offset_text_full(c.seconds), c.full) << c.seconds;
    EXPECT_EQ(offset_text_compact(c.seconds), c.compact) << c.seconds;
  }
  struct Parse {
    std::string text;
    std::optional<int32_t> seconds;
  };
  // Unlike parse_timezone(), minutes above 59 and "+26" fail here. Hours, minutes and seconds each
  // need two digits, and colons must be used for every field or for none.
  const Parse kParse[] = {
      {"+05", 18000},     {"-0530", -19800}, {"+05:30", 19800}, {"+05:30:15", 19815},
      {"+053015", 19815}, {"+05:3", {}},     {"+0530:15", {}},  {"+05:60", {}},
      {"+26:00", {}},     {"05:00", {}},     {"+5", {}},        {"+05:30:1", {}},
  };
  for (const auto& c : kParse) {
    auto got = parse_utc_offset(c.text);
    EXPECT_EQ(got.ok(), c.seconds.has_value()) << c.text;
    // The value is compared only when both sides have one, since a mismatch in success is already
    // reported by the line above.
    if (got && c.seconds) {
      EXPECT_EQ(*got, *c.seconds) << c.text;
    }
  }
}

}  // namespace
}  // namespace tabrix::datetime
