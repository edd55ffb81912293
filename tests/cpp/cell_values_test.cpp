#include "core/cell_values.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace tabrix {
namespace {

TEST(CanonicalPosition, ReadsOnlyWhatFormatCellIdWrites) {
  struct Case {
    const char* id;
    bool canonical;
    uint32_t row, col;  // 0-based, when canonical
  };
  const Case cases[] = {
      {"A1", true, 0, 0},
      {"B12", true, 11, 1},
      {"AA100", true, 99, 26},
      {"MWLQKWU4294967296", true, UINT32_MAX, UINT32_MAX - 1},  // last row, last column
      {"MWLQKWV1", false, 0, 0},                                // column 4294967296
      {"A4294967297", false, 0, 0},                             // row past the last
      {"a1", false, 0, 0},
      {"A01", false, 0, 0},
      {"A0", false, 0, 0},
      {"A+1", false, 0, 0},
      {" A1", false, 0, 0},
      {"A1 ", false, 0, 0},
      {"A", false, 0, 0},
      {"1", false, 0, 0},
      {"", false, 0, 0},
      {"A1B", false, 0, 0},
  };
  for (const Case& c : cases) {
    auto at = a1::canonical_position(c.id);
    ASSERT_EQ(at.has_value(), c.canonical) << c.id;
    if (!at) continue;
    EXPECT_EQ(at->row, c.row) << c.id;
    EXPECT_EQ(at->col, c.col) << c.id;
    EXPECT_EQ(range::format_cell_id(at->row, at->col), c.id);
  }
}

// Random sets and erases over canonical and non-canonical ids, checked against a model that
// looks every position up by the id format_cell_id writes for it.
TEST(CellValues, PositionLookupsMatchTheIdLookups) {
  // Rows 64 and 65 and 128 sit on both sides of the index's page boundaries.
  const char* ids[] = {"A1", "B1",  "A2",  "C3",  "a1",  "A01",  "B 1",
                       "Z9", "AA1", "A10", "A64", "A65", "B128", "AB129"};
  std::mt19937 rng(7);
  CellValues values;
  std::map<std::string, double> model;
  for (int step = 0; step < 2000; ++step) {
    std::string id = ids[rng() % std::size(ids)];
    if (rng() % 3 == 0) {
      EXPECT_EQ(values.erase(id), model.erase(id) == 1);
    } else {
      values.set(id, CellValue::number(step));
      model[id] = step;
    }
    if (step % 97 == 0) values.set("filler" + std::to_string(step), CellValue());
    if (step % 20) continue;
    // Rectangles read in one call hold what the model holds, from a corner off the pages'
    // first row as well.
    for (uint32_t top : {0u, 1u, 63u}) {
      std::vector<CellValue> rect;
      values.read_rect(CellCoord{top, 0}, 130 - top, 28, rect);
      for (uint32_t row = top; row < 130; ++row)
        for (uint32_t col = 0; col < 28; ++col) {
          auto it = model.find(range::format_cell_id(row, col));
          const CellValue& got = rect[(row - top) * 28 + col];
          ASSERT_EQ(got, it == model.end() ? CellValue() : CellValue::number(it->second))
              << step << " " << row << "," << col;
          const CellValue* by_position = values.find(CellCoord{row, col});
          ASSERT_EQ(by_position ? *by_position : CellValue(), got);
        }
    }
  }
}

TEST(CellValues, IndexSurvivesCompactionAndClear) {
  CellValues values;
  for (uint32_t r = 0; r < 1000; ++r) values.set(range::format_cell_id(r, 0), CellValue::number(r));
  for (uint32_t r = 0; r < 1000; ++r)
    if (r % 10) values.erase(range::format_cell_id(r, 0));  // compacts on the way
  for (uint32_t r = 0; r < 1000; ++r) {
    const CellValue* v = values.find(CellCoord{r, 0});
    ASSERT_EQ(v != nullptr, r % 10 == 0) << r;
    if (v) {
      EXPECT_EQ(v->as_double(), r);
    }
  }
  values.clear();
  EXPECT_EQ(values.find(CellCoord{0, 0}), nullptr);
  values.set("A1", CellValue::number(5));
  EXPECT_EQ(values.find(CellCoord{0, 0})->as_double(), 5);
}

TEST(CellValues, LastColumnIndexReadsTheColumnItsIdNames) {
  // format_cell_id writes column index 4294967295 with the letters of 4294967294.
  CellValues values;
  values.set(range::format_cell_id(3, UINT32_MAX - 1), CellValue::number(1));
  ASSERT_NE(values.find(CellCoord{3, UINT32_MAX}), nullptr);
  EXPECT_EQ(range::format_cell_id(3, UINT32_MAX), range::format_cell_id(3, UINT32_MAX - 1));
}

}  // namespace
}  // namespace tabrix
