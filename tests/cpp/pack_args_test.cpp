// The argument readers every pack shares: their failures are Value errors whose detail names
// the function, shown here by their display texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pack_args.h"

namespace tabrix {
namespace {

TEST(PackArgs, FunctionErrorIsValueErrorNamingTheFunction) {
  auto failure = function_error("F", "arg #1 must be text");
  EXPECT_EQ(failure.error, FormulaError::value("F: arg #1 must be text"));
  EXPECT_EQ(failure.error.display(), "#VALUE! F: arg #1 must be text");
}

TEST(PackArgs, ArgAtCountsFromOne) {
  FunctionArgs args = {CellValue::number(7), CellValue::string("x")};
  EXPECT_EQ(arg_at(args, 0), nullptr);
  EXPECT_EQ(arg_at(args, 1), &args[0]);
  EXPECT_EQ(arg_at(args, 2), &args[1]);
  EXPECT_EQ(arg_at(args, 3), nullptr);
}

// Argument 1 of each case read as text and as a number; "missing" is an empty list.
TEST(PackArgs, TextAndNumberReaders) {
  struct Case {
    const char* label;
    FunctionArgs args;
    std::string text, number;
  } cases[] = {
      {"text", {CellValue::string("abc")}, "abc", "#VALUE! F: arg #1 must be a number"},
      {"numeric text", {CellValue::string("2.5")}, "2.5", "2.5"},
      {"number", {CellValue::number(42)}, "#VALUE! F: arg #1 must be text", "42"},
      {"boolean", {CellValue::boolean(true)}, "#VALUE! F: arg #1 must be text", "1"},
      {"empty",
       {CellValue::empty()},
       "#VALUE! F: arg #1 must be text",
       "#VALUE! F: arg #1 must be a number"},
      {"error",
       {CellValue::error(FormulaError::div_zero())},
       "#VALUE! F: arg #1 must be text",
       "#VALUE! F: arg #1 must be a number"},
      {"custom",
       {CellValue::custom("t", "1")},
       "#VALUE! F: arg #1 must be text",
       "#VALUE! F: arg #1 must be a number"},
      {"missing", {}, "#VALUE! F: arg #1 must be text", "#VALUE! F: missing arg #1"},
  };
  for (const auto& c : cases) {
    auto text = arg_text(c.args, 1, "F");
    EXPECT_EQ(text ? std::string(*text) : text.error().display(), c.text) << c.label;
    auto number = arg_number(c.args, 1, "F");
    EXPECT_EQ(number ? CellValue::number(*number).display() : number.error().display(), c.number)
        << c.label;
  }
}

}  // namespace
}  // namespace tabrix
