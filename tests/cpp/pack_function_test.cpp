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

}  // namespace
}  // namespace tabrix
