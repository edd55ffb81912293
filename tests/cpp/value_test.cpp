/*
 * Unit tests for the value layer: number formatting and parsing, how cell values read as numbers
 * and display, how formula errors are read from text and from literals, sheet error display, array
 * shape checks and column lettering. Most tests walk a table of cases and stream the input, so a
 * failure names its case.
 */
#include "core/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tabrix {
namespace {

// number_text writes digits positionally and never in exponent form, as 1e21 and 5e-324 show. It
// uses the shortest digits that round-trip, so 0.1+0.2 keeps 17 digits. The literal
// 9007199254740993.0 already rounds to 2^53 in the source.
TEST(NumberText, Table) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double x;
    std::string text;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1.5, "1.5"},
      {-2, "-2"},
      {100, "100"},
      {3.25, "3.25"},
      {1e21, "1000000000000000000000"},
      {1e-7, "0.0000001"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3, "0.3333333333333333"},
      {9007199254740993.0, "9007199254740992"},
      {std::nan(""), "NaN"},
      {inf, "inf"},
      {-inf, "-inf"},
      {1e300, "1" + std::string(300, '0')},
      {5e-324, "0." + std::string(323, '0') + "5"},
      {123456.789, "123456.789"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.x), c.text) << c.x;
}

// Accepted forms are an optional sign, a bare leading or trailing point, an exponent with optional
// sign and case-insensitive INF/Infinity. Out-of-range values saturate to ±inf or zero. Anything
// with surrounding spaces, separators, hex or an incomplete exponent reads as none.
TEST(ParseNumber, Grammar) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"1e3", 1000},       {"+.5", 0.5},   {"5.", 5},        {"-5.25", -5.25}, {"INF", inf},
      {"-Infinity", -inf}, {"1e400", inf}, {"-1e400", -inf}, {"1e-400", 0},    {"2E+2", 200},
      {" 1", {}},          {"1 ", {}},     {"1,", {}},       {"", {}},         {".", {}},
      {"+", {}},           {"1e", {}},     {"1e+", {}},      {"0x10", {}},     {"1_000", {}},
      {"e5", {}},          {"infx", {}},   {"--1", {}},      {"1.2.3", {}},
  };
  for (const auto& c : cases) {
    auto got = parse_number(c.text);
    // ASSERT stops here on a mismatch, so the dereference of c.value below only runs when both
    // sides hold a number.
    ASSERT_EQ(got.has_value(), c.value.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(*got, *c.value) << c.text;
    }
  }
  // NaN cannot sit in the table because NaN never equals itself under EXPECT_EQ.
  auto nan = parse_number("-nan");
  ASSERT_TRUE(nan && std::isnan(*nan));
  // -1e-400 underflows to negative zero, which compares equal to 0, so only signbit can tell it
  // apart.
  EXPECT_TRUE(std::signbit(*parse_number("-1e-400")));
}

TEST(CellValue, AsNumberAndDisplay) {
  EXPECT_EQ(CellValue::boolean(true).as_number(), 1.0);
  EXPECT_EQ(CellValue::boolean(false).as_number(), 0.0);
  EXPECT_EQ(CellValue::string("2.5").as_number(), 2.5);
  // Empty, error and custom values give no number; booleans read as 1 and 0, and numeric text is
  // parsed.
  EXPECT_FALSE(CellValue::empty().as_number());
  EXPECT_FALSE(CellValue::error(FormulaError::ref()).as_number());
  EXPECT_FALSE(CellValue::custom("t", "1").as_number());

  EXPECT_EQ(CellValue::boolean(true).display(), "TRUE");
  EXPECT_EQ(CellValue::empty().display(), "");
  EXPECT_EQ(CellValue::custom("t", "data").display(), "data");
  EXPECT_EQ(CellValue::error(FormulaError::value("x")).display(), "#VALUE! x");
}

// Exact kind texts map to their kinds. Only #VALUE! and #SIZE! take a detail after any whitespace,
// including U+00A0. Trailing space is dropped after #CIRCULAR! but not after #N/A. Every other
// text becomes Other, holding the whole text.
TEST(FormulaError, DisplayAndFromText) {
  using K = FormulaError::Kind;
  struct Case {
    const char* text;
    FormulaError error;
  } cases[] = {
      {"#DIV/0!", {K::DivZero, {}}},
      {"#REF!", {K::Ref, {}}},
      {"#NAME?", {K::Name, {}}},
      {"#SPILL!", {K::Spill, {}}},
      {"#LOADING!", {K::Loading, {}}},
      {"#N/A", {K::NotAvailable, {}}},
      {"#VALUE!", {K::Value, {}}},
      {"#SIZE!", {K::Size, {}}},
      {"#NUM!", {K::Num, {}}},
      {"#NUM! x", {K::Other, "#NUM! x"}},  // no detail: only #VALUE! and #SIZE! carry one
      {"#CIRCULAR!", {K::Circular, {}}},
      {"#CIRCULAR!  ", {K::Circular, {}}},
      {"#CIRCULAR!\u3000", {K::Circular, {}}},
      {"#VALUE!   x", {K::Value, "x"}},
      {"#VALUE!x", {K::Value, "x"}},
      {"#VALUE! ", {K::Value, ""}},
      {"#SIZE!\u00a0big", {K::Size, "big"}},
      {"#CIRCULAR! Cycle detected involving: A1, B1",
       {K::Other, "#CIRCULAR! Cycle detected involving: A1, B1"}},
      {"#div/0!", {K::Other, "#div/0!"}},
      {"#N/A ", {K::Other, "#N/A "}},
      {"", {K::Other, ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(FormulaError::from_text(c.text), c.error) << c.text;

  // Every display text reads back to the same display text.
  for (const auto& c : cases) {
    // The round trip holds because Other displays its stored text unchanged.
    std::string shown = c.error.display();
    EXPECT_EQ(FormulaError::from_text(shown).display(), shown);
  }
  // An empty detail adds no trailing space.
  EXPECT_EQ(FormulaError::value("").display(), "#VALUE!");
  EXPECT_EQ(FormulaError::size("too big").display(), "#SIZE! too big");
}

// The literals a formula may write are exactly the kinds' texts without detail, each read
// into its own kind; a text with anything more is no literal.
TEST(FormulaError, FromLiteral) {
  for (const ErrorText& e : kErrorTexts) {
    auto got = FormulaError::from_literal(e.text);
    ASSERT_TRUE(got) << e.text;
    EXPECT_EQ(*got, (FormulaError{e.kind, {}})) << e.text;
    EXPECT_EQ(got->display(), e.text);
  }
  // Literals must match a kind text exactly, with no detail, trailing space or case change.
  for (const char* text : {"#NUM", "#VALUE! x", "#CIRCULAR! ", "#n/a", "", "NUM!"})
    EXPECT_FALSE(FormulaError::from_literal(text)) << text;
}

TEST(SheetError, Display) {
  EXPECT_EQ(SheetError::cycle({"A1", "B2"}).display(),
            "#CIRCULAR! Cycle detected involving: A1, B2");
  // An empty cycle still keeps the prefix and its trailing space.
  EXPECT_EQ(SheetError::cycle({}).display(), "#CIRCULAR! Cycle detected involving: ");
  EXPECT_EQ(SheetError::bad_name("Name must not be empty").display(), "Name must not be empty");
}

TEST(ArrayValue, ScalarAndFirst) {
  ArrayValue a = ArrayValue::scalar(CellValue::number(4));
  EXPECT_EQ(a.rows, 1u);
  EXPECT_EQ(a.cols, 1u);
  EXPECT_EQ(a.first(), CellValue::number(4));
  // With zero rows, first() falls back to an empty value instead of indexing data.
  EXPECT_EQ(ArrayValue(0, 3, {}).first(), CellValue::empty());
  // Two by two needs four cells but gets one, so the constructor aborts.
  EXPECT_DEATH(ArrayValue(2, 2, {CellValue()}), "shape/data mismatch");
}

// Columns are numbered from 1 in bijective base 26. 0 gives empty text, 702 = 26·26+26 gives ZZ,
// and 18278 = 26³+26²+26 gives ZZZ.
TEST(Types, IndexToColAndCellId) {
  EXPECT_EQ(types::index_to_col(0), "");
  EXPECT_EQ(types::index_to_col(1), "A");
  EXPECT_EQ(types::index_to_col(26), "Z");
  EXPECT_EQ(types::index_to_col(27), "AA");
  EXPECT_EQ(types::index_to_col(702), "ZZ");
  EXPECT_EQ(types::index_to_col(703), "AAA");
  EXPECT_EQ(types::index_to_col(18278), "ZZZ");
  EXPECT_EQ(types::cell_id("B", 12), "B12");
}

}  // namespace
}  // namespace tabrix
