// Zoned values: resolution of civil times in gaps and folds, the RFC 9557 text both ways,
// and the checks that tie a written offset to its zone.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "datetime/zoned.h"

namespace tabrix::datetime {
namespace {

// Points TZDIR at the system zone directory for the named zones.
class DatetimeZoned : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TZDIR", "/usr/share/zoneinfo", 1); }
};

// Builds a DateTime with the parts dereferenced unchecked, so callers pass only valid fields.
DateTime DT(int y, int mo, int d, int h, int mi, int s = 0) {
  return {*make_date(y, mo, d), *make_time(h, mi, s, 0)};
}

// In the gap, Compatible acts like Later and moves 02:30 forward to 03:30 at -04:00, while Earlier
// gives 01:30 at -05:00. In the fold, Compatible and Earlier take the first 01:30 at -04:00.
// Reject succeeds when only one instant fits.
TEST_F(DatetimeZoned, Disambiguation) {
  auto ny = *load_zone("America/New_York");
  using D = Disambiguation;
  struct Case {
    DateTime civil;
    Disambiguation how;
    std::string want;
  };
  const Case kCases[] = {
      {DT(2024, 3, 10, 2, 30), D::Compatible, "2024-03-10T03:30:00-04:00[America/New_York]"},
      {DT(2024, 3, 10, 2, 30), D::Earlier, "2024-03-10T01:30:00-05:00[America/New_York]"},
      {DT(2024, 3, 10, 2, 30), D::Later, "2024-03-10T03:30:00-04:00[America/New_York]"},
      {DT(2024, 11, 3, 1, 30), D::Compatible, "2024-11-03T01:30:00-04:00[America/New_York]"},
      {DT(2024, 11, 3, 1, 30), D::Earlier, "2024-11-03T01:30:00-04:00[America/New_York]"},
      {DT(2024, 11, 3, 1, 30), D::Later, "2024-11-03T01:30:00-05:00[America/New_York]"},
      {DT(2024, 7, 1, 12, 0), D::Reject, "2024-07-01T12:00:00-04:00[America/New_York]"},
  };
  for (const auto& c : kCases) {
    auto z = make_zoned(c.civil, ny, c.how);
    ASSERT_TRUE(z) << c.want;
    EXPECT_EQ(format_zoned(*z), c.want);
  }
  auto gap = make_zoned(DT(2024, 3, 10, 2, 30), ny, D::Reject);
  ASSERT_FALSE(gap);
  // Reject reports both gaps and folds with the Ambiguous kind, naming the offsets before and
  // after the change.
  EXPECT_EQ(gap.error().kind, Error::Kind::Ambiguous);
  EXPECT_EQ(gap.error().message,
            "2024-03-10T02:30:00 falls in a gap of America/New_York between offsets -05:00 and "
            "-04:00");
  EXPECT_EQ(make_zoned(DT(2024, 11, 3, 1, 30), ny, D::Reject).error().message,
            "2024-11-03T01:30:00 falls in a fold of America/New_York between offsets -04:00 and "
            "-05:00");
  // The civil time of the result must stay a supported date.
  auto edge = make_zoned(DT(9999, 12, 31, 23, 0), TimeZone::fixed(-3600), D::Compatible);
  ASSERT_TRUE(edge);
  EXPECT_FALSE(zoned_at(edge->seconds, 0, TimeZone::fixed(7200)));
}

// Each text must print back exactly as written, including fractions, fixed zones and the second
// 01:30 of a fold.
TEST_F(DatetimeZoned, TextRoundTrips) {
  const std::string kTexts[] = {
      "2026-04-02T09:30:00+02:00[Europe/Paris]",
      "2026-04-02T07:30:00.123+00:00[UTC]",
      "2026-04-02T12:00:00+05:30[+05:30]",
      "2026-04-02T12:00:00-08:00[-08:00]",
      "2024-11-03T01:30:00-05:00[America/New_York]",  // the second 01:30
      "-009999-01-01T00:00:00+00:09[Europe/Paris]",   // LMT +00:09:21, written to the minute
      "9999-12-31T23:59:59.999999999+01:00[Europe/Paris]",
      "2026-04-02T09:30:00Z[Etc/Unknown]",
  };
  for (const auto& text : kTexts) {
    auto z = parse_zoned(text);
    ASSERT_TRUE(z) << text << ": " << z.error().message;
    EXPECT_EQ(format_zoned(*z), text);
  }
}

// A "!" inside the brackets is accepted and dropped. Minutes-only times and compact offsets are
// filled out, and a zero-offset zone prints as UTC.
TEST_F(DatetimeZoned, ParseForms) {
  struct Case {
    std::string text, canonical;
  };
  const Case kCases[] = {
      // "Z" with a zone names the instant in UTC.
      {"2026-04-02T07:30:00Z[Europe/Paris]", "2026-04-02T09:30:00+02:00[Europe/Paris]"},
      // Without an offset the civil time is resolved compatibly.
      {"2024-03-10T02:30:00[America/New_York]", "2024-03-10T03:30:00-04:00[America/New_York]"},
      {"2026-04-02T09:30+0200[!Europe/Paris]", "2026-04-02T09:30:00+02:00[Europe/Paris]"},
      {"2026-04-02T09:30:00+00:00[+00:00]", "2026-04-02T09:30:00+00:00[UTC]"},
      {"2026-04-02T09:30:00+05:30:15[+05:30:15]", "2026-04-02T09:30:00+05:30[+05:30:15]"},
  };
  for (const auto& c : kCases) {
    auto z = parse_zoned(c.text);
    ASSERT_TRUE(z) << c.text << ": " << z.error().message;
    EXPECT_EQ(format_zoned(*z), c.canonical);
  }
  struct Bad {
    std::string text, message;
  };
  // The written offset is checked against the zone at that civil time. Inside a gap even an offset
  // that the zone uses just before the gap fails. Only one annotation is allowed, and date errors
  // pass through without the prefix.
  const Bad kBad[] = {
      {"2026-04-02T09:30:00+02:00",
       "invalid zoned date-time '2026-04-02T09:30:00+02:00': expected a time zone annotation in "
       "brackets at the end"},
      {"2026-04-02T09:30:00+02:00[Mars/Base]", "unknown time zone 'Mars/Base'"},
      {"2026-04-02T09:30:00+03:00[Europe/Paris]",
       "invalid zoned date-time '2026-04-02T09:30:00+03:00[Europe/Paris]': offset +03:00 is not "
       "the offset of Europe/Paris at 2026-04-02T09:30:00 (+02:00)"},
      {"2026-04-02T09:30:00+03:00[+02:00]",
       "invalid zoned date-time '2026-04-02T09:30:00+03:00[+02:00]': offset +03:00 is not the "
       "offset of the zone at 2026-04-02T09:30:00 (+02:00)"},
      {"2024-03-10T02:30:00-05:00[America/New_York]",
       "invalid zoned date-time '2024-03-10T02:30:00-05:00[America/New_York]': "
       "2024-03-10T02:30:00 falls in a gap of America/New_York between offsets -05:00 and "
       "-04:00"},
      {"2026-04-02T09:30:00+02:00[Europe/Paris][u-ca=iso8601]",
       "invalid zoned date-time '2026-04-02T09:30:00+02:00[Europe/Paris][u-ca=iso8601]': "
       "expected exactly one bracketed annotation"},
      {"2026-02-30T09:30:00+02:00[Europe/Paris]",
       "day 30 is out of range for February 2026 (1..28)"},
  };
  for (const auto& c : kBad) {
    auto z = parse_zoned(c.text);
    ASSERT_FALSE(z) << c.text;
    EXPECT_EQ(z.error().message, c.message);
  }
}

// 23:30 at -05:00 is 04:30 UTC on the next day, so the instant crosses into the new year while
// civil() stays in 2024.
TEST_F(DatetimeZoned, CivilAndOffset) {
  auto z = *parse_zoned("2024-12-31T23:30:00-05:00[America/New_York]");
  EXPECT_EQ(format_datetime(z.civil()), "2024-12-31T23:30:00");
  EXPECT_EQ(z.offset().seconds, -5 * 3600);
  EXPECT_EQ(z.offset().abbreviation, "EST");
  EXPECT_EQ(z.seconds, instant_of(DT(2025, 1, 1, 4, 30), 0));
}

}  // namespace
}  // namespace tabrix::datetime
