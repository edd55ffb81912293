// Civil dates, times and date-times: calendar facts against std::chrono's calendar, the
// canonical texts, and the parsers' accepted forms and errors.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "datetime/civil.h"

namespace tabrix::datetime {
namespace {

// Builds a date the test knows to be valid: make_date's result is dereferenced without a check, so
// only real calendar dates may be passed.
Date D(int y, int m, int d) {
  return *make_date(y, m, d);
}
Time T(int h, int m, int s, int ns = 0) {
  return *make_time(h, m, s, ns);
}

// Day numbers, weekdays and the round trip through day numbers, against std::chrono over
// whole years at the edges of the range and around the epoch and the Gregorian leap rules.
TEST(DatetimeCivil, DayNumbersMatchChrono) {
  using namespace std::chrono;
  // Each start year covers two whole years: -9999 and 9998 reach both ends of the range, -401
  // holds the leap year -400, -1 holds year 0, 1899 and 2099 hold the non-leap 1900 and 2100, and
  // 1999 holds the leap year 2000.
  for (int first : {-9999, -401, -1, 1899, 1968, 1999, 2099, 9998}) {
    // Day numbers count from 1970-01-01, the epoch of sys_days, so n can be handed straight to
    // chrono for the reference date.
    for (int64_t n = days_from_civil(first, 1, 1); n < days_from_civil(first + 2, 1, 1); ++n) {
      year_month_day ref{sys_days{days{n}}};
      auto date = date_from_days(n);
      ASSERT_TRUE(date) << n;
      ASSERT_EQ(date->year, int(ref.year()));
      ASSERT_EQ(date->month, unsigned(ref.month()));
      ASSERT_EQ(date->day, unsigned(ref.day()));
      ASSERT_EQ(days_from_epoch(*date), n);
      ASSERT_EQ(iso_weekday(*date), int(weekday(ref).iso_encoding()));
      // The ISO week is the week of the date's Thursday, counted from the Thursday's year.
      year_month_day thursday{sys_days{days{n + 4 - int(weekday(ref).iso_encoding())}}};
      // Weeks count from 1 January of the Thursday's year; for 2021-01-01, a Friday, the Thursday
      // is 2020-12-31, 365 days after 2020-01-01, and 365 / 7 + 1 gives week 53.
      auto week = (sys_days{thursday} - sys_days{thursday.year() / 1 / 1}).count() / 7 + 1;
      ASSERT_EQ(iso_week(*date).year, int(thursday.year())) << n;
      ASSERT_EQ(iso_week(*date).week, week) << n;
    }
  }
  // The supported dates run from -9999-01-01 to 9999-12-31 inclusive; a day number one step
  // outside either end yields no date.
  EXPECT_FALSE(date_from_days(days_from_civil(-9999, 1, 1) - 1));
  EXPECT_FALSE(date_from_days(days_from_civil(9999, 12, 31) + 1));
  EXPECT_TRUE(date_from_days(days_from_civil(9999, 12, 31)));
}

// Years use astronomical numbering, so year 0 and -4 are leap years under the Gregorian rules
// while -1 is not.
TEST(DatetimeCivil, CalendarFacts) {
  EXPECT_TRUE(is_leap_year(2000));
  EXPECT_FALSE(is_leap_year(1900));
  EXPECT_TRUE(is_leap_year(0));
  EXPECT_TRUE(is_leap_year(-4));
  EXPECT_FALSE(is_leap_year(-1));
  EXPECT_EQ(day_of_year(D(2024, 12, 31)), 366);
  EXPECT_EQ(day_of_year(D(2023, 12, 31)), 365);
  EXPECT_EQ(day_of_year(D(2024, 6, 19)), 171);
  struct Case {
    Date date;
    int year, week;
  };
  // Dates near a year's turn can belong to the neighbour's week year: 2024-12-30 is a Monday whose
  // Thursday falls in 2025, and 2027-01-01 is a Friday whose Thursday is the last day of 2026.
  const Case kWeeks[] = {
      {D(2021, 1, 1), 2020, 53}, {D(2024, 12, 30), 2025, 1}, {D(2026, 1, 1), 2026, 1},
      {D(2027, 1, 1), 2026, 53}, {D(2024, 6, 19), 2024, 25},
  };
  for (const auto& c : kWeeks) {
    IsoWeek w = iso_week(c.date);
    EXPECT_EQ(w.year, c.year) << format_date(c.date);
    EXPECT_EQ(w.week, c.week) << format_date(c.date);
  }
}

TEST(DatetimeCivil, CanonicalTexts) {
  // Years below 0 get a sign and six digits, others four; fractions drop trailing zeros, so 120000
  // ns reads .00012 and a zero fraction disappears.
  EXPECT_EQ(format_date(D(0, 1, 1)), "0000-01-01");
  EXPECT_EQ(format_date(D(-1, 1, 1)), "-000001-01-01");
  EXPECT_EQ(format_date(D(-44, 3, 15)), "-000044-03-15");
  EXPECT_EQ(format_date(D(5, 1, 1)), "0005-01-01");
  EXPECT_EQ(format_date(D(9999, 12, 31)), "9999-12-31");
  EXPECT_EQ(format_time(T(12, 0, 0, 100'000'000)), "12:00:00.1");
  EXPECT_EQ(format_time(T(12, 0, 0, 1)), "12:00:00.000000001");
  EXPECT_EQ(format_time(T(0, 0, 0, 120'000)), "00:00:00.00012");
  EXPECT_EQ(format_time(T(0, 0, 0)), "00:00:00");
  EXPECT_EQ(format_datetime({D(2026, 4, 2), T(9, 30, 0, 250'000'000)}), "2026-04-02T09:30:00.25");
}

// Each accepted text must print back in canonical form: a plus sign on a six-digit year is
// dropped, missing seconds become :00 and a comma fraction becomes a point.
TEST(DatetimeCivil, ParseAccepts) {
  struct Case {
    std::string text, canonical;
  };
  const Case kDates[] = {
      {"2026-04-02", "2026-04-02"},
      {"-000044-03-15", "-000044-03-15"},
      {"+002026-04-02", "2026-04-02"},
      {"2024-02-29", "2024-02-29"},
  };
  for (const auto& c : kDates) {
    auto d = parse_date(c.text);
    // The message after an ASSERT is only built when the check fails, so error() is read only for
    // a failed parse.
    ASSERT_TRUE(d) << c.text << ": " << d.error().message;
    EXPECT_EQ(format_date(*d), c.canonical);
  }
  const Case kTimes[] = {
      {"09:30", "09:30:00"},
      {"09:30:00.5", "09:30:00.5"},
      {"23:59:59.999999999", "23:59:59.999999999"},
      {"23:59:59,25", "23:59:59.25"},
  };
  for (const auto& c : kTimes) {
    auto t = parse_time(c.text);
    ASSERT_TRUE(t) << c.text << ": " << t.error().message;
    EXPECT_EQ(format_time(*t), c.canonical);
  }
  const Case kDateTimes[] = {
      {"2026-04-02T09:30", "2026-04-02T09:30:00"},
      {"2026-04-02t09:30:00", "2026-04-02T09:30:00"},
      {"2026-04-02 09:30:00.25", "2026-04-02T09:30:00.25"},
      {"2026-04-02T09:30:00+02:00", "2026-04-02T09:30:00"},  // the offset is dropped
      {"2026-04-02T09:30:00-0530", "2026-04-02T09:30:00"},
  };
  for (const auto& c : kDateTimes) {
    auto dt = parse_datetime(c.text);
    ASSERT_TRUE(dt) << c.text << ": " << dt.error().message;
    EXPECT_EQ(format_datetime(*dt), c.canonical);
  }
}

// Out-of-range fields give Range errors naming the allowed bounds without the input, while shape
// errors give Syntax errors quoting the input and the 0-based position where reading stopped.
TEST(DatetimeCivil, ParseRejects) {
  struct Case {
    std::string text;
    Error::Kind kind;
    std::string message;
  };
  using K = Error::Kind;
  // 10000-01-01 fails on shape, not range: four year digits are read and position 4 holds 0
  // instead of '-'.
  const Case kDates[] = {
      {"2026-02-30", K::Range, "day 30 is out of range for February 2026 (1..28)"},
      {"2023-02-29", K::Range, "day 29 is out of range for February 2023 (1..28)"},
      {"2026-13-01", K::Range, "month 13 is out of range (1..12)"},
      {"2026-00-10", K::Range, "month 0 is out of range (1..12)"},
      {"-010000-01-01", K::Range, "year -10000 is out of range (-9999..9999)"},
      {"10000-01-01", K::Syntax,
       "invalid date '10000-01-01': expected '-' after the year at "
       "position 4"},
      {"2026-4-02", K::Syntax, "invalid date '2026-4-02': expected two-digit month at position 5"},
      {"-000000-01-01", K::Syntax,
       "invalid date '-000000-01-01': expected a year other than -000000 at position 7"},
      {"2026-04-02 ", K::Syntax, "invalid date '2026-04-02 ': expected end of text at position 10"},
      {"", K::Syntax, "invalid date '': expected four-digit year at position 0"},
  };
  for (const auto& c : kDates) {
    auto d = parse_date(c.text);
    ASSERT_FALSE(d) << c.text;
    EXPECT_EQ(d.error().kind, c.kind) << c.text;
    EXPECT_EQ(d.error().message, c.message);
  }
  // Hour 24 and second 60 are out of range; for the ten-digit fraction, position 18 is that of the
  // tenth digit.
  const Case kTimes[] = {
      {"24:00:00", K::Range, "hour 24 is out of range (0..23)"},
      {"23:60", K::Range, "minute 60 is out of range (0..59)"},
      {"23:59:60", K::Range, "second 60 is out of range (0..59)"},
      {"23:59:59.9999999999", K::Syntax,
       "invalid time '23:59:59.9999999999': expected at most nine fraction digits at position 18"},
      {"23:59:59.", K::Syntax,
       "invalid time '23:59:59.': expected digits after the decimal point at position 9"},
      {"9:30", K::Syntax, "invalid time '9:30': expected two-digit hour at position 0"},
      {"09:30:00Z", K::Syntax, "invalid time '09:30:00Z': expected end of text at position 8"},
  };
  for (const auto& c : kTimes) {
    auto t = parse_time(c.text);
    ASSERT_FALSE(t) << c.text;
    EXPECT_EQ(t.error().kind, c.kind) << c.text;
    EXPECT_EQ(t.error().message, c.message);
  }
  // The UTC designator and a one-digit offset each get their own message, the latter without a
  // position; a date with no time part stops at position 10.
  const Case kDateTimes[] = {
      {"2026-04-02T09:30:00Z", K::Syntax,
       "invalid date-time '2026-04-02T09:30:00Z': a civil date-time has no UTC designator 'Z'"},
      {"2026-04-02T09:30:00+2", K::Syntax, "invalid UTC offset '+2'"},
      {"2026-04-02T09:30:00[UTC]", K::Syntax,
       "invalid date-time '2026-04-02T09:30:00[UTC]': expected end of text at position 19"},
      {"2026-04-02", K::Syntax,
       "invalid date-time '2026-04-02': expected 'T' after the date at "
       "position 10"},
  };
  for (const auto& c : kDateTimes) {
    auto dt = parse_datetime(c.text);
    ASSERT_FALSE(dt) << c.text;
    EXPECT_EQ(dt.error().kind, c.kind) << c.text;
    EXPECT_EQ(dt.error().message, c.message);
  }
}

// time_from_nanos wraps counts outside one day, below zero and past kNanosPerDay alike, while
// datetime_from_nanos refuses anything outside -9999-01-01T00:00:00 through
// 9999-12-31T23:59:59.999999999.
TEST(DatetimeCivil, NanosecondCounts) {
  EXPECT_EQ(nanos_of_day(T(12, 0, 0)), kNanosPerDay / 2);
  EXPECT_EQ(time_from_nanos(-1), T(23, 59, 59, 999'999'999));
  EXPECT_EQ(time_from_nanos(kNanosPerDay + 5), T(0, 0, 0, 5));
  DateTime lo{D(-9999, 1, 1), T(0, 0, 0)}, hi{D(9999, 12, 31), T(23, 59, 59, 999'999'999)};
  for (const DateTime& dt : {lo, hi, DateTime{D(1969, 12, 31), T(23, 59, 59, 1)}}) {
    auto back = datetime_from_nanos(nanos_since_epoch(dt));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, dt);
  }
  EXPECT_FALSE(datetime_from_nanos(nanos_since_epoch(hi) + 1));
  EXPECT_FALSE(datetime_from_nanos(nanos_since_epoch(lo) - 1));
  EXPECT_FALSE(datetime_from_nanos(Nanos(1) << 100));
}

}  // namespace
}  // namespace tabrix::datetime
