// strftime formatting by what a value carries, and strptime parsing with field presence.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "datetime/strftime.h"

namespace tabrix::datetime {
namespace {

// Points TZDIR at the system zone directory, so the zone names in the cases are looked up there.
class DatetimeStrftime : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TZDIR", "/usr/share/zoneinfo", 1); }
};

// format() accepts a conversion only when the value carries the part that conversion needs. For
// 2024-06-19: %j is 31+29+31+30+31+19 = 171, %u counts Monday as 1 and %w counts Sunday as 0, so
// both give 3 for Wednesday, and the ISO week is 25.
TEST_F(DatetimeStrftime, Format) {
  Date date{2024, 6, 19};
  Time time{13, 45, 10, 500'000'000};
  Zoned paris = *parse_zoned("2024-07-01T09:05:00+02:00[Europe/Paris]");
  struct Case {
    FormatInput input;
    std::string format, want;
  };
  const Case kCases[] = {
      {format_input(date), "%d/%m/%Y", "19/06/2024"},
      {format_input(date), "", ""},
      {format_input(date), "%a %A %b %B %e %j %u %w %G-W%V %C %y %%",
       "Wed Wednesday Jun June 19 "
       "171 3 3 2024-W25 20 24 %"},
      {format_input(Date{-44, 3, 15}), "%Y %F", "-0044 -0044-03-15"},
      {format_input(time), "%H:%M:%S%.f %I %p %f", "13:45:10.5 01 PM 500000000"},
      {format_input(Time{0, 0, 0, 0}), "%T%.f %I %p", "00:00:00 12 AM"},
      {format_input(DateTime{date, time}), "%F %R", "2024-06-19 13:45"},
      {format_input(paris), "%Y-%m-%d %H:%M:%S %Z %z %:z", "2024-07-01 09:05:00 CEST +0200 +02:00"},
      {format_input(*parse_zoned("2024-07-01T09:05:00-08:00[-08:00]")), "%Z", "-08"},
  };
  for (const auto& c : kCases) {
    auto out = format(c.format, c.input);
    ASSERT_TRUE(out) << c.format << ": " << out.error().message;
    EXPECT_EQ(*out, c.want) << c.format;
  }
  struct Bad {
    FormatInput input;
    std::string format, message;
  };
  // Three kinds of failure are checked: a missing part of the value, an unknown conversion
  // (including an unknown letter after "%:"), and a format that ends right after "%" or "%:". All
  // three report the Format kind.
  const Bad kBad[] = {
      {format_input(date), "%H", "%H needs a time of day, which the value does not carry"},
      {format_input(time), "%Y", "%Y needs a date, which the value does not carry"},
      {format_input(DateTime{date, time}), "%z",
       "%z needs a time zone, which the value does "
       "not carry"},
      {format_input(date), "%K", "unknown conversion %K in format '%K'"},
      {format_input(date), "%:x", "unknown conversion %:x in format '%:x'"},
      {format_input(date), "%Y%", "format '%Y%' ends inside a conversion"},
      {format_input(date), "%:", "format '%:' ends inside a conversion"},
  };
  for (const auto& c : kBad) {
    auto out = format(c.format, c.input);
    ASSERT_FALSE(out) << c.format;
    EXPECT_EQ(out.error().kind, Error::Kind::Format);
    EXPECT_EQ(out.error().message, c.message);
  }
}

// Parsing records only the fields the format named. A missing year makes the date fail, while
// missing time fields default to zero.
TEST_F(DatetimeStrftime, ParseRecordsPresentFields) {
  auto f = parse_fields("4/2", "%d/%m");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->day, 4);
  EXPECT_EQ(f->month, 2);
  EXPECT_FALSE(f->year);
  EXPECT_FALSE(f->hour);
  EXPECT_EQ(fields_to_date(*f).error().message, "the parsed fields lack a year");
  EXPECT_EQ(format_time(*fields_to_time(*f)), "00:00:00");  // no time field: midnight
}

// Each row parses once, then converts the fields to a date, a time and a zoned value separately,
// so one conversion can fail while the others succeed.
TEST_F(DatetimeStrftime, ParseToValues) {
  struct Case {
    std::string text, format, date, time, zoned;  // empty: that conversion fails
  };
  // Two-digit years: 24 reads as 2024 and 69 as 1969. Names match in any case, a space in the
  // format matches a run of spaces, and 12 AM is 00 h.
  const Case kCases[] = {
      {"04/02/2026", "%d/%m/%Y", "2026-02-04", "00:00:00", ""},
      {"19/06/24", "%d/%m/%y", "2024-06-19", "00:00:00", ""},
      {"1 Jan 69", "%d %b %y", "1969-01-01", "00:00:00", ""},
      {"2024-171", "%Y-%j", "2024-06-19", "00:00:00", ""},
      {"Wednesday, june 19 2024", "%A, %B %d %Y", "2024-06-19", "00:00:00", ""},
      {"2024-06-19   7:05 pm", "%Y-%m-%d %I:%M %p", "2024-06-19", "19:05:00", ""},
      {"12:15 AM", "%I:%M %p", "", "00:15:00", ""},
      {"12:30:15.25", "%H:%M:%S%.f", "", "12:30:15.25", ""},
      {"12:30:15", "%H:%M:%S%.f", "", "12:30:15", ""},
      {"2024-06-19T12:00:00+0530", "%Y-%m-%dT%H:%M:%S%z", "2024-06-19", "12:00:00",
       "2024-06-19T12:00:00+05:30[+05:30]"},
      {"2024-06-19 12:00 Z", "%F %R %z", "2024-06-19", "12:00:00",
       "2024-06-19T12:00:00+00:00[UTC]"},
      {"2024-03-10 02:30 America/New_York", "%F %R %Z", "2024-03-10", "02:30:00",
       "2024-03-10T03:30:00-04:00[America/New_York]"},
      {"2024-07-01 12:00 +02:00 Europe/Paris", "%F %R %:z %Z", "2024-07-01", "12:00:00",
       "2024-07-01T12:00:00+02:00[Europe/Paris]"},
      {"2024-07-01 12:00 +01:00 Europe/Paris", "%F %R %:z %Z", "2024-07-01", "12:00:00", ""},
      {"2024-07-01 12:00 CEST", "%F %R %Z", "2024-07-01", "12:00:00", ""},
      {"2024-06-19 13:00 pm", "%F %I:%M %p", "2024-06-19", "", ""},
      {"Monday 2024-06-19", "%A %F", "", "00:00:00", ""},  // 19 June 2024 was a Wednesday
      {"2023-02-29", "%F", "", "00:00:00", ""},
  };
  for (const auto& c : kCases) {
    auto f = parse_fields(c.text, c.format);
    ASSERT_TRUE(f) << c.text << ": " << f.error().message;
    auto date = fields_to_date(*f);
    EXPECT_EQ(date ? format_date(*date) : "", c.date) << c.text;
    auto time = fields_to_time(*f);
    EXPECT_EQ(time ? format_time(*time) : "", c.time) << c.text;
    auto zoned = fields_to_zoned(*f);
    EXPECT_EQ(zoned ? format_zoned(*zoned) : "", c.zoned) << c.text;
  }
}

// Positions count from 0; position 10 is the trailing space. Errors in the format itself carry no
// "does not match" prefix.
TEST_F(DatetimeStrftime, ParseRejects) {
  struct Case {
    std::string text, format, message;
  };
  const Case kCases[] = {
      {"2026-04-02 ", "%Y-%m-%d",
       "text '2026-04-02 ' does not match format '%Y-%m-%d': expected end of text at position 10"},
      {"2026/04/02", "%Y-%m-%d",
       "text '2026/04/02' does not match format '%Y-%m-%d': expected '-' at position 4"},
      {"x", "%d", "text 'x' does not match format '%d': expected a day for %d at position 0"},
      {"12", "%Q", "unknown conversion %Q in format '%Q'"},
      {"12", "%H%", "format '%H%' ends inside a conversion"},
      {"12:00 xm", "%H:%M %p",
       "text '12:00 xm' does not match format '%H:%M %p': expected AM or PM for %p at position 6"},
  };
  for (const auto& c : kCases) {
    auto f = parse_fields(c.text, c.format);
    ASSERT_FALSE(f) << c.text;
    EXPECT_EQ(f.error().message, c.message);
  }
}

// Each conversion of the table: what formatting needs the value to carry (empty: nothing),
// and what parsing expects at a "!" (empty: it takes nothing there; "unknown": it does not
// parse).
TEST_F(DatetimeStrftime, EveryConversionNeedsAndExpects) {
  struct Case {
    std::string conv, needs, expects;
  };
  const Case kCases[] = {
      {"%Y", "a date", "a year"},
      {"%C", "a date", "a century"},
      {"%y", "a date", "a two-digit year"},
      {"%m", "a date", "a month"},
      {"%d", "a date", "a day"},
      {"%e", "a date", "a day"},
      {"%j", "a date", "a day of the year"},
      {"%a", "a date", "a weekday name"},
      {"%A", "a date", "a weekday name"},
      {"%b", "a date", "a month name"},
      {"%h", "a date", "a month name"},
      {"%B", "a date", "a month name"},
      {"%u", "a date", "a weekday number 1-7"},
      {"%w", "a date", "a weekday number 0-6"},
      {"%G", "a date", "unknown"},
      {"%V", "a date", "unknown"},
      {"%H", "a time of day", "an hour"},
      {"%I", "a time of day", "an hour"},
      {"%M", "a time of day", "a minute"},
      {"%S", "a time of day", "a second"},
      {"%f", "a time of day", "fraction digits"},
      {"%.f", "a time of day", ""},
      {"%p", "a time of day", "AM or PM"},
      {"%z", "a time zone", "a UTC offset"},
      {"%:z", "a time zone", "a UTC offset"},
      {"%Z", "a time zone", "a time zone name"},
      {"%n", "", ""},
      {"%t", "", ""},
      {"%%", "", "'%'"},
  };
  for (const auto& c : kCases) {
    // An empty FormatInput carries nothing, so every conversion that needs part of a value must
    // fail with that part named.
    auto out = format(c.conv, FormatInput{});
    if (c.needs.empty())
      EXPECT_TRUE(out) << c.conv;
    else
      EXPECT_EQ(out ? "" : out.error().message,
                c.conv + " needs " + c.needs + ", which the value does not carry");
    // "!" fits no field. A conversion that takes nothing leaves it unread and fails expecting end
    // of text; the others fail at position 0 and name what they wanted.
    auto parsed = parse_fields("!", c.conv);
    ASSERT_FALSE(parsed) << c.conv;
    const std::string head = "text '!' does not match format '" + c.conv + "': expected ";
    // %G and %V format but have no parser, so they are reported as unknown conversions when
    // parsing.
    std::string want = c.expects == "unknown"
                           ? "unknown conversion " + c.conv + " in format '" + c.conv + "'"
                       : c.expects.empty() ? head + "end of text at position 0"
                                           : head + c.expects + " for " + c.conv + " at position 0";
    EXPECT_EQ(parsed.error().message, want);
  }
}

}  // namespace
}  // namespace tabrix::datetime
