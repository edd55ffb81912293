// The array-aware entry kind of C++ packs: dispatch with shapes, argument counts, error
// guards in the evaluator, and the catalog data reaching list_functions and completion.
#include "core/pack_function.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/catalog.h"
#include "core/complete.h"
#include "core/evaluator.h"
#include "core/parser.h"

namespace tabrix {
namespace {

// SHAPE(a): the text "rows x cols" of its first argument.
Result<ArrayValue, FormulaError> shape_impl(std::span<const ArrayValue> args, const Registry&) {
  return ArrayValue::scalar(
      CellValue::string(std::to_string(args[0].rows) + "x" + std::to_string(args[0].cols)));
}

// CATCH(a, b): the display texts of its arguments' top-left values, joined with "|".
Result<ArrayValue, FormulaError> catch_impl(std::span<const ArrayValue> args, const Registry&) {
  std::string out;
  for (const auto& a : args) out += (out.empty() ? "" : "|") + a.first().display();
  return ArrayValue::scalar(CellValue::string(out));
}

constexpr BuiltinParam kOne[] = {{"a", "", false}, {"b", "", true}};
constexpr BuiltinParam kAny{"v", "", false};
constexpr BuiltinExample kExample[] = {{"=SHAPE({1,2})", "1x2"}};
const PackEntry kShape{"SHAPE", "Array", kOne, nullptr, "Shape.", kExample, shape_impl};
const PackEntry kCatch{"CATCH", "Logical", {}, &kAny, "Catch.", {}, catch_impl, kReceivesErrors};

std::shared_ptr<const Registry> pack_registry() {
  auto r = std::make_shared<Registry>();
  EXPECT_TRUE(r->register_function(std::make_shared<PackFunction>(kShape)).ok());
  EXPECT_TRUE(r->register_function(std::make_shared<PackFunction>(kCatch)).ok());
  return r;
}

std::string eval_text(std::string_view formula) {
  Evaluator ev([](CellCoord) { return CellValue::error(FormulaError::ref()); }, pack_registry(), 10,
               3);
  auto r = ev.evaluate(formula);
  return r ? r->display() : "fail " + r.error().display();
}

TEST(PackFunction, DispatchGuardsAndArity) {
  struct Case {
    std::string formula, expected;
  } cases[] = {
      {"=SHAPE({1,2,3;4,5,6})", "2x3"},
      {"=shape(A1:B4, 1)", "4x2"},
      {"=SHAPE()", "fail #VALUE! SHAPE: expected 1 to 2 args"},
      {"=SHAPE(1,2,3)", "fail #VALUE! SHAPE: expected 1 to 2 args"},
      {"=CATCH()", "fail #VALUE! CATCH: expected at least 1 arg"},
      // A failing argument arrives as its error value; the other arguments still count.
      {"=CATCH(1/0, 2, NOPE(), {1,2}+{1,2,3})",
       "#DIV/0!|2|#NAME?|#VALUE! incompatible array shapes"},
      // The guard holds only for the argument it wraps, at any depth.
      {"=CATCH(SHAPE(1/0))", "#DIV/0!"},
      {"=SHAPE(CATCH(1/0), 1/0)", "fail #DIV/0!"},
      {"=CATCH(CATCH(1/0)&\"x\", 1/0)", "#DIV/0!x|#DIV/0!"},
      {"=1+CATCH(A1:A100001)", "1#SIZE! range exceeds 100000 cells"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval_text(c.formula), c.expected) << c.formula;
}

TEST(PackFunction, CatalogCompletionAndFlattenedCall) {
  auto registry = pack_registry();
  auto all = list_functions_with_registry(*registry);
  ASSERT_EQ(all.size(), BUILTINS.size() + 2);
  const FunctionInfo& shape = all[BUILTINS.size()];
  EXPECT_EQ(shape.category, "Array");
  EXPECT_EQ(shape.params.size(), 2u);
  EXPECT_EQ(shape.examples.size(), 1u);
  EXPECT_EQ(signature_text(kShape), "SHAPE(a, b?)");

  auto list = complete("=SH", 3, {}, registry.get());
  ASSERT_EQ(list.items.size(), 1u);
  EXPECT_EQ(list.items[0].detail, "SHAPE(a, b?)");
  EXPECT_TRUE(complete("=SH", 3, {}).items.empty());  // without the registry: built-ins only

  auto help = signature_help_with_registry(*registry, "=SHAPE(1,", 9);
  ASSERT_TRUE(help.has_value());
  EXPECT_EQ(help->function.params[1].name, "b");
  EXPECT_EQ(help->active_param, 1u);

  auto r = PackFunction(kShape).call({CellValue::number(1)});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->display(), "1x1");
  EXPECT_EQ(PackFunction(kShape).call({}).error(), "#VALUE! SHAPE: expected 1 to 2 args");
}

// The one count message: the shared wording from the parameters, or the entry's own text
// with "{}" standing for the count given.
TEST(PackFunction, ArityDetail) {
  constexpr BuiltinParam kA[] = {{"a", "", false}};
  constexpr BuiltinParam kAB[] = {{"a", "", false}, {"b", "", false}};
  struct Case {
    PackEntry entry;
    size_t count;
    std::string want;
  } cases[] = {
      {{"F", "", kA, nullptr, "", {}, shape_impl}, 2, "F: expected 1 arg"},
      {{"F", "", kAB, nullptr, "", {}, shape_impl}, 0, "F: expected 2 args"},
      {{"F", "", {}, nullptr, "", {}, shape_impl}, 1, "F: expected 0 args"},
      {{"F", "", kOne, nullptr, "", {}, shape_impl}, 3, "F: expected 1 to 2 args"},
      {{"F", "", {}, &kAny, "", {}, shape_impl}, 0, "F: expected at least 1 arg"},
      {{"F", "", kA, nullptr, "", {}, shape_impl, 0, "F: expected 1 arg(s), got {}"},
       3,
       "F: expected 1 arg(s), got 3"},
      {{"F", "", kA, nullptr, "", {}, shape_impl, 0, "G: expected one (a)"},
       0,
       "G: expected one (a)"},
  };
  for (const auto& c : cases) EXPECT_EQ(arity_detail(c.entry, c.count), c.want) << c.want;
}

// FLAT(a, b?): the name and the texts of the flattened values it received; fails with the
// error an error literal in argument 1 writes ("#N/A"), or with a Value error whose detail is
// the rest of a text beginning "#VALUE! ".
Result<CellValue, FormulaError> flat_impl(const std::vector<CellValue>& args,
                                          const PackEntry& self) {
  if (args[0].is_string()) {
    std::string_view s = args[0].as_string();
    if (auto literal = FormulaError::from_literal(s)) return fail(*literal);
    if (s.starts_with("#VALUE! ")) return fail(FormulaError::value(std::string(s.substr(8))));
  }
  std::string out(self.name);
  for (const auto& v : args) out += " " + v.display();
  return CellValue::string(out);
}
// OWN(a): a built-in style entry that reads absent arguments itself.
Result<ArrayValue, FormulaError> own_impl(std::span<const ArrayValue> args, const Registry&) {
  return ArrayValue::scalar(CellValue::number(double(args.size())));
}
const PackEntry kFlat{"FLAT",
                      "Test",
                      kOne,
                      nullptr,
                      "Flat.",
                      kExample,
                      PackImpl::flat(flat_impl),
                      kPlainCatalog,
                      "FLAT takes 1 or 2, not {}"};
const PackEntry kOwn{"OWN", "Test", kOne, nullptr, "Own.", {}, own_impl, kOwnArity};

TEST(PackFunction, FlatEntriesCountFlattenedValuesAndListAsCustom) {
  auto r = std::make_shared<Registry>();
  ASSERT_TRUE(r->register_function(std::make_shared<PackFunction>(kFlat)).ok());
  ASSERT_TRUE(r->register_function(std::make_shared<PackFunction>(kOwn)).ok());
  Evaluator ev([](CellCoord) { return CellValue::number(5); }, r, 10, 3);
  struct Case {
    std::string formula, expected;
  } cases[] = {
      {"=FLAT(1, \"x\")", "FLAT 1 x"},
      {"=FLAT({1;2})", "FLAT 1 2"},  // one array argument, two values
      {"=FLAT(A1:A3)", "fail #VALUE! FLAT takes 1 or 2, not 3"},
      {"=FLAT()", "fail #VALUE! FLAT takes 1 or 2, not 0"},
      // The implementation's error arrives as it is.
      {"=FLAT(\"#N/A\")", "fail #N/A"},
      {"=FLAT(\"#VALUE! bad\")", "fail #VALUE! bad"},
      {"=OWN()", "0"},
      {"=OWN(1, 2, 3, 4)", "4"},
  };
  for (const auto& c : cases) {
    auto got = ev.evaluate(c.formula);
    EXPECT_EQ(got ? got->display() : "fail " + got.error().display(), c.expected) << c.formula;
  }
  // The flattened interface takes the values as they are.
  EXPECT_EQ(PackFunction(kFlat).call({}).error(), "#VALUE! FLAT takes 1 or 2, not 0");
  EXPECT_EQ(PackFunction(kFlat).call({CellValue::number(1)})->display(), "FLAT 1");

  // The catalog, completion and signature help give the minimal custom entry.
  auto all = list_functions_with_registry(*r);
  ASSERT_EQ(all.size(), BUILTINS.size() + 2);
  EXPECT_EQ(all[BUILTINS.size()], custom_function_info("FLAT"));
  EXPECT_EQ(all[BUILTINS.size() + 1].category, "Test");
  EXPECT_TRUE(complete("=FL", 3, {}, r.get()).items.empty());
  auto help = signature_help_with_registry(*r, "=FLAT(1,", 8);
  ASSERT_TRUE(help.has_value());
  EXPECT_EQ(help->function, custom_function_info("FLAT"));
  // The declaration itself still carries the parameters.
  EXPECT_EQ(signature_text(kFlat), "FLAT(a, b?)");
}

}  // namespace
}  // namespace tabrix
