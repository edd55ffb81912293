// The six handlers as the engine meets them through a registry: which type claims a typed-in
// text, parsing with a format, display, comparison, numeric readings and operator claims
// with their results and error texts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "core/registry.h"
#include "datetime/encoding.h"
#include "datetime/handlers.h"

namespace tabrix::datetime {
namespace {

// Each test gets a fresh registry holding every handler make_handlers returns; TZDIR points zone
// lookups at the system zone directory, and a failed registration fails the test.
class DatetimeHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZDIR", "/usr/share/zoneinfo", 1);
    for (auto& h : make_handlers()) ASSERT_TRUE(registry_.register_type(h));
  }
  Registry registry_;
};

// Builds a custom value from raw text without checking it, so tests can feed handlers data that
// does not decode.
CellValue V(std::string_view tag, std::string_view data) {
  return CellValue::custom(std::string(tag), std::string(data));
}

// Prints a claimed value as its tag and data; it reads as_custom unchecked, so only custom values
// are passed.
std::string shown(const std::optional<CellValue>& v) {
  if (!v) return "(declined)";
  return v->as_custom().type_tag + " " + v->as_custom().data;
}

TEST_F(DatetimeHandlers, LiteralClaims) {
  // An offset alone leaves a plain jdatetime, while a bracketed zone name gives a jzoned that
  // keeps the offset; spans come in short, word and ISO forms, with ago negating and P1W kept as
  // weeks.
  const std::pair<std::string, std::string> kCases[] = {
      {"2026-04-02", "jdate 2026-04-02"},
      {"2026-04-02T09:30", "jdatetime 2026-04-02T09:30:00"},
      {"2026-04-02T09:30:00+02:00", "jdatetime 2026-04-02T09:30:00"},
      {"2026-04-02T09:30:00+02:00[Europe/Paris]", "jzoned 2026-04-02T09:30:00+02:00[Europe/Paris]"},
      {"09:30", "jtime 09:30:00"},
      {"09:30:00.5", "jtime 09:30:00.5"},
      {"23:59:59.999999999", "jtime 23:59:59.999999999"},
      {"5d", "jspan P5D"},
      {"2h 30m", "jspan PT2H30M"},
      {"1 day", "jspan P1D"},
      {"P1W", "jspan P1W"},
      {"-P2D", "jspan -P2D"},
      {"1 day ago", "jspan -P1D"},
      // Declined by every handler: shaped like a type but not parsing, or not shaped.
      {"2026-02-30", "(declined)"},
      {"2026-04-02T09:30:00Z", "(declined)"},
      {"23:59:59.9999999999", "(declined)"},
      {"9:30", "(declined)"},
      {"2024", "(declined)"},
      {"-5", "(declined)"},
      {"1e3", "(declined)"},
      {"12.5", "(declined)"},
      {"Paris", "(declined)"},
      {"UTC", "(declined)"},
      {"", "(declined)"},
      {"2026-04-02T09:30:00+02:00[Mars/Base]", "(declined)"},
  };
  // parse_literal gives an empty optional when no handler claims the text, which shown prints as
  // declined; a bare zone name such as UTC is not claimed by the time zone type either.
  for (const auto& [text, want] : kCases)
    EXPECT_EQ(shown(registry_.parse_literal(text)), want) << text;
}

TEST_F(DatetimeHandlers, ParseWith) {
  struct Case {
    std::string tag, text, options, want;
  };
  const Case kCases[] = {
      {"jdate", "4/2", "%d/%m", "(declined)"},  // no year
      {"jdate", "04/02/2026", "%d/%m/%Y", "jdate 2026-02-04"},
      {"jdate", "2026-04-02", "", "jdate 2026-04-02"},
      {"jdate", "2026-04-02 ", "%Y-%m-%d", "(declined)"},
      {"jdate", "2026-4-2", "", "(declined)"},  // no format: the literal's shape test
      {"jspan", "5d", "%Y", "jspan P5D"},
      {"jtime", "7:05 pm", "%I:%M %p", "jtime 19:05:00"},
      {"jdatetime", "02.04.2026 09:30", "%d.%m.%Y %H:%M", "jdatetime 2026-04-02T09:30:00"},
      {"jdatetime", "09:30", "%H:%M", "(declined)"},
      {"jzoned", "02.04.2026 09:30 +0200", "%d.%m.%Y %H:%M %z",
       "jzoned 2026-04-02T09:30:00+02:00[+02:00]"},
      {"jzoned", "02.04.2026 09:30", "%d.%m.%Y %H:%M", "(declined)"},
      {"jtimezone", "UTC", "", "(declined)"},
  };
  for (const auto& c : kCases) {
    // find_type is dereferenced unchecked since every tag here was registered; the parsed tag and
    // data are rebuilt into a CellValue only to reuse shown.
    auto got = registry_.find_type(c.tag)->parse_with(c.text, c.options);
    std::optional<CellValue> value;
    if (got) value = CellValue::custom(got->type_tag, got->data);
    EXPECT_EQ(shown(value), c.want) << c.tag << " " << c.text;
  }
}

TEST_F(DatetimeHandlers, Display) {
  // Spans print unit by unit with mo for months, keep 90 minutes as 90m rather than 1h 30m, end in
  // ago when negative and show fractional seconds as ms; zoned values drop the fraction and show
  // the zone's abbreviation at that instant or the fixed offset; undecodable texts print as
  // stored.
  const std::pair<CellValue, std::string> kCases[] = {
      {V("jspan", "PT0S"), "0s"},
      {V("jspan", "P1Y2M3DT4H5M6S"), "1y 2mo 3d 4h 5m 6s"},
      {V("jspan", "PT90M"), "90m"},
      {V("jspan", "-PT2H30M"), "2h 30m ago"},
      {V("jspan", "PT1.5S"), "1s 500ms"},
      {V("jspan", "garbage"), "garbage"},
      {V("jdatetime", "2026-04-02T09:30:00"), "2026-04-02 09:30:00"},
      {V("jzoned", "2026-04-02T07:30:00+00:00[UTC]"), "2026-04-02 07:30:00 UTC"},
      {V("jzoned", "2026-04-02T09:30:00.7+02:00[Europe/Paris]"), "2026-04-02 09:30:00 CEST"},
      {V("jzoned", "2026-04-02T09:30:00+05:30[+05:30]"), "2026-04-02 09:30:00 +05:30"},
      {V("jzoned", "not a zoned value"), "not a zoned value"},
      {V("jdate", "2026-04-02"), "2026-04-02"},
      {V("jtimezone", "+05:30"), "+05:30"},
  };
  for (const auto& [value, want] : kCases) EXPECT_EQ(registry_.render(value), want) << want;
  // edit_repr gives back the stored ISO text, unlike the rendered 90m.
  EXPECT_EQ(registry_.find_type("jspan")->edit_repr(V("jspan", "PT90M")), "PT90M");
}

TEST_F(DatetimeHandlers, Compare) {
  using Op = ComparisonOperator;
  struct Case {
    Op op;
    CellValue l, r;
    std::string want;  // "TRUE", "FALSE", "(declined)" or the error text
  };
  // Zoned values compare as instants, so 09:30 in Paris at +02:00 equals 07:30 UTC; time zones
  // support only equality, and UTC and Etc/UTC count as different; a month is not a fixed number
  // of days, one month equalling 31 days but two only 59.
  const Case kCases[] = {
      {Op::Eq, V("jzoned", "2026-04-02T09:30:00+02:00[Europe/Paris]"),
       V("jzoned", "2026-04-02T07:30:00+00:00[UTC]"), "TRUE"},
      {Op::Lt, V("jzoned", "2026-04-02T09:30:00+02:00[Europe/Paris]"),
       V("jzoned", "2026-04-02T07:30:00.1+00:00[UTC]"), "TRUE"},
      {Op::Lt, V("jtimezone", "UTC"), V("jtimezone", "UTC"), "(declined)"},
      {Op::Eq, V("jtimezone", "UTC"), V("jtimezone", "UTC"), "TRUE"},
      {Op::Ne, V("jtimezone", "UTC"), V("jtimezone", "Etc/UTC"), "TRUE"},
      {Op::Eq, V("jspan", "P1M"), V("jspan", "P31D"), "TRUE"},
      {Op::Eq, V("jspan", "P2M"), V("jspan", "P59D"), "TRUE"},
      {Op::Gt, V("jspan", "PT90M"), V("jspan", "PT1H"), "TRUE"},
      {Op::Le, V("jdate", "2026-04-02"), V("jdate", "2026-04-01"), "FALSE"},
      {Op::Ge, V("jdate", "-000001-12-31"), V("jdate", "0000-01-01"), "FALSE"},
      {Op::Lt, V("jtime", "09:30:00"), V("jtime", "09:30:00.000000001"), "TRUE"},
      {Op::Gt, V("jdatetime", "2026-04-02T00:00:00"), V("jdatetime", "2026-04-01T23:59:59"),
       "TRUE"},
      // Different date/time types, or a plain value: never compared by the pack.
      {Op::Eq, V("jdate", "2026-04-02"), V("jdatetime", "2026-04-02T00:00:00"), "(declined)"},
      {Op::Eq, V("jdate", "2026-04-02"), CellValue::string("2026-04-02"), "(declined)"},
      // A text that does not decode: the parser's text, left operand first.
      {Op::Eq, V("jdate", "2026-02-30"), V("jdate", "x"),
       "day 30 is out of range for February 2026 (1..28)"},
      {Op::Eq, V("jdate", "2026-02-01"), V("jdate", "x"),
       "invalid date 'x': expected four-digit year at position 0"},
  };
  for (const auto& c : kCases) {
    auto got = registry_.compare(c.op, c.l, c.r);
    // The outer optional says whether any handler claimed the pair, the inner result holds either
    // the error or the boolean.
    std::string text = !got    ? "(declined)"
                       : !*got ? got->error().display()
                       : **got ? "TRUE"
                               : "FALSE";
    EXPECT_EQ(text, c.want) << c.l.display() << " " << c.r.display();
  }
}

TEST_F(DatetimeHandlers, AsNumber) {
  // Dates give days since 1970-01-01, times the fraction of a day, date-times both; zoned values
  // give whole seconds since the epoch, so 1.9 seconds reads 1 and 01:00 at +01:00 reads 0; spans,
  // zones and undecodable texts give no number.
  const std::pair<CellValue, std::optional<double>> kCases[] = {
      {V("jdate", "1970-01-02"), 1},
      {V("jdate", "1969-12-31"), -1},
      {V("jtime", "06:00:00"), 0.25},
      {V("jdatetime", "1970-01-01T12:00:00"), 0.5},
      {V("jdatetime", "1969-12-31T18:00:00"), -0.25},
      {V("jzoned", "1970-01-01T00:00:01.9+00:00[UTC]"), 1},
      {V("jzoned", "1970-01-01T01:00:00+01:00[Europe/Paris]"), 0},
      {V("jspan", "PT1H"), std::nullopt},
      {V("jtimezone", "UTC"), std::nullopt},
      {V("jdate", "2026-02-30"), std::nullopt},
  };
  // Comparing optionals makes a declined reading fail unless nullopt was expected; in the check
  // after the loop, 9999-12-31 is day 2932896 and noon adds 0.5.
  for (const auto& [value, want] : kCases)
    EXPECT_EQ(registry_.coerce_number(value), want) << value.display();
  // Exact before the division: a date-time far from 1970 keeps its fraction.
  EXPECT_DOUBLE_EQ(*registry_.coerce_number(V("jdatetime", "9999-12-31T12:00:00")), 2932896.5);
}

// Multiplying takes the scalar on either side, reads TRUE as 1 and the text 2 as 2, refuses
// fractions before decoding the span, and turns 1e300 into the largest 64-bit count, which the
// hours limit then rejects.
TEST_F(DatetimeHandlers, Arithmetic) {
  using Op = BinaryOperator;
  // Differences of dates give days and of zoned values clock hours, so a day apart in Paris is
  // PT24H; adding a month clamps 2024-01-31 to 02-29 and a 47-hour span moves a date by one whole
  // day; on a zoned value P1D keeps the wall clock, pushing 02:30 in the spring gap to 03:30,
  // while PT24H adds 24 real hours.
  struct Case {
    Op op;
    CellValue l, r;
    std::string want;  // "tag data", "(declined)" or the error text
  };
  const CellValue n3 = CellValue::number(3);
  // The shared tail of the calendar-unit error, which follows #VALUE!, the left tag and the
  // operator sign.
  const std::string kCalendar =
      " jspan: span has calendar units (years/months/weeks/days), which time has no anchor for";
  // Time plus span wraps around midnight, so 48 hours and the 175307616-hour limit, exactly
  // 7304484 days, both land back on noon; span plus time commutes but span minus time is not
  // claimed.
  const Case kCases[] = {
      {Op::Add, V("jtime", "23:30:00"), V("jspan", "PT1H"), "jtime 00:30:00"},
      {Op::Sub, V("jtime", "00:15:00"), V("jspan", "PT30M"), "jtime 23:45:00"},
      {Op::Add, V("jtime", "12:00:00"), V("jspan", "PT48H"), "jtime 12:00:00"},
      {Op::Add, V("jtime", "12:00:00"), V("jspan", "PT0.000000001S"), "jtime 12:00:00.000000001"},
      {Op::Add, V("jtime", "12:00:00"), V("jspan", "PT175307616H"), "jtime 12:00:00"},
      {Op::Add, V("jtime", "12:00:00"), V("jspan", "P1D"), "#VALUE! jtime +" + kCalendar},
      {Op::Sub, V("jtime", "12:00:00"), V("jspan", "P1D"), "#VALUE! jtime -" + kCalendar},
      {Op::Add, V("jspan", "PT1H"), V("jtime", "10:00:00"), "jtime 11:00:00"},
      {Op::Sub, V("jspan", "PT1H"), V("jtime", "10:00:00"), "(declined)"},
      {Op::Mul, V("jspan", "PT1H"), n3, "jspan PT3H"},
      {Op::Mul, n3, V("jspan", "PT1H"), "jspan PT3H"},
      {Op::Mul, V("jspan", "P1Y2M"), CellValue::number(-2), "jspan -P2Y4M"},
      {Op::Mul, V("jspan", "PT1H"), CellValue::number(0), "jspan PT0S"},
      {Op::Mul, V("jspan", "PT1H"), CellValue::boolean(true), "jspan PT1H"},
      {Op::Mul, V("jspan", "PT1H"), CellValue::string("2"), "jspan PT2H"},
      {Op::Mul, V("jspan", "PT1H"), CellValue::number(1.5),
       "#VALUE! span * value: scalar must be a whole number (fractional scaling not supported "
       "in v1)"},
      {Op::Mul, V("jspan", "PT1H"), CellValue::number(1e300),
       "hours count 9223372036854775807 is out of range (limit 175307616)"},
      {Op::Mul, V("jspan", "PT1H"), CellValue::empty(),
       "#VALUE! span * value: scalar must be a number"},
      {Op::Mul, V("jspan", "PT1H"), CellValue::string("x"),
       "#VALUE! span * value: scalar must be a number"},
      {Op::Mul, V("jspan", "PT1H"), V("jdate", "2026-01-01"),
       "#VALUE! span * value: scalar must be a number"},
      // The number is checked before the span is decoded.
      {Op::Mul, V("jspan", "bad"), CellValue::number(0.5),
       "#VALUE! span * value: scalar must be a whole number (fractional scaling not supported "
       "in v1)"},
      {Op::Mul, V("jspan", "bad"), n3, "invalid span 'bad': expected a number at position 0"},
      {Op::Mul, V("jspan", "P10000Y"), CellValue::number(2),
       "years count 20000 is out of range (limit 19998)"},
      {Op::Mul, V("jspan", "PT1H"), V("jspan", "PT1H"), "(declined)"},
      {Op::Sub, V("jspan", "PT30M"), V("jspan", "PT45M"), "jspan -PT15M"},
      {Op::Add, V("jspan", "PT1H"), V("jspan", "PT30M"), "jspan PT1H30M"},
      {Op::Sub, V("jdate", "2026-03-01"), V("jdate", "2026-02-01"), "jspan P28D"},
      {Op::Sub, V("jdate", "2026-02-01"), V("jdate", "2026-03-01"), "jspan -P28D"},
      {Op::Sub, V("jdate", "2026-01-01"), V("jdate", "2026-01-01"), "jspan PT0S"},
      {Op::Sub, V("jdate", "9999-12-31"), V("jdate", "-009999-01-01"), "jspan P7304483D"},
      {Op::Sub, V("jtime", "10:30:00"), V("jtime", "08:00:00"), "jspan PT2H30M"},
      {Op::Sub, V("jdatetime", "2026-04-02T12:00:00"), V("jdatetime", "2026-04-01T09:30:00"),
       "jspan P1DT2H30M"},
      {Op::Sub, V("jzoned", "2026-04-02T00:00:00+02:00[Europe/Paris]"),
       V("jzoned", "2026-04-01T00:00:00+02:00[Europe/Paris]"), "jspan PT24H"},
      // An hour apart across the spring shift, though the clocks show two.
      {Op::Sub, V("jzoned", "2024-03-31T03:00:00+02:00[Europe/Paris]"),
       V("jzoned", "2024-03-31T01:00:00+01:00[Europe/Paris]"), "jspan PT1H"},
      {Op::Add, V("jdate", "2024-01-31"), V("jspan", "P1M"), "jdate 2024-02-29"},
      {Op::Add, V("jspan", "P12D"), V("jdate", "2024-06-19"), "jdate 2024-07-01"},
      {Op::Sub, V("jdate", "2024-03-01"), V("jspan", "P1D"), "jdate 2024-02-29"},
      {Op::Add, V("jdate", "2024-03-01"), V("jspan", "PT47H"), "jdate 2024-03-02"},
      {Op::Add, V("jdate", "9999-12-31"), V("jspan", "P1D"),
       "day number 2932897 is outside the supported dates (-9999-01-01..9999-12-31)"},
      {Op::Add, V("jdatetime", "2024-01-31T22:00:00"), V("jspan", "P1MT3H"),
       "jdatetime 2024-03-01T01:00:00"},
      {Op::Sub, V("jdatetime", "2024-01-01T00:00:00"), V("jspan", "PT0.5S"),
       "jdatetime 2023-12-31T23:59:59.5"},
      // Calendar units on the wall clock, clock units on the instant.
      {Op::Add, V("jzoned", "2024-03-30T02:30:00+01:00[Europe/Paris]"), V("jspan", "P1D"),
       "jzoned 2024-03-31T03:30:00+02:00[Europe/Paris]"},
      {Op::Add, V("jzoned", "2024-03-30T12:00:00+01:00[Europe/Paris]"), V("jspan", "P1D"),
       "jzoned 2024-03-31T12:00:00+02:00[Europe/Paris]"},
      {Op::Add, V("jzoned", "2024-03-30T12:00:00+01:00[Europe/Paris]"), V("jspan", "PT24H"),
       "jzoned 2024-03-31T13:00:00+02:00[Europe/Paris]"},
      {Op::Sub, V("jzoned", "2024-03-31T03:00:00+02:00[Europe/Paris]"), V("jspan", "PT1H"),
       "jzoned 2024-03-31T01:00:00+01:00[Europe/Paris]"},
      {Op::Add, V("jzoned", "9999-12-31T23:00:00+00:00[UTC]"), V("jspan", "PT1H"),
       "day number 2932897 is outside the supported dates (-9999-01-01..9999-12-31)"},
      // Undecodable operands: the parser's text.
      {Op::Add, V("jdate", "2026-02-30"), V("jspan", "P1D"),
       "day 30 is out of range for February 2026 (1..28)"},
      {Op::Add, V("jdate", "2026-02-01"), V("jspan", "P1X"),
       "invalid span 'P1X': unknown designator 'X'"},
      // Pairs nobody claims.
      {Op::Sub, V("jspan", "P1D"), V("jdate", "2026-01-01"), "(declined)"},
      {Op::Add, V("jdate", "2026-01-01"), V("jdate", "2026-01-01"), "(declined)"},
      {Op::Sub, V("jdate", "2026-01-01"), V("jdatetime", "2026-01-01T00:00:00"), "(declined)"},
      {Op::Div, V("jspan", "P1D"), CellValue::number(2), "(declined)"},
      {Op::Add, V("jdate", "2026-01-01"), CellValue::number(1), "(declined)"},
      {Op::Sub, V("jtimezone", "UTC"), V("jtimezone", "UTC"), "(declined)"},
      {Op::Concat, V("jspan", "P1D"), V("jspan", "P1D"), "(declined)"},
  };
  for (const auto& c : kCases) {
    // binary_op nests the same way as compare: no value when unclaimed, else an error or the
    // resulting value; for P1MT3H the month goes first, clamping 2024-01-31T22:00 to 02-29, and
    // the three hours then carry into 1 March.
    auto got = registry_.binary_op(c.op, c.l, c.r);
    std::string text = !got ? "(declined)" : !*got ? got->error().display() : shown(got->value());
    EXPECT_EQ(text, c.want) << c.l.display() << " " << operator_text(c.op) << " " << c.r.display();
  }
}

}  // namespace
}  // namespace tabrix::datetime
