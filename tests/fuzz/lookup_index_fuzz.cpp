// Fuzz target: lookups and criteria answered through the pass's kept ranges and their indexes
// against the same formulas read cell by cell and scanned.
//
// The input fills a grid of three columns (A:C) and 64 to 191 rows with values from a small
// table (numbers with 0, -0 and NaN, texts differing in case or holding wildcards, booleans,
// empty cells, errors), then drives a sequence of up to 12 steps. A step either writes one
// cell of the grid (told to the caching evaluator, as the sheet tells it) or evaluates a
// formula built from a template (XLOOKUP, XMATCH, MATCH, VLOOKUP, HLOOKUP, COUNTIF, SUMIF,
// SUMIFS, COUNTIFS, AVERAGEIFS, MAXIFS) with a needle or criterion from a table.
//
// Invariant: the evaluator with a range reader (which keeps large ranges of in-place readers
// and builds indexes over them from the second request) gives, for every formula, the same
// value or failure, by display text, as an evaluator without one, which reads each cell and
// scans.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/evaluator.h"
#include "fuzz_support.h"
#include "standard/functions.h"

namespace tabrix {
namespace {

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool done() const { return pos_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_, pos_ = 0;
};

CellValue grid_value(uint8_t b) {
  static const double kNumbers[] = {
      0.0, -0.0, 1, 2, 2.5, 5, -1, 1e300, std::numeric_limits<double>::quiet_NaN()};
  static const char* const kTexts[] = {"a", "A", "b", "é", "É", "a*", "~*", "5", "", "TRUE"};
  switch (b % 6) {
    case 0:
    case 1:
      return CellValue::number(kNumbers[(b / 6) % std::size(kNumbers)]);
    case 2:
      return CellValue::string(kTexts[(b / 6) % std::size(kTexts)]);
    case 3:
      return CellValue::boolean(b & 8);
    case 4:
      return CellValue();
    default:
      return CellValue::error(b & 8 ? FormulaError::not_available() : FormulaError::div_zero());
  }
}

// Needles and criteria, as formula literals.
constexpr const char* kNeedles[] = {"1",      "0",       "2.5",    "5",     "-1",
                                    "\"a\"",  "\"A\"",   "\"É\"",  "TRUE",  "FALSE",
                                    "\"a*\"", "\"~*\"",  "\"5\"",  "\"\"",  "\"#N/A\"",
                                    "\">1\"", "\"<>a\"", "\"=a\"", "\"=\"", "A1"};

std::string formula(Bytes& in, uint32_t n) {
  const std::string rows = std::to_string(n);
  const std::string needle = kNeedles[in.next() % std::size(kNeedles)];
  const std::string other = kNeedles[in.next() % std::size(kNeedles)];
  const std::string a = "A1:A" + rows, b = "B1:B" + rows, c = "C1:C" + rows;
  const int mode = int(in.next() % 4) - 1, search = in.next() & 1 ? 1 : -1;
  switch (in.next() % 11) {
    case 0:
      return "=XLOOKUP(" + needle + "," + a + "," + b + ",\"nf\"," + std::to_string(mode) + "," +
             std::to_string(search) + ")";
    case 1:
      return "=XMATCH(" + needle + "," + b + "," + std::to_string(mode) + "," +
             std::to_string(search) + ")";
    case 2:
      return "=MATCH(" + needle + "," + a + ",0)";
    case 3:
      return "=VLOOKUP(" + needle + ",A1:C" + rows + ",3,FALSE)";
    case 4:
      return "=HLOOKUP(" + needle + ",A1:C" + rows + ",2,FALSE)";
    case 5:
      return "=COUNTIF(" + a + "," + needle + ")";
    case 6:
      return "=SUMIF(" + b + "," + needle + "," + c + ")";
    case 7:
      return "=SUMIFS(" + c + "," + a + "," + needle + "," + b + "," + other + ")";
    case 8:
      return "=COUNTIFS(" + a + "," + needle + "," + b + "," + other + ")";
    case 9:
      return "=AVERAGEIFS(" + c + "," + b + "," + needle + ")";
    default:
      return "=MAXIFS(" + c + "," + a + "," + needle + ")";
  }
}

std::string shown(const Result<CellValue, FormulaError>& r) {
  return r ? "=" + r->display() : "!" + r.error().display();
}

}  // namespace
}  // namespace tabrix

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabrix;
  static const std::shared_ptr<const Registry> registry = [] {
    auto r = std::make_shared<Registry>();
    (void)standard::register_standard_functions(*r);
    return std::shared_ptr<const Registry>(r);
  }();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Bytes in(data, size);
  const uint32_t rows = 64 + in.next() % 128, cols = 3;
  std::vector<CellValue> grid;
  for (uint32_t k = 0; k < rows * cols; ++k) grid.push_back(grid_value(in.next()));
  auto cell = [&grid, rows](CellCoord at) {
    return at.row < rows && at.col < 3 ? grid[size_t(at.row) * 3 + at.col] : CellValue();
  };
  Evaluator scanning(cell, registry, rows, cols);
  Evaluator indexed(cell, registry, rows, cols);
  indexed.with_range_resolver(
      [&cell](CellCoord corner, uint32_t h, uint32_t w, std::vector<CellValue>& out) {
        for (uint32_t r = 0; r < h; ++r)
          for (uint32_t c = 0; c < w; ++c) out.push_back(cell({corner.row + r, corner.col + c}));
      });
  for (int step = 0; step < 12 && !in.done(); ++step) {
    if (in.next() % 4 == 0) {  // a write into the grid, told to the keeping evaluator
      const CellCoord at{in.next() % rows, in.next() % 3u};
      grid[size_t(at.row) * 3 + at.col] = grid_value(in.next());
      indexed.forget_ranges_meeting(at, 1, 1);
      continue;
    }
    const std::string f = formula(in, rows);
    FUZZ_CHECK(shown(indexed.evaluate(f)) == shown(scanning.evaluate(f)), input);
  }
  return 0;
}
