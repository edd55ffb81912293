// The clock functions with a fixed clock and zone, and the table's volatile marks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/pack_function.h"
#include "datetime/civil.h"
#include "datetime/datetime_error.h"
#include "datetime/functions.h"

namespace tabrix::datetime {
namespace {

// Wraps every datetime table entry in a PackFunction once, in a static list so the returned
// references outlive each call; an unknown name records a failure and falls back to the first
// entry so the test can carry on.
const CustomFunction& function(std::string_view name) {
  static std::vector<std::shared_ptr<PackFunction>> all = [] {
    std::vector<std::shared_ptr<PackFunction>> out;
    for (const PackEntry* entry : datetime_entries())
      out.push_back(std::make_shared<PackFunction>(*entry));
    return out;
  }();
  for (auto& f : all)
    if (f->name() == name) return *f;
  ADD_FAILURE() << "no function " << name;
  return *all.front();
}

// Flattens a call's outcome to one string: the error text as is, a custom value as its tag and
// data, anything else through display.
std::string text(const Result<CellValue, std::string>& result) {
  if (!result) return result.error();
  const CellValue& v = *result;
  return v.is_custom() ? v.as_custom().type_tag + " " + v.as_custom().data : v.display();
}

// Fixes the clock and the local zone for one test and restores both after it.
class FixedClock : public ::testing::Test {
 protected:
  // The reading lives in a static so that read, a plain static function, can be installed as the
  // clock; each test assigns it before calling.
  static inline ClockReading reading{};
  static ClockReading read() { return reading; }

  // TZ is saved before it is overwritten, and set_clock's return is kept, so TearDown can put both
  // back.
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    saved_tz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    setenv("TZ", "Asia/Tokyo", 1);
    previous_ = set_clock(read);
  }
  void TearDown() override {
    set_clock(previous_);
    if (saved_tz_)
      setenv("TZ", saved_tz_->c_str(), 1);
    else
      unsetenv("TZ");
  }

 private:
  std::optional<std::string> saved_tz_;
  Clock previous_ = nullptr;
};

TEST_F(FixedClock, ReadsTheInjectedInstantInTheLocalZoneAndUtc) {
  // 2024-12-31T20:30:00.25Z is already 2025-01-01 in Tokyo.
  reading = {1735677000, 250000000};
  // TODAY takes the date in the local zone, so it shows the Tokyo date while UTCNOW stays on 31
  // December; the quarter second is kept in both zoned texts.
  struct Case {
    std::string_view name;
    std::string want;
  } cases[] = {
      {"NOW", "jzoned 2025-01-01T05:30:00.25+09:00[Asia/Tokyo]"},
      {"TODAY", "jdate 2025-01-01"},
      {"UTCNOW", "jzoned 2024-12-31T20:30:00.25+00:00[UTC]"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(function(c.name).call({})), c.want) << c.name;
}

TEST_F(FixedClock, AClockOutsideTheSupportedDatesIsAValueError) {
  // Seconds of plus or minus 2^50 lie millions of years outside the supported dates, and
  // nanoseconds of -1 or a full second fall outside 0..999999999; each must give the same error
  // for all three functions.
  for (ClockReading r : {ClockReading{int64_t(1) << 50, 0}, ClockReading{-(int64_t(1) << 50), 0},
                         ClockReading{0, -1}, ClockReading{0, 1000000000}}) {
    reading = r;
    for (std::string_view name : {"NOW", "TODAY", "UTCNOW"})
      EXPECT_EQ(
          text(function(name).call({})),
          "#VALUE! " + std::string(name) + ": the system clock is outside the supported range")
          << name << " at " << r.seconds;
  }
}

// Failures reach the evaluator as typed errors: the Value error with the function's detail or
// the mapped library error, never `Other`.
TEST(DatetimeTable, FailuresArriveAsTypedErrors) {
  auto entry = [](std::string_view name) -> const PackEntry& {
    for (const PackEntry* e : datetime_entries())
      if (e->name == name) return *e;
    ADD_FAILURE() << "no entry " << name;
    return *datetime_entries().front();
  };
  // Wraps each argument as a scalar ArrayValue, the form call_pack_entry takes.
  auto scalars = [](std::vector<CellValue> values) {
    std::vector<ArrayValue> out;
    for (auto& v : values) out.push_back(ArrayValue::scalar(std::move(v)));
    return out;
  };
  // The FORMAT case nests the inner detail in parentheses, and PARSE_DATE must match exactly what
  // map_datetime_err builds from the parser's own error.
  struct Case {
    std::string_view name;
    std::vector<CellValue> args;
    FormulaError want;
  } cases[] = {
      {"DATE",
       {CellValue::string("x"), CellValue::number(1), CellValue::number(1)},
       FormulaError::value("DATE: arg #1 must be a number")},
      {"DATE",
       {CellValue::number(1.5), CellValue::number(1), CellValue::number(1)},
       FormulaError::value("DATE: year must be a whole number")},
      {"FORMAT",
       {CellValue::custom("other", "x"), CellValue::string("%Y")},
       FormulaError::value(
           "FORMAT: arg #1 must be a date/time/datetime/zoned (format_custom_value: "
           "unsupported type other (need jdate, jtime, jdatetime, or jzoned))")},
      {"PARSE_DATE",
       {CellValue::string("2024-02-30")},
       map_datetime_err(parse_date("2024-02-30").error())},
  };
  for (const Case& c : cases) {
    auto args = scalars(c.args);
    auto got = call_pack_entry(entry(c.name), args, Registry());
    ASSERT_FALSE(got.ok()) << c.name;
    EXPECT_EQ(got.error(), c.want) << c.name;
  }
}

TEST(DatetimeTable, OnlyTheClockFunctionsAreVolatile) {
  std::vector<std::string> volatile_names;
  for (const PackEntry* entry : datetime_entries())
    if (PackFunction(*entry).is_volatile()) volatile_names.emplace_back(entry->name);
  // The vector comparison is ordered, so the three names must also appear in table order.
  EXPECT_EQ(volatile_names, (std::vector<std::string>{"TODAY", "NOW", "UTCNOW"}));
}

// Every count message opens with the function's name (TO_ZONED speaks as ZONED), and every
// function is listed as a plain custom function.
TEST(DatetimeTable, CountMessagesNameTheirFunction) {
  for (const PackEntry* entry : datetime_entries()) {
    std::string owner = entry->name == "TO_ZONED" ? "ZONED" : std::string(entry->name);
    EXPECT_TRUE(entry->arity_detail.starts_with(owner + ": expected ")) << entry->name;
    EXPECT_TRUE(entry->plain_catalog()) << entry->name;
  }
}

// Only loose bounds are checked against the real clock: nanoseconds within one second's range and
// seconds within five of std::time.
TEST(DatetimeTable, TheSystemClockIsNearTheHostClock) {
  ClockReading now = system_clock_now();
  EXPECT_GE(now.nanos, 0);
  EXPECT_LT(now.nanos, 1000000000);
  EXPECT_NEAR(double(now.seconds), double(std::time(nullptr)), 5.0);
}

}  // namespace
}  // namespace tabrix::datetime
