/*
 * Tests the Registry of custom value types and custom functions using small test doubles.
 * TestHandler claims literals by prefix, renders values as <tag:data> and gives a fixed operator
 * answer. MinimalHandler overrides only the required operations, so the base-class defaults show
 * through. TestFunction returns its own name as text, which shows which function a call reached.
 * Each test builds a fresh Registry and checks refusals, the order in which handlers are asked,
 * rendering and number coercion, the version counter, copy and move behaviour, and a Sheet built
 * on a shared registry. Checks on shared_ptr use_count show which objects the registry kept or
 * dropped.
 */
#include "core/registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/sheet.h"

namespace tabrix {
namespace {

// A handler whose values are Custom(tag, data). It claims texts that start with `prefix`,
// shows values as "<tag:data>", reads `data` as a number, and optionally answers every
// binary_op pair with `op_answer`.
class TestHandler : public CustomTypeHandler {
 public:
  // An empty prefix makes parse_literal decline every text, so a handler built with only a tag
  // never claims literals.
  TestHandler(std::string tag, std::string prefix = {}, BinaryOpAnswer op_answer = {})
      : tag_(std::move(tag)), prefix_(std::move(prefix)), op_answer_(std::move(op_answer)) {}
  std::string type_tag() const override { return tag_; }
  std::optional<CustomValue> parse_literal(std::string_view text) const override {
    // The stored data is the whole text, prefix included: prefix "12" and text "12:00" give
    // Custom("first", "12:00").
    if (prefix_.empty() || !text.starts_with(prefix_)) return std::nullopt;
    return CustomValue{tag_, std::string(text)};
  }
  std::string display(const CellValue& v) const override {
    // Reads the data without checking the tag, because the registry only hands this handler values
    // whose tag it owns. The unknown-tag cases in RenderAndCoerceNumber never reach it.
    return "<" + tag_ + ":" + v.as_custom().data + ">";
  }
  std::string edit_repr(const CellValue& v) const override { return v.as_custom().data; }
  // Ignores the operator and both operands, so a handler built with a non-empty answer claims
  // every pair, including values of other types. OperatorsAskHandlersInOrder relies on this.
  BinaryOpAnswer binary_op(BinaryOperator, const CellValue&, const CellValue&) const override {
    return op_answer_;
  }
  CompareAnswer compare(ComparisonOperator op, const CellValue& l,
                        const CellValue& r) const override {
    // Declines unless the left operand is one of this handler's values, which lets the registry
    // move on to the next handler. The right operand is not examined.
    if (!l.is_custom() || l.as_custom().type_tag != tag_) return std::nullopt;
    // The #VALUE! prefix lets the registry read the text back as a Value error whose detail is "no
    // order".
    if (op == ComparisonOperator::Lt) return fail(std::string("#VALUE! no order"));
    // Answered with whether the two whole values are equal; the tests only ask Eq on this path.
    return l == r;
  }
  std::optional<double> as_number(const CellValue& v) const override {
    // Goes through parse_number on the data, so "12.5" gives 12.5 and "abc" gives no number.
    return parse_number(v.as_custom().data);
  }

 private:
  std::string tag_, prefix_;
  BinaryOpAnswer op_answer_;
};

// A handler that supplies only the required operations, to observe the defaults.
class MinimalHandler : public CustomTypeHandler {
 public:
  // The tag is fixed, so a second MinimalHandler in the same registry is refused as a duplicate.
  std::string type_tag() const override { return "minimal"; }
  std::string display(const CellValue&) const override { return "shown"; }
  std::string edit_repr(const CellValue&) const override { return "edited"; }
  CompareAnswer compare(ComparisonOperator, const CellValue&, const CellValue&) const override {
    return std::nullopt;
  }
};

class TestFunction : public CustomFunction {
 public:
  explicit TestFunction(std::string name) : name_(std::move(name)) {}
  std::string name() const override { return name_; }
  // Ignores its arguments and returns its name, so a formula's result shows which registered
  // function it reached.
  Result<CellValue, std::string> call(const std::vector<CellValue>&) const override {
    return CellValue::string(name_);
  }

 private:
  std::string name_;
};

// Tests hold the shared_ptr themselves, so use_count can show whether the registry kept a
// reference.
std::shared_ptr<TestFunction> fn(std::string name) {
  return std::make_shared<TestFunction>(std::move(name));
}

// Pins each operator's integer code and printed text, so reordering either enum or changing
// operator_text fails here.
TEST(RegistryTest, OperatorCodesAndTexts) {
  struct Case {
    BinaryOperator op;
    int code;
    std::string_view text;
  };
  for (auto [op, code, text] : {Case{BinaryOperator::Add, 0, "+"},
                                {BinaryOperator::Sub, 1, "-"},
                                {BinaryOperator::Mul, 2, "*"},
                                {BinaryOperator::Div, 3, "/"},
                                {BinaryOperator::Pow, 4, "^"},
                                {BinaryOperator::Mod, 5, "%"},
                                {BinaryOperator::Concat, 6, "&"}}) {
    EXPECT_EQ(int(op), code);
    EXPECT_EQ(operator_text(op), text);
  }
  struct CmpCase {
    ComparisonOperator op;
    int code;
    std::string_view text;
  };
  for (auto [op, code, text] : {CmpCase{ComparisonOperator::Eq, 0, "="},
                                {ComparisonOperator::Ne, 1, "<>"},
                                {ComparisonOperator::Lt, 2, "<"},
                                {ComparisonOperator::Le, 3, "<="},
                                {ComparisonOperator::Gt, 4, ">"},
                                {ComparisonOperator::Ge, 5, ">="}}) {
    EXPECT_EQ(int(op), code);
    EXPECT_EQ(operator_text(op), text);
  }
}

// Tags are compared exactly: "money" and "Money" are both accepted, and so is the empty tag.
TEST(RegistryTest, TypeTagsAreDistinctAndCaseSensitive) {
  Registry r;
  EXPECT_TRUE(r.register_type(std::make_shared<TestHandler>("money")));
  EXPECT_TRUE(r.register_type(std::make_shared<TestHandler>("Money")));
  EXPECT_TRUE(r.register_type(std::make_shared<TestHandler>("")));  // not validated here
  auto dup = std::make_shared<TestHandler>("money");
  // The duplicate "money" is refused and the count stays at three. A use_count of 1 afterwards
  // shows the registry did not keep the refused handler.
  auto status = r.register_type(dup);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().kind, RegistryError::Kind::DuplicateTypeTag);
  EXPECT_EQ(status.error().display(), "custom type tag already registered: money");
  EXPECT_EQ(r.types().size(), 3u);
  EXPECT_EQ(dup.use_count(), 1);  // the refused handler is not kept
}

// A custom name is refused if, after upper-casing, it matches a built-in name or alias. Between
// custom names, only ASCII case is folded.
TEST(RegistryTest, FunctionNameCollisions) {
  struct Case {
    std::string name;
    bool collides;
  } cases[] = {
      {"sum", true},
      {"Avg", true},
      {"mean", true},        // built-in names and aliases
      {"\xC5\xBFum", true},  // "ſum": upper-cases to SUM
      {"sum2", false},
      {"myfn", false},
      {"MYFN", true},    // equal to myfn ignoring ASCII case
      {"my_fn", false},  // a different name
      {"\xC3\xBF"
       "fn",
       false},  // "ÿfn"
      {"\xC5\xB8"
       "FN",
       false},  // "ŸFN": only ASCII case is folded between customs
  };
  // One registry serves every case, so "MYFN" is refused because "myfn" was accepted earlier in
  // the same loop; the order of the cases matters.
  Registry r;
  for (const auto& c : cases) {
    auto f = fn(c.name);
    auto status = r.register_function(f);
    EXPECT_EQ(!status, c.collides) << c.name;
    // A refused function is reported with its own name, and the registry drops its reference to
    // it.
    if (!status) {
      EXPECT_EQ(status.error().kind, RegistryError::Kind::FunctionNameCollision);
      EXPECT_EQ(status.error().display(), "custom function name collides with existing: " + c.name);
      EXPECT_EQ(f.use_count(), 1) << c.name;
    }
  }
  // Only the accepted names remain, kept in registration order.
  EXPECT_EQ(r.function_names(), (std::vector<std::string>{"sum2", "myfn", "my_fn",
                                                          "\xC3\xBF"
                                                          "fn",
                                                          "\xC5\xB8"
                                                          "FN"}));
}

// find_function folds ASCII case but needs the whole name: both a prefix and a longer name return
// nullptr.
TEST(RegistryTest, FindFunctionIgnoresAsciiCase) {
  Registry r;
  ASSERT_TRUE(r.register_function(fn("myFn")));
  ASSERT_TRUE(r.register_function(fn("other")));
  // The pointer returned is the registered object itself, found at its registration index.
  EXPECT_EQ(r.find_function("MYFN"), r.functions()[0].get());
  EXPECT_EQ(r.find_function("Other"), r.functions()[1].get());
  EXPECT_EQ(r.find_function("MYF"), nullptr);
  EXPECT_EQ(r.find_function("myfnx"), nullptr);
}

// Handlers are tried in registration order and the first answer wins: "12:00" starts with both
// "12" and "1" but goes to "first".
TEST(RegistryTest, ParseLiteralFirstHandlerWins) {
  Registry r;
  // With no handlers registered, every literal is declined.
  EXPECT_EQ(r.parse_literal("12:00"), std::nullopt);
  ASSERT_TRUE(r.register_type(std::make_shared<MinimalHandler>()));  // declines by default
  ASSERT_TRUE(r.register_type(std::make_shared<TestHandler>("first", "12")));
  ASSERT_TRUE(r.register_type(std::make_shared<TestHandler>("second", "1")));
  EXPECT_EQ(r.parse_literal("12:00"), CellValue::custom("first", "12:00"));
  EXPECT_EQ(r.parse_literal("1:00"), CellValue::custom("second", "1:00"));
  // The empty text starts with neither prefix, so no handler claims it.
  EXPECT_EQ(r.parse_literal(""), std::nullopt);
}

TEST(RegistryTest, HandlerDefaults) {
  MinimalHandler h;
  CellValue v = CellValue::custom("minimal", "x");
  EXPECT_EQ(h.parse_literal("x"), std::nullopt);
  // The default parse_with declines whatever the options say, just like the default parse_literal.
  EXPECT_EQ(h.parse_with("x", "opts"), std::nullopt);
  // Without overrides, a handler gives no operator answer and no number.
  EXPECT_EQ(h.binary_op(BinaryOperator::Add, v, v), std::nullopt);
  EXPECT_EQ(h.as_number(v), std::nullopt);
  // parse_with answers what parse_literal answers, ignoring the options.
  TestHandler t("t", "a");
  EXPECT_EQ(t.parse_with("abc", "ignored"), (CustomValue{"t", "abc"}));
  EXPECT_EQ(t.parse_with("xbc", "ignored"), std::nullopt);
}

TEST(RegistryTest, FunctionsAreStableUnlessTheyMarkThemselvesVolatile) {
  class Clock : public TestFunction {
   public:
    Clock() : TestFunction("CLOCK") {}
    bool is_volatile() const override { return true; }
  };
  Registry r;
  ASSERT_TRUE(r.register_function(fn("stable")).ok());
  ASSERT_TRUE(r.register_function(std::make_shared<Clock>()).ok());
  // Lookup ignores case, so "STABLE" reaches the function registered as "stable", and "clock"
  // reaches "CLOCK".
  EXPECT_FALSE(r.find_function("STABLE")->is_volatile());
  EXPECT_TRUE(r.find_function("clock")->is_volatile());
}

// Only what declares itself native is: handlers and functions written elsewhere (Python)
// keep the default. The version counts successful registrations alone.
TEST(RegistryTest, NativeDeclarationsAndVersion) {
  class NativeHandler : public MinimalHandler {
    bool is_native() const override { return true; }
  };
  Registry r;
  // An empty registry counts as native, and adding native handlers keeps it so.
  EXPECT_TRUE(r.types_native());
  EXPECT_EQ(r.version(), 0u);
  ASSERT_TRUE(r.register_type(std::make_shared<NativeHandler>()).ok());
  EXPECT_TRUE(r.types_native());
  // The refused handler changes neither types_native nor the version.
  EXPECT_FALSE(r.register_type(std::make_shared<MinimalHandler>()).ok());  // same tag
  EXPECT_TRUE(r.types_native());
  ASSERT_TRUE(r.register_type(std::make_shared<TestHandler>("t")).ok());
  // One non-native handler is enough to make types_native false.
  EXPECT_FALSE(r.types_native());
  ASSERT_TRUE(r.register_function(fn("f")).ok());
  // "F" collides with "f" ignoring case and is refused. The version therefore ends at 3: two types
  // and one function.
  EXPECT_FALSE(r.register_function(fn("F")).ok());
  EXPECT_FALSE(r.find_function("f")->is_native());
  EXPECT_EQ(r.version(), 3u);
}

// Custom values whose tag has no handler render their raw data and coerce to no number. The tag
// must match exactly for its handler to be used.
TEST(RegistryTest, RenderAndCoerceNumber) {
  Registry r;
  ASSERT_TRUE(r.register_type(std::make_shared<TestHandler>("money")));
  ASSERT_TRUE(r.register_type(std::make_shared<MinimalHandler>()));
  const double inf = INFINITY;
  struct Case {
    CellValue value;
    std::string text;
    std::optional<double> number;
  } cases[] = {
      {CellValue::number(1.5), "1.5", 1.5},
      {CellValue::number(-0.0), "-0", -0.0},
      {CellValue::string("1e3"), "1e3", 1000.0},
      {CellValue::string(" 1"), " 1", std::nullopt},  // untrimmed
      {CellValue::string("inf"), "inf", inf},
      {CellValue::string("x"), "x", std::nullopt},
      {CellValue::boolean(true), "TRUE", 1.0},
      {CellValue::boolean(false), "FALSE", 0.0},
      {CellValue(), "", std::nullopt},
      {CellValue::error(FormulaError::value("bad")), "#VALUE! bad", std::nullopt},
      {CellValue::custom("money", "12.5"), "<money:12.5>", 12.5},
      {CellValue::custom("money", "abc"), "<money:abc>", std::nullopt},
      {CellValue::custom("minimal", "7"), "shown", std::nullopt},  // default as_number
      {CellValue::custom("unknown", "7"), "7", std::nullopt},      // no handler: data, no number
      {CellValue::custom("Money", "7"), "7", std::nullopt},        // tags are case-sensitive
  };
  for (const auto& c : cases) {
    EXPECT_EQ(r.render(c.value), c.text) << c.text;
    auto n = r.coerce_number(c.value);
    EXPECT_EQ(n, c.number) << c.text;
    // -0.0 == 0.0, so EXPECT_EQ cannot see the sign. Comparing signbit confirms that coercion
    // keeps negative zero.
    if (n && c.number) {
      EXPECT_EQ(std::signbit(*n), std::signbit(*c.number)) << c.text;
    }
  }
  // append_render adds to an existing buffer rather than replacing it.
  std::string out = "a";
  r.append_render(out, CellValue::custom("money", "1"));
  EXPECT_EQ(out, "a<money:1>");
}

TEST(RegistryTest, OperatorsAskHandlersInOrder) {
  Registry r;
  CellValue a = CellValue::custom("a", "1"), b = CellValue::custom("b", "1");
  // With no handlers registered, binary_op returns no answer.
  EXPECT_EQ(r.binary_op(BinaryOperator::Add, a, CellValue::number(1)), std::nullopt);
  ASSERT_TRUE(r.register_type(std::make_shared<MinimalHandler>()));
  ASSERT_TRUE(r.register_type(std::make_shared<TestHandler>("a", "", CellValue::string("a op"))));
  ASSERT_TRUE(r.register_type(std::make_shared<TestHandler>("b", "", CellValue::string("b op"))));
  // The first answering handler decides, even for a value of another type.
  auto answer = r.binary_op(BinaryOperator::Add, b, CellValue::number(1));
  ASSERT_TRUE(answer && *answer);
  EXPECT_EQ(**answer, CellValue::string("a op"));

  auto eq = r.compare(ComparisonOperator::Eq, b, b);  // only handler b claims b on the left
  ASSERT_TRUE(eq && *eq);
  EXPECT_TRUE(**eq);
  // Handler "a" claims the left operand and fails on Lt. The result is a present but failed answer
  // whose error has been parsed into a FormulaError.
  auto lt = r.compare(ComparisonOperator::Lt, a, a);
  ASSERT_TRUE(lt && !*lt);
  EXPECT_EQ(lt->error(), FormulaError::value("no order"));  // the handler's text, read back
  // No handler claims tag "c" on the left. Handler "a" also declines because its compare checks
  // only the left operand, so the whole answer is nullopt.
  EXPECT_EQ(r.compare(ComparisonOperator::Eq, CellValue::custom("c", ""), a), std::nullopt);
}

// A function that fails with the text it is given.
class FailingFunction : public CustomFunction {
 public:
  FailingFunction(std::string name, std::string error)
      : name_(std::move(name)), error_(std::move(error)) {}
  std::string name() const override { return name_; }
  Result<CellValue, std::string> call(const std::vector<CellValue>&) const override {
    // Always fails with the stored text, so tests can feed each error spelling through the
    // registry.
    return fail(error_);
  }

 private:
  std::string name_, error_;
};

// The engine sees a function's error text as the kind the text stands for.
TEST(RegistryTest, FunctionErrorTextsAreReadBackIntoKinds) {
  // Texts carrying a known # prefix become that error kind, with any remaining words as the
  // detail. Plain text becomes an Other error.
  const std::pair<std::string, FormulaError> cases[] = {
      {"#VALUE! bad unit", FormulaError::value("bad unit")},
      {"#N/A", FormulaError::not_available()},
      {"#NUM!", FormulaError::num()},
      {"boom", FormulaError::other("boom")},
  };
  Registry r;
  for (const auto& [text, error] : cases) {
    ASSERT_TRUE(r.register_function(
        std::make_shared<FailingFunction>("F" + std::to_string(r.functions().size()), text)));
    // call_function_at takes an index into functions(); here it is the function just added.
    auto got = r.call_function_at(r.functions().size() - 1, {});
    ASSERT_FALSE(got.ok()) << text;
    EXPECT_EQ(got.error(), error) << text;
  }
}

TEST(RegistryTest, CopiesShareObjectsAndGrowApart) {
  Registry r;
  auto h = std::make_shared<TestHandler>("t");
  auto f = fn("f");
  ASSERT_TRUE(r.register_type(h));
  ASSERT_TRUE(r.register_function(f));
  // Copying shares the registered objects, which is why f's use_count is 3 (the local, r and
  // copy). Later registrations go to one copy only.
  Registry copy = r;
  EXPECT_EQ(copy.types()[0].get(), h.get());
  EXPECT_EQ(f.use_count(), 3);
  ASSERT_TRUE(copy.register_function(fn("g")));
  EXPECT_EQ(r.functions().size(), 1u);
  EXPECT_EQ(copy.functions().size(), 2u);
  EXPECT_EQ(r.find_function("G"), nullptr);
}

TEST(RegistryTest, IntoFunctionsKeepsOrderAndReleasesHandlers) {
  Registry r;
  auto h = std::make_shared<TestHandler>("t");
  ASSERT_TRUE(r.register_type(h));
  for (const char* name : {"c", "a", "b"}) ASSERT_TRUE(r.register_function(fn(name)));
  // into_functions consumes the registry, returns the functions in registration order and releases
  // the handlers. That leaves h as the sole owner.
  auto list = std::move(r).into_functions();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->name(), "c");
  EXPECT_EQ(list[1]->name(), "a");
  EXPECT_EQ(list[2]->name(), "b");
  EXPECT_EQ(h.use_count(), 1);
}

// A sheet built on a registry finds its functions and copies it on write: registering on the
// sheet leaves the caller's registry as it was.
TEST(RegistryTest, SheetOnASharedRegistry) {
  auto shared = std::make_shared<Registry>();
  ASSERT_TRUE(shared->register_function(fn("F")));
  // The sheet shares the caller's registry, and the formula reaches "F" through the lower-case
  // call f().
  Sheet sheet = Sheet::new_with_registry(shared);
  ASSERT_FALSE(sheet.set_cells({{"A1", "=f()"}}).has_value());
  // "F" returns its own name, so A1 shows the custom function was the one called.
  EXPECT_EQ(sheet.get("A1"), CellValue::string("F"));
  // Registering on the sheet copies the registry first, so shared still has one function while the
  // sheet's registry has two.
  ASSERT_TRUE(sheet.register_function(fn("G")));
  EXPECT_EQ(shared->functions().size(), 1u);
  EXPECT_EQ(sheet.registry()->functions().size(), 2u);
}

}  // namespace
}  // namespace tabrix
