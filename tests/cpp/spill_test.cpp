#include "core/spill.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>

namespace tabrix {
namespace {

SharedArray numbered(uint32_t rows, uint32_t cols, double base) {
  std::vector<CellValue> data;
  for (uint32_t k = 0; k < rows * cols; ++k) data.push_back(CellValue::number(base + k));
  return std::make_shared<const ArrayValue>(rows, cols, std::move(data));
}

// A model that knows every written cell: (row, col) -> (region number, value).
using Model = std::map<std::pair<uint32_t, uint32_t>, std::pair<size_t, double>>;

bool model_meets(const Model& model, CellCoord corner, uint32_t rows, uint32_t cols) {
  for (uint32_t i = 0; i < rows; ++i)
    for (uint32_t j = 0; j < cols; ++j)
      if (model.count({corner.row + i, corner.col + j})) return true;
  return false;
}

// Regions placed at random near the tiles' edges, checked cell by cell against the model:
// a few (every lookup scans them) and many (lookups go through the tiles).
TEST(PlacedSpills, LookupsMatchACellByCellModel) {
  for (int regions : {5, 60}) {
    std::mt19937 rng(11 + regions);
    PlacedSpills placed;
    Model model;
    int added = 0;
    while (added < regions) {
      const CellCoord at{uint32_t(rng() % 140), uint32_t(rng() % 140)};
      const uint32_t rows = 1 + rng() % 20, cols = 1 + rng() % (rng() % 4 ? 3 : 70);
      EXPECT_EQ(placed.meets(at, rows, cols), model_meets(model, at, rows, cols));
      if (model_meets(model, at, rows, cols)) continue;
      const double base = 1000.0 * added;
      placed.add(at, range::format_cell_id(at.row, at.col), numbered(rows, cols, base));
      for (uint32_t i = 0; i < rows; ++i)
        for (uint32_t j = 0; j < cols; ++j)
          model[{at.row + i, at.col + j}] = {size_t(added), base + i * cols + j};
      ++added;
    }
    for (uint32_t row = 0; row < 170; ++row)
      for (uint32_t col = 0; col < 220; ++col) {
        auto it = model.find({row, col});
        const CellValue* v = placed.find(CellCoord{row, col});
        ASSERT_EQ(v != nullptr, it != model.end()) << row << "," << col;
        if (!v) continue;
        EXPECT_EQ(*v, CellValue::number(it->second.second));
        EXPECT_EQ(placed.at(CellCoord{row, col}), &placed.regions()[it->second.first]);
      }
    // Rectangles read over a background of Empty hold what the model holds, and one region
    // covers a rectangle exactly when the model has every cell of it from that region.
    for (int k = 0; k < 300; ++k) {
      const CellCoord corner{uint32_t(rng() % 150), uint32_t(rng() % 150)};
      const uint32_t rows = 1 + rng() % 70, cols = 1 + rng() % 70;
      std::vector<CellValue> out(size_t(rows) * cols, CellValue::string("x"));
      placed.overlay(corner, rows, cols, out.data());
      const bool covered = placed.covering(corner, rows, cols) != nullptr;
      bool one_region = true;
      std::optional<size_t> first;
      for (uint32_t i = 0; i < rows; ++i)
        for (uint32_t j = 0; j < cols; ++j) {
          auto it = model.find({corner.row + i, corner.col + j});
          ASSERT_EQ(out[size_t(i) * cols + j], it == model.end()
                                                   ? CellValue::string("x")
                                                   : CellValue::number(it->second.second));
          if (it == model.end() || (first && *first != it->second.first)) one_region = false;
          if (it != model.end()) first = it->second.first;
        }
      EXPECT_EQ(covered, one_region);
      EXPECT_EQ(placed.meets(corner, rows, cols), model_meets(model, corner, rows, cols));
    }
  }
}

// References to the last column index read the cells of the one before it, as ids do.
TEST(PlacedSpills, TheLastColumnIndexReadsTheColumnBeforeIt) {
  PlacedSpills placed;
  placed.add(CellCoord{5, UINT32_MAX - 2}, "x", numbered(2, 2, 0));
  ASSERT_NE(placed.find(CellCoord{6, UINT32_MAX}), nullptr);
  EXPECT_EQ(*placed.find(CellCoord{6, UINT32_MAX}), CellValue::number(3));
  std::vector<CellValue> out(6);
  placed.overlay(CellCoord{5, UINT32_MAX - 2}, 2, 3, out.data());
  EXPECT_EQ(out[2], CellValue::number(1));
  EXPECT_EQ(out[5], CellValue::number(3));
}

// Inputs inside a rectangle other than its corner, against a model; sparse inputs are found
// block by block, dense ones through the rectangle's blocks.
TEST(InputCells, AnyBesidesCornerMatchesAModel) {
  for (int inputs : {3, 400}) {
    std::mt19937 rng(5 + inputs);
    InputCells cells;
    std::map<std::pair<uint32_t, uint32_t>, bool> model;
    for (int k = 0; k < inputs; ++k) {
      const CellCoord at{uint32_t(rng() % 200), uint32_t(rng() % 40)};
      cells.add(at);
      model[{at.row, at.col}] = true;
    }
    for (int k = 0; k < 2000; ++k) {
      const CellCoord corner{uint32_t(rng() % 200), uint32_t(rng() % 40)};
      const uint32_t rows = 1 + rng() % 130, cols = 1 + rng() % 5;
      bool expected = false;
      for (uint32_t i = 0; i < rows; ++i)
        for (uint32_t j = 0; j < cols; ++j)
          if ((i || j) && model.count({corner.row + i, corner.col + j})) expected = true;
      ASSERT_EQ(cells.any_besides_corner(corner, rows, cols), expected)
          << corner.row << "," << corner.col << " " << rows << "x" << cols;
    }
  }
}

}  // namespace
}  // namespace tabrix
