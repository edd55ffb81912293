// Spans: unit limits and the shared sign, the ISO and friendly texts both ways, lengths
// from a reference date, balancing, sums and products.
#include <gtest/gtest.h>

#include <string>

#include "datetime/span.h"

namespace tabrix::datetime {
namespace {

// Parses a span for table cases and turns a parse failure into a test failure that carries the
// parser's message, then returns a default Span so the loop goes on to the next case instead of
// stopping.
Span S(std::string_view text) {
  auto s = parse_span(text);
  EXPECT_TRUE(s) << text << ": " << (s ? "" : s.error().message);
  return s ? *s : Span();
}

// Each row gives an input text, its ISO form and its friendly form. Zero prints as PT0S whichever
// designator it was written with, a leading "+" is dropped, lower case is accepted, and a negative
// span prints with "ago".
TEST(DatetimeSpan, ParseAndPrint) {
  struct Case {
    std::string text, iso, friendly;
  };
  // Fractions become smaller units in the friendly text and digits in the ISO text: "1s 500ms 3µs
  // 4ns" is 1 + 0.5 + 0.000003 + 0.000000004 s, which is PT1.500003004S. The last row sits exactly
  // at the seconds limit.
  const Case kCases[] = {
      {"P1Y2M3DT4H5M6S", "P1Y2M3DT4H5M6S", "1y 2mo 3d 4h 5m 6s"},
      {"PT90M", "PT90M", "90m"},
      {"-P3D", "-P3D", "3d ago"},
      {"PT0S", "PT0S", "0s"},
      {"P0D", "PT0S", "0s"},
      {"P1W2D", "P1W2D", "1w 2d"},
      {"PT1.5S", "PT1.5S", "1s 500ms"},
      {"pt0.000000001s", "PT0.000000001S", "1ns"},
      {"+PT2H", "PT2H", "2h"},
      {"2h 30m", "PT2H30M", "2h 30m"},
      {"1 day 3 hours", "P1DT3H", "1d 3h"},
      {"5d", "P5D", "5d"},
      {"1 day ago", "-P1D", "1d ago"},
      {"2h30m", "PT2H30M", "2h 30m"},
      {"1 year, 2 months", "P1Y2M", "1y 2mo"},
      {"-2h", "-PT2H", "2h ago"},
      {"1s 500ms 3\xC2\xB5s 4ns", "PT1.500003004S", "1s 500ms 3\xC2\xB5s 4ns"},
      {"3 wks 4 min", "P3WT4M", "3w 4m"},
      {"PT631107417600.999999999S", "PT631107417600.999999999S",
       "631107417600s 999ms 999\xC2\xB5s 999ns"},
  };
  for (const auto& c : kCases) {
    Span s = S(c.text);
    EXPECT_EQ(format_iso(s), c.iso) << c.text;
    EXPECT_EQ(format_friendly(s), c.friendly) << c.text;
    // Reading the ISO text back must give the same ISO text, so the printer never writes something
    // the parser refuses or changes.
    EXPECT_EQ(format_iso(S(format_iso(s))), c.iso) << c.text;
  }
}

// Syntax errors carry the "invalid span" prefix with the input quoted. Range errors name the unit,
// the count and its limit, and have no prefix.
TEST(DatetimeSpan, ParseRejects) {
  struct Case {
    std::string text, message;
  };
  const Case kCases[] = {
      {"", "invalid span '': expected a number and a unit"},
      {"P", "invalid span 'P': expected at least one unit after 'P'"},
      {"PT", "invalid span 'PT': expected a clock unit after 'T'"},
      {"P1X", "invalid span 'P1X': unknown designator 'X'"},
      {"P1D2Y", "invalid span 'P1D2Y': designator 'Y' out of order"},
      {"P1.5D", "invalid span 'P1.5D': a fraction is accepted on seconds only"},
      {"PT1.1234567891S", "invalid span 'PT1.1234567891S': at most nine fraction digits"},
      {"P1", "invalid span 'P1': expected a designator after the number"},
      {"Paris", "invalid span 'Paris': expected a number at position 1"},
      {"5 parsecs", "invalid span '5 parsecs': unknown unit 'parsecs'"},
      {"5d 3d", "invalid span '5d 3d': days given twice"},
      {"1 day ago ago", "invalid span '1 day ago ago': expected a number at position 6"},
      {"-1 day ago", "invalid span '-1 day ago': 'ago' after a sign"},
      {"5", "invalid span '5': expected a unit at position 1"},
      {"5D", "invalid span '5D': expected a unit at position 1"},
      {"P20000Y", "years count 20000 is out of range (limit 19998)"},
      {"PT631107417601S", "seconds count 631107417601 is out of range (limit 631107417600)"},
      // Seconds and smaller units together stay below the seconds limit plus one, so that
      // their one ISO number of seconds reads back.
      {"631107417600s 1000ms",
       "milliseconds count 1000 brings seconds and smaller units to 631107417601 s or more"},
      {"P99999999999999999999999999999Y",
       "years count 99999999999999999999999999999 is out of range (limit 19998)"},
      {"PT9999999999999999999999999S",
       "seconds count 9999999999999999999999999 is out of range (limit 631107417600)"},
  };
  for (const auto& c : kCases) {
    auto s = parse_span(c.text);
    ASSERT_FALSE(s) << c.text;
    EXPECT_EQ(s.error().message, c.message);
  }
  // The limit is inclusive: 19998 years parses, while 20000 years fails with the Range kind rather
  // than Invalid.
  EXPECT_TRUE(parse_span("P19998Y"));
  EXPECT_EQ(parse_span("P20000Y").error().kind, Error::Kind::Range);
}

// A span holds one sign for all its units, so with() checks a new value against the sign of the
// units already set.
TEST(DatetimeSpan, UnitsShareOneSign) {
  Span s = *span_of(Unit::Hours, -2);
  EXPECT_EQ(s.get(Unit::Hours), -2);
  // A second negative unit matches the span's sign, so it is accepted.
  EXPECT_EQ(s.with(Unit::Minutes, -30)->get(Unit::Minutes), -30);
  auto mixed = s.with(Unit::Minutes, 30);
  ASSERT_FALSE(mixed);
  EXPECT_EQ(mixed.error().kind, Error::Kind::Invalid);
  EXPECT_EQ(mixed.error().message,
            "cannot set minutes to 30 in a negative span: all units share one sign");
  // Replacing the only non-zero unit may change the sign; clearing it gives zero.
  EXPECT_EQ(s.with(Unit::Hours, 3)->sign(), 1);
  EXPECT_TRUE(s.with(Unit::Hours, 0)->is_zero());
  // The nanoseconds bound is not symmetric: INT64_MIN is refused while INT64_MAX is accepted.
  EXPECT_FALSE(span_of(Unit::Nanoseconds, INT64_MIN));
  EXPECT_TRUE(span_of(Unit::Nanoseconds, INT64_MAX));
}

// Months and years have no fixed length, so they are measured forward from a reference date.
// Date{} starts in January 1970: one month is 31 days, two months are 31 + 28 = 59 days, and 1970
// has 365 days.
TEST(DatetimeSpan, LengthsAndComparison) {
  const Nanos day = kNanosPerDay;
  EXPECT_EQ(span_length(S("P1M"), Date{}), 31 * day);
  EXPECT_EQ(span_length(S("P1M"), Date{2024, 2, 1}), 29 * day);
  EXPECT_EQ(span_length(S("P2M"), Date{}), 59 * day);
  EXPECT_EQ(span_length(S("P1Y"), Date{}), 365 * day);
  // Counting back from 2024-03-31 lands on 2024-02-29: 1 day to March 1, then 30 more, which makes
  // 31.
  EXPECT_EQ(span_length(S("-P1M"), Date{2024, 3, 31}), -31 * day);  // to 2024-02-29
  EXPECT_EQ(span_length(S("P1M"), Date{2024, 1, 31}), 29 * day);    // clamped to 02-29
  EXPECT_EQ(span_length(S("PT1.5S"), Date{}), Nanos(1'500'000'000));
  // Every span within the limits measures from every date without overflow.
  EXPECT_EQ(span_length(S("-P19998Y"), Date{-9999, 1, 1}) / day,
            days_from_civil(-29997, 1, 1) - days_from_civil(-9999, 1, 1));
  // These equalities match the lengths measured from Date{} above: 31, 59 and 365 days. The result
  // is -1, 0 or 1.
  EXPECT_EQ(compare_spans(S("P1M"), S("P31D")), 0);
  EXPECT_EQ(compare_spans(S("P2M"), S("P59D")), 0);
  EXPECT_EQ(compare_spans(S("P1Y"), S("P365D")), 0);
  EXPECT_EQ(compare_spans(S("PT90M"), S("PT1H")), 1);
  EXPECT_EQ(compare_spans(S("-P1D"), S("PT0S")), -1);
}

// balance() splits a nanosecond count into units no larger than the one given. 26 hours stays
// PT26H when hours are the largest unit, and becomes P1DT2H when days are allowed.
TEST(DatetimeSpan, Balance) {
  const Nanos minute = Nanos(60) * kNanosPerSecond, hour = 60 * minute;
  struct Case {
    Nanos nanos;
    Unit largest;
    std::string iso;
  };
  const Case kCases[] = {
      {90 * minute, Unit::Hours, "PT1H30M"},
      {26 * hour, Unit::Hours, "PT26H"},
      {26 * hour, Unit::Days, "P1DT2H"},
      {-26 * hour - 1, Unit::Days, "-P1DT2H0.000000001S"},
      {15 * kNanosPerDay, Unit::Years, "P2W1D"},  // no calendar anchor: weeks at most
      {0, Unit::Hours, "PT0S"},
  };
  for (const auto& c : kCases) {
    auto s = balance(c.nanos, c.largest);
    ASSERT_TRUE(s) << c.iso;
    EXPECT_EQ(format_iso(*s), c.iso);
  }
  // The hours limit 175307616 is the seconds limit 631107417600 divided by 3600, so one hour more
  // fails.
  auto over = balance(Nanos(175'307'617) * hour, Unit::Hours);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "hours count 175307617 is out of range (limit 175307616)");
}

// Sums are measured from Date{}. The result is then balanced, so P1D + PT25H gives P2DT1H, and P1Y
// + -P1M gives P11M.
TEST(DatetimeSpan, SumsAndProducts) {
  struct Sum {
    std::string a, b, want;
  };
  const Sum kSums[] = {
      {"PT1H", "PT30M", "PT1H30M"}, {"PT30M", "-PT45M", "-PT15M"},
      {"P1M", "P31D", "P2M3D"},  // from 1970-01-01: Feb 1, then Mar 4
      {"P1Y", "-P1M", "P11M"},      {"P1D", "PT25H", "P2DT1H"},
      {"PT0S", "PT0S", "PT0S"},     {"P1M", "-P1M", "PT0S"},
      {"-P1Y", "-P1Y", "-P2Y"},
  };
  for (const auto& c : kSums) {
    auto s = add_spans(S(c.a), S(c.b), Date{});
    ASSERT_TRUE(s) << c.a << " + " << c.b << ": " << s.error().message;
    EXPECT_EQ(format_iso(*s), c.want) << c.a << " + " << c.b;
  }
  // A sum is checked against the unit limits: 19998 + 1 = 19999 years is over the limit.
  auto over = add_spans(S("P19998Y"), S("P1Y"), Date{});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "years count 19999 is out of range (limit 19998)");

  struct Product {
    std::string span;
    int64_t factor;
    std::string want;
  };
  // Each unit is multiplied by the factor, and a negative factor flips the shared sign. A zero
  // span stays zero even when multiplied by INT64_MAX.
  const Product kProducts[] = {
      {"PT1H", 3, "PT3H"},   {"P1Y2M", -2, "-P2Y4M"},     {"PT1H", 0, "PT0S"},
      {"-PT1H", -1, "PT1H"}, {"PT0S", INT64_MAX, "PT0S"},
  };
  for (const auto& c : kProducts) {
    auto s = multiply_span(S(c.span), c.factor);
    ASSERT_TRUE(s) << c.span;
    EXPECT_EQ(format_iso(*s), c.want);
  }
  EXPECT_EQ(multiply_span(S("P10000Y"), 2).error().message,
            "years count 20000 is out of range (limit 19998)");
  // The message shows the full product 1 × INT64_MAX against the hours limit.
  EXPECT_EQ(multiply_span(S("PT1H"), INT64_MAX).error().message,
            "hours count 9223372036854775807 is out of range (limit 175307616)");
  // A factor of INT64_MIN is refused even for a one-hour span.
  EXPECT_FALSE(multiply_span(S("PT1H"), INT64_MIN));
}

}  // namespace
}  // namespace tabrix::datetime
