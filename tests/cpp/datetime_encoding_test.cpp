// The data texts: what each encoder writes, the three outcomes of each decoder, and the
// time zone values written from zone texts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "datetime/encoding.h"

namespace tabrix::datetime {
namespace {

class DatetimeEncoding : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TZDIR", "/usr/share/zoneinfo", 1); }
};

CellValue V(std::string_view tag, std::string_view data) {
  return CellValue::custom(std::string(tag), std::string(data));
}

TEST_F(DatetimeEncoding, Encoders) {
  struct Case {
    CellValue value;
    std::string tag, data;
  };
  const Case kCases[] = {
      {pack_date(Date{0, 1, 1}), "jdate", "0000-01-01"},
      {pack_date(Date{-1, 1, 1}), "jdate", "-000001-01-01"},
      {pack_time(Time{12, 0, 0, 100'000'000}), "jtime", "12:00:00.1"},
      {pack_datetime(DateTime{Date{2026, 4, 2}, Time{9, 30, 0, 0}}), "jdatetime",
       "2026-04-02T09:30:00"},
      {pack_span(Span()), "jspan", "PT0S"},
      {pack_span(*span_of(Unit::Days, -3)), "jspan", "-P3D"},
      {pack_timezone_iana("America/New_York"), "jtimezone", "America/New_York"},
      {pack_timezone_offset(0), "jtimezone", "+00:00"},
      {pack_timezone_offset(-3600), "jtimezone", "-01:00"},
      {pack_timezone_offset(19830), "jtimezone", "+05:30"},
      {pack_timezone_offset(-30), "jtimezone", "-00:00"},
      {pack_zoned(*zoned_at(0, 0, TimeZone::unknown())), "jzoned",
       "1970-01-01T00:00:00Z[Etc/Unknown]"},
  };
  for (const auto& c : kCases) {
    ASSERT_TRUE(c.value.is_custom());
    EXPECT_EQ(c.value.as_custom().type_tag, c.tag);
    EXPECT_EQ(c.value.as_custom().data, c.data);
  }
  // Writing a time zone value from its text.
  const std::pair<std::string, std::string> kZones[] = {
      {"UTC", "UTC"},         {"Z", "UTC"},      {"+0000", "UTC"},
      {"+05:30", "+05:30"},   {"-08", "-08:00"}, {"Europe/Paris", "Europe/Paris"},
      {"Etc/UTC", "Etc/UTC"},
  };
  for (const auto& [text, data] : kZones) {
    EXPECT_EQ(pack_timezone(*parse_timezone(text)).as_custom().data, data) << text;
  }
  EXPECT_EQ(pack_timezone(TimeZone::unknown()).as_custom().data, "+00:00");
}

TEST_F(DatetimeEncoding, DecoderOutcomes) {
  // Another tag, or no custom value at all: not this type, never invalid.
  EXPECT_FALSE(unpack_date(V("jdatetime", "2026-04-02T00:00:00")));
  EXPECT_FALSE(unpack_date(V("JDATE", "2026-04-02")));
  EXPECT_FALSE(unpack_span(CellValue::string("PT1H")));
  EXPECT_FALSE(unpack_zoned(CellValue::number(1)));
  // The tag matches but the text does not parse: invalid, with the parser's text.
  auto bad = unpack_date(V("jdate", "2026-02-30"));
  ASSERT_TRUE(bad);
  ASSERT_FALSE(*bad);
  EXPECT_EQ(bad->error().message, "day 30 is out of range for February 2026 (1..28)");
  auto bad_time = unpack_time(V("jtime", "09:30:00 "));
  ASSERT_TRUE(bad_time);
  EXPECT_FALSE(*bad_time);
  // Values, and each text an encoder writes decodes to the value it came from.
  EXPECT_EQ(unpack_date(V("jdate", "-000044-03-15"))->value().year, -44);
  const std::pair<std::string, std::string> kTexts[] = {
      {"jdate", "9999-12-31"},
      {"jtime", "00:00:00.000000001"},
      {"jdatetime", "-009999-01-01T00:00:00"},
      {"jzoned", "2026-04-02T09:30:00+02:00[Europe/Paris]"},
      {"jzoned", "2026-04-02T12:00:00+05:30[+05:30]"},
      {"jspan", "P1Y2M3DT4H5M6.5S"},
      {"jspan", "-PT0.000001S"},
  };
  for (const auto& [tag, data] : kTexts) {
    CellValue v = V(tag, data);
    CellValue again = tag == "jdate"       ? pack_date(unpack_date(v)->value())
                      : tag == "jtime"     ? pack_time(unpack_time(v)->value())
                      : tag == "jdatetime" ? pack_datetime(unpack_datetime(v)->value())
                      : tag == "jzoned"    ? pack_zoned(unpack_zoned(v)->value())
                                           : pack_span(unpack_span(v)->value());
    EXPECT_EQ(again, v) << data;
  }
}

}  // namespace
}  // namespace tabrix::datetime
