// Installing a pack's types and functions on a sheet: order kept, the first failure returned,
// and what came before it left in place.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/pack_install.h"
#include "core/sheet.h"

namespace tabrix {
namespace {

struct Fn final : CustomFunction {
  explicit Fn(std::string n) : n_(std::move(n)) {}
  std::string name() const override { return n_; }
  Result<CellValue, std::string> call(const std::vector<CellValue>&) const override {
    return CellValue::empty();
  }
  std::string n_;
};

struct Type final : CustomTypeHandler {
  explicit Type(std::string t) : t_(std::move(t)) {}
  std::string type_tag() const override { return t_; }
  std::string display(const CellValue&) const override { return {}; }
  std::string edit_repr(const CellValue&) const override { return {}; }
  CompareAnswer compare(ComparisonOperator, const CellValue&, const CellValue&) const override {
    return std::nullopt;
  }
  std::string t_;
};

// Builds one Fn per name in the given order, so each test controls the order of registration and
// which names repeat.
Registry::FunctionList functions(std::vector<std::string> names) {
  Registry::FunctionList out;
  for (auto& n : names) out.push_back(std::make_shared<const Fn>(n));
  return out;
}

// Lists the sheet's registered type tags in registry order, to show which handlers an install left
// in place.
std::vector<std::string> type_tags(const Sheet& sheet) {
  std::vector<std::string> out;
  for (auto& t : sheet.registry()->types()) out.push_back(t->type_tag());
  return out;
}

TEST(PackInstall, RegisterFunctionsStopsAtTheFirstCollision) {
  Registry r;
  // "sum" collides with a built-in; "B" with "b" ignoring case.
  auto status = register_functions(r, functions({"A", "b", "B", "C"}));
  ASSERT_FALSE(status.ok());
  // The error names the entry that collided, "B", not the stored "b"; the two names registered
  // before it stay.
  EXPECT_EQ(status.error().name, "B");
  EXPECT_EQ(r.function_names(), (std::vector<std::string>{"A", "b"}));

  // A fresh Registry already holds the built-ins, so "X" registers and then "sum" fails.
  Registry builtin;
  status = register_functions(builtin, functions({"X", "sum"}));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().display(), "custom function name collides with existing: sum");
}

TEST(PackInstall, InstallFunctionsKeepsTheScratchOrder) {
  Sheet sheet;
  Registry scratch;
  ASSERT_TRUE(register_functions(scratch, functions({"Z", "A", "M"})).ok());
  ASSERT_TRUE(install_functions(sheet, std::move(scratch)).ok());
  // The sheet keeps the scratch registry's order, Z, A, M, rather than sorting the names.
  EXPECT_EQ(sheet.registry()->function_names(), (std::vector<std::string>{"Z", "A", "M"}));
}

// A name the sheet already holds stops the install there; no rollback.
TEST(PackInstall, InstallFunctionsStopsAtANameTheSheetHolds) {
  Sheet sheet;
  ASSERT_TRUE(sheet.register_function(std::make_shared<const Fn>("m")).ok());
  Registry scratch;
  ASSERT_TRUE(register_functions(scratch, functions({"Z", "A", "M", "Q"})).ok());
  auto status = install_functions(sheet, std::move(scratch));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().display(), "custom function name collides with existing: M");
  // "m" came first, then Z and A were installed before "M" met it; "Q" was never reached.
  EXPECT_EQ(sheet.registry()->function_names(), (std::vector<std::string>{"m", "Z", "A"}));
}

TEST(PackInstall, InstallTypesStopsAtATagTheSheetHolds) {
  Sheet sheet;
  ASSERT_TRUE(sheet.register_type(std::make_shared<const Type>("t2")).ok());
  Registry::TypeList handlers;
  for (const char* tag : {"t1", "t2", "t3"}) handlers.push_back(std::make_shared<const Type>(tag));
  auto status = install_types(sheet, std::move(handlers));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().display(), "custom type tag already registered: t2");
  // The "t2" registered first stays, followed by "t1"; "t3" is never installed.
  EXPECT_EQ(type_tags(sheet), (std::vector<std::string>{"t2", "t1"}));
}

}  // namespace
}  // namespace tabrix
