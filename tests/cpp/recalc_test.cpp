#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "../fuzz/sheet_script.h"
#include "core/recalc.h"
#include "core/sheet.h"
#include "datetime/datetime_pack.h"
#include "standard/standard_pack.h"
#include "url/url_pack.h"

namespace tabrix {
namespace {

// Sheets whose recalculations keep compiled formulas and orders between passes, each
// recalculation checked against the full pass from the same state (values bit for bit,
// spills, cycles and the number of passes); a disagreement throws.
TEST(Recalc, KeptPlansAgreeWithTheFullPass) {
  const char* scripts[] = {
      // Edits of literals under chains and spills, and a spill read through A1#.
      "sA1 1\nsA2 =A1*2\nsB1 =SEQUENCE(3,2)\nsC5 =SUM(B1#)\nsA1 5\nsA1 -0\nsA1 0\n",
      // A reader written before the spill it reads; a blocker appears and goes.
      "sB1 =A2*10\nsA1 =SEQUENCE(3)\nsA3 x\nsA3 \nsA1 =SEQUENCE(4)\nsB1 =A3*10\n",
      // Spills that keep moving until the last pass.
      "sA1 =A4+1\nsA2 =SEQUENCE(A1+1)\nsA4 =SEQUENCE(2)\nsB1 =A2#\nsA4 =SEQUENCE(3)\n",
      // A cycle, a literal edit inside it, and recovery.
      "sA1 =B1\nsB1 =A1\nsC1 =A1+1\nsC1 2\nsB1 1\nsB1 =C1\nsC1 3\n",
      // A function registered after its formula showed #NAME?.
      "sA1 =LATE(1,2)\nsB1 =A1+1\nf\nsC1 2\nsA1 =LATE(3)\n",
      // Pins over spills, removed and re-pinned in another shape.
      "pA1 1,2;3,4\nsB3 =SUM(A1:B2)\nsA1 =SEQUENCE(2,2)\nuA1\nsC1 =A1#\npA1 7\npA1 1;2;3\n",
      // Names changed, removed and redefined under unchanged formula texts.
      "nRATE =A1*2\nsA1 3\nsB1 =RATE+1\nnRATE =A1*3\nrRATE\nsA1 4\nnRATE 5\n",
      // Ranges beyond the dependency limit, and bounds that grow under whole columns.
      "sA1 1\nsB1 =SUM(A1:Z10000)\nsA1 2\nsC1 =SUM(A:A)\nsA99 3\nsA99 4\n",
      // Formula texts replaced by others: the same reads, other reads, into and out of a
      // cycle, a spilling formula re-shaped under a reader of its cells, a name appearing.
      "sA1 1\nsB1 =A1+1\nsC1 =B1*2\nsB1 =A1+2\nsB1 =A1-C1\nsB1 =A1+3\nsB1 =C1\n"
      "sD1 =SEQUENCE(2)\nsE1 =D2+1\nsD1 =SEQUENCE(3)\nsD1 =SEQUENCE(1)\nsD1 =SEQUENCE(2,2)\n"
      "sE1 =SUM(D1#)\nsE1 =E2\nsF1 =LATE(1)\nf\nsF1 =LATE(2)\nsF1 =K+1\nnK =A1\nsF1 =K+2\n",
      // Literals edited under readers and as the blocker of a spill, and edited back.
      "sA1 1\nsB1 =A1*2\nsA1 2\nsA1 2\nsA1 x\nsC1 =SEQUENCE(2)\nsC2 5\nsC2 6\nsA1 3\nsC2 \n"
      "sC2 7\nsA1 1\n",
      // A formula edited into one that does not parse, under a reader, then a spilling one.
      "sA1 =$B$1\nsA6 =A$1\nsA1 =A1:$C,2\nsA1 =SEQUENCE(3)\nsB1 =A2+1\nsA1 =SEQUENCE(\n",
      // Ids no reference reaches, and a typed-looking literal turning into a formula.
      "sa1 1\nsA01 =a1\nsB1 =A1\nsA1 7\nsA1 =1/0\nsA1 TRUE\n",
      // The date/time pack: literals it claims, kept results of its functions, and the
      // clocks, which move between recalculations while nothing they read changes.
      "d\nsA1 2026-03-28\nsB1 =DATEADD(A1, DAYS(2))\nsC1 =NOW()\nsD1 =TODAY()\n"
      "sE1 =UTCNOW()\nsF1 =FORMAT(C1, \"%H\")&B1\nsG1 1\nsG1 2\nsA1 2026-10-25\nsG1 3\n",
      // Formulas calling the packs before they are registered show #NAME? until then.
      "sA1 =DAYS(3)\nsB1 =XLOOKUP(2, C1:C3, D1:D3)\nsC2 2\nsD2 x\nk\nsE1 1\nd\nsE1 2\n",
      // The standard pack: lookups, conditions and a spill read by a pack function.
      "k\nsA1 3\nsA2 1\nsB1 =SORTBY(A1:A2, A1:A2)\nsC1 =SUMIF(A1:A2, \">1\")\n"
      "sC2 =MATCH(1, B1#, 0)\nsD1 =IFERROR(1/A2, -1)\nsA2 0\nsE1 5\nsA2 7\n",
      // Cells added where no input was: read by a range and by a reference (the plan is
      // rebuilt), read by nothing (taken into the plan), under a spill, beyond the bounds
      // that whole columns reach, then deleted and read; and beside a pin.
      "sA1 1\nsA5 2\nsE5 x\nsB1 =SUM(A1:A4)\nsC1 =A3+D2\nsD1 =SEQUENCE(2)\nsF1 =SUM(E:E)\n"
      "sH1 =SUM(A:A)\nsA2 5\nsA3 6\nsD3 9\nsC4 q\nsD2 7\nsA9 3\nsZ9 1\nsE3 4\nsE3 \n"
      "sG4 =C4\nsC4 r\n",
      "pA1 1;2\nsB1 =SUM(A1:A3)\nsC2 5\nsC3 6\nsA3 7\n",
      // A cell added beyond the bounds while no formula reads whole columns, then a formula
      // edited into one that does.
      "sA1 1\nsB1 2\nsD1 =SUM(Z1)\nsZ20 4\nsD1 =SUM(Z:Z)\nsZ30 5\n",
  };
  setenv("TABRIX_RECALC_CHECK", "1", 1);
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    EXPECT_NO_THROW(script::run(script));
  }
  unsetenv("TABRIX_RECALC_CHECK");
}

// A pass over maps that belong to no sheet: `plan` orders the cells or finds the cycle and
// evaluates nothing; `run` evaluates in order and spills.
TEST(RecalcPass, PlansThenRuns) {
  OrderedMap<std::string> inputs, names;
  OrderedMap<CellValue> typed;
  OrderedMap<SharedArray> pins;
  const auto registry = std::make_shared<Registry>();
  std::vector<std::string> formula_edits, literal_edits, added_literals;
  CellValues values;
  SpillState spill;
  const auto cache = make_recalc_cache();
  auto parts = [&](uint64_t structure) {
    return RecalcSheet{inputs,        typed,         names,          pins,   registry, structure,
                       formula_edits, literal_edits, added_literals, values, spill};
  };
  auto shown = [&](const char* id) {
    const CellValue* v = spill.placed.find(std::string_view(id));
    if (!v) v = values.find(std::string_view(id));
    return v ? v->display() : "(none)";
  };

  inputs.set("A1", "=C2&\"!\"");  // first in the order: nothing it reads is an input
  inputs.set("B1", "2");
  inputs.set("C1", "=SEQUENCE(2)");
  {
    RecalcPass pass(parts(1), *cache);
    ASSERT_EQ(pass.plan(), std::nullopt);
    EXPECT_EQ(shown("B1"), "(none)");  // planning evaluates nothing
    pass.run();
  }
  EXPECT_EQ(shown("B1"), "2");
  EXPECT_EQ(shown("C2"), "2");
  EXPECT_EQ(shown("A1"), "!");  // C2 was not routed to C1 yet: that needs a second pass
  ASSERT_NE(spill.regions.find("C1"), nullptr);
  {
    RecalcPass pass(parts(1), *cache);  // the same structure, routed by the new spill
    ASSERT_EQ(pass.plan(), std::nullopt);
    pass.run();
  }
  EXPECT_EQ(shown("A1"), "2!");

  inputs.set("A1", "=B1");
  inputs.set("B1", "=A1");
  RecalcPass pass(parts(2), *cache);
  EXPECT_EQ(pass.plan(), (std::vector<std::string>{"A1", "B1"}));
  EXPECT_EQ(spill.regions.find("C1"), nullptr);  // the spill state starts afresh
  EXPECT_EQ(shown("A1"), "2!");                  // values stay as they were
}

// A formula written before the spill it reads follows it in the next pass, whichever part of
// the spill its reference covers. SEQUENCE(4,3) at B2 writes 1..12 row by row into B2:D5;
// whole rows reach column B only (the bounds come from inputs).
TEST(Recalc, ReadersOfSpilledCellsFollowTheSpill) {
  const struct {
    const char* reader;
    double expected;
  } cases[] = {
      {"=C4", 8},          {"=SUM(C3:D4)", 28}, {"=SUM(A1:C3)", 12}, {"=SUM(D5:E6)", 12},
      {"=SUM(B2:D5)", 78}, {"=SUM(B:B)", 22},   {"=SUM(5:5)", 10},   {"=SUM(C4:C4)", 8},
      {"=SUM(A0:C3)", 12}, {"=SUM(B2#)", 78},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reader);
    Sheet sheet;
    ASSERT_FALSE(sheet.set_cells({{"A10", c.reader}, {"B2", "=SEQUENCE(4,3)"}}));
    EXPECT_EQ(sheet.get("A10"), CellValue::number(c.expected));
    // An edit of the spill reaches the reader over the kept plan.
    ASSERT_FALSE(sheet.set_cells({{"B2", "=SEQUENCE(4,3,2)"}}));
    EXPECT_NE(sheet.get("A10"), CellValue::number(c.expected));
  }
}

// Where an array may spill: a cell with a non-empty input, a region placed earlier in the
// pass (another formula's spill, or a pin larger than one cell) blocks it and its anchor shows
// #SPILL!, writing nothing; what was placed first keeps its cells. Placement follows the
// evaluation order, which for independent cells is the order of their inputs, pin anchors
// without an input last.
TEST(Recalc, SpillsStopAtInputsAndAtRegionsPlacedFirst) {
  const CellValue spill = CellValue::error(FormulaError::spill());
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> inputs;
    const char* pin;  // anchor of the pin [["p"], ["q"]], or null
    const char* blocked;
    const char* placed;  // the anchor that spills, or null
    const char* cell;    // a cell of the overlap and the value it shows
    CellValue shows;
  } cases[] = {
      {"a literal in the way",
       {{"A1", "=SEQUENCE(3)"}, {"A3", "x"}},
       nullptr,
       "A1",
       nullptr,
       "A3",
       CellValue::string("x")},
      {"a formula in the way, even one showing nothing",
       {{"A1", "=SEQUENCE(3)"}, {"A2", "=Z9"}},
       nullptr,
       "A1",
       nullptr,
       "A2",
       CellValue::empty()},
      {"the spill placed first wins",
       {{"B2", "=SEQUENCE(1,3)"}, {"C1", "=SEQUENCE(3)"}},
       nullptr,
       "C1",
       "B2",
       "C2",
       CellValue::number(2)},
      {"the other order",
       {{"C1", "=SEQUENCE(3)"}, {"B2", "=SEQUENCE(1,3)"}},
       nullptr,
       "B2",
       "C1",
       "C2",
       CellValue::number(2)},
      {"a pin placed first blocks a spill",
       {{"C1", "=1"}, {"B2", "=SEQUENCE(1,3)"}},
       "C1",
       "B2",
       "C1",
       "C2",
       CellValue::string("q")},
      {"a spill placed first blocks a pin",
       {{"B2", "=SEQUENCE(1,3)"}},
       "C1",
       "C1",
       "B2",
       "C2",
       CellValue::number(2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sheet sheet;
    if (c.pin) {
      ASSERT_FALSE(sheet.pin_value(c.pin, {{CellValue::string("p")}, {CellValue::string("q")}}));
    }
    ASSERT_FALSE(sheet.set_cells(c.inputs));
    EXPECT_EQ(sheet.get(c.blocked), spill);
    EXPECT_EQ(sheet.spill_at(c.blocked), nullptr);
    EXPECT_EQ(sheet.get(c.cell), c.shows);
    const std::string* owner = sheet.owner_of(c.cell);
    if (c.placed) {
      ASSERT_NE(sheet.spill_at(c.placed), nullptr);
      ASSERT_NE(owner, nullptr);
      EXPECT_EQ(*owner, c.placed);
    } else {
      EXPECT_EQ(owner, nullptr);
    }
    // The blocked array wrote none of its cells beyond the overlap either.
    const std::string beyond = c.blocked == std::string("A1")   ? "A3"
                               : c.blocked == std::string("B2") ? "D2"
                                                                : "C3";
    if (beyond != c.cell) {
      EXPECT_EQ(sheet.get(beyond), CellValue::empty()) << beyond;
    }
  }
  // The blocker goes, and the next recalculation places the array.
  Sheet sheet;
  ASSERT_FALSE(sheet.set_cells({{"A1", "=SEQUENCE(3)"}, {"A3", "x"}}));
  ASSERT_FALSE(sheet.set_cells({{"A3", ""}}));
  EXPECT_EQ(sheet.get("A3"), CellValue::number(3));
  ASSERT_NE(sheet.spill_at("A1"), nullptr);
}

// The packs written in C++ declare every function and handler native, so that formulas
// over them keep their results.
TEST(Recalc, PacksAreNative) {
  Sheet sheet;
  ASSERT_TRUE(datetime::register_on_sheet(sheet).ok());
  ASSERT_TRUE(standard::register_on_sheet(sheet).ok());
  ASSERT_TRUE(url::register_on_sheet(sheet).ok());
  const Registry& r = *sheet.registry();
  EXPECT_EQ(r.types().size(), 6u);
  EXPECT_TRUE(r.types_native());
  for (const auto& f : r.functions()) EXPECT_TRUE(f->is_native()) << f->name();
}

// A function that counts its calls and says it is native and volatile as told.
class Counted final : public CustomFunction {
 public:
  Counted(bool native, bool is_volatile, int& calls)
      : native_(native), volatile_(is_volatile), calls_(calls) {}
  std::string name() const override { return "COUNTED"; }
  Result<CellValue, std::string> call(const std::vector<CellValue>& args) const override {
    ++calls_;
    return args.at(0);
  }
  bool is_native() const override { return native_; }
  bool is_volatile() const override { return volatile_; }

 private:
  bool native_, volatile_;
  int& calls_;
};

// A handler that claims nothing and is not native, as one written in Python.
class Foreign final : public CustomTypeHandler {
 public:
  std::string type_tag() const override { return "foreign"; }
  std::string display(const CellValue&) const override { return ""; }
  std::string edit_repr(const CellValue&) const override { return ""; }
  CompareAnswer compare(ComparisonOperator, const CellValue&, const CellValue&) const override {
    return std::nullopt;
  }
};

// A recalculation skips a call only when the function is native and not volatile and every
// handler is native; an edit of what the call reads calls it again in every case.
TEST(Recalc, KeptResultsSkipOnlyNativeStableCalls) {
  struct Case {
    bool native, is_volatile, foreign_handler;
    int calls_after_unrelated_edit;
  };
  const Case cases[] = {
      {true, false, false, 0},
      {true, true, false, 1},
      {false, false, false, 1},
      {true, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.native << c.is_volatile << c.foreign_handler);
    Sheet sheet;
    int calls = 0;
    ASSERT_TRUE(
        sheet.register_function(std::make_shared<Counted>(c.native, c.is_volatile, calls)).ok());
    if (c.foreign_handler) {
      ASSERT_TRUE(sheet.register_type(std::make_shared<Foreign>()).ok());
    }
    sheet.set_cells({{"A1", "1"}, {"B1", "=COUNTED(A1)+1"}, {"C1", "2"}});
    ASSERT_EQ(calls, 1);
    sheet.set_cells({{"C1", "3"}});
    EXPECT_EQ(calls, 1 + c.calls_after_unrelated_edit);
    sheet.set_cells({{"A1", "4"}});
    EXPECT_EQ(calls, 2 + c.calls_after_unrelated_edit);
    EXPECT_EQ(sheet.get("B1"), CellValue::number(5));
  }
}

// Readers of one spill calling a function over all of it share one call per pass when the
// function is native and stable; any other function is called once per reader.
TEST(Recalc, PureCallsOverOneSpillAreMadeOncePerPass) {
  const struct {
    bool native, is_volatile;
    int calls;
  } cases[] = {{true, false, 1}, {true, true, 3}, {false, false, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.native << c.is_volatile);
    Sheet sheet;
    int calls = 0;
    ASSERT_TRUE(
        sheet.register_function(std::make_shared<Counted>(c.native, c.is_volatile, calls)).ok());
    sheet.set_cells({{"A1", "=SEQUENCE(3)"}});
    sheet.set_cells({{"B1", "=COUNTED(A1#)"}, {"B2", "=COUNTED(A1#)"}, {"B3", "=COUNTED(A1#)"}});
    EXPECT_EQ(calls, c.calls);
    for (const char* reader : {"B1", "B2", "B3"})
      EXPECT_EQ(sheet.get(reader), CellValue::number(1));
  }
}

// A handler registered for a tag that values already carry changes what formulas over them
// compute, though nothing they read changed: the registration drops what passes kept.
TEST(Recalc, ARegistrationDropsKeptResults) {
  setenv("TABRIX_RECALC_CHECK", "1", 1);
  Sheet sheet;
  unsetenv("TABRIX_RECALC_CHECK");
  sheet.set_cells_typed(
      {{"A1", CellValue::custom("jdate", "2026-03-28")}, {"B1", std::string("=A1+1")}});
  sheet.set_cells({{"C1", "1"}});
  const CellValue before = sheet.get("B1");
  ASSERT_TRUE(datetime::register_on_sheet(sheet).ok());
  EXPECT_NO_THROW(sheet.recalculate());
  EXPECT_EQ(sheet.get("B1"), CellValue::number(20540 + 1));  // days since 1970-01-01, plus one
  EXPECT_NE(sheet.get("B1"), before);
}

}  // namespace
}  // namespace tabrix
