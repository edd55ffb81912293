// Fuzz target: every function of the standard pack's table with random arguments.
//
// The input is read as a stream of bytes: the first picks the function, the second the
// argument count (up to two beyond the parameters), then for each argument a shape (up to
// 4 x 4, empty arrays included) and for each element a kind and its payload: numbers from a
// table of edge values or the bytes themselves, texts cut from the input (wildcards,
// operators and UTF-8 included), booleans, empty values and errors.
//
// Invariants checked for every call:
// - the call returns (no crash, no sanitizer report) and a result holds at most 100000 cells;
// - every text in a result is valid UTF-8 when the texts given were, and holds at most
//   33554432 bytes;
// - a second call with the same arguments gives the same answer, unless the function is
//   volatile.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "standard/args.h"
#include "standard/functions.h"

namespace tabrix {
namespace {

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::string text(size_t max) {
    size_t n = std::min<size_t>(next() % (max + 1), size_ - std::min(pos_, size_));
    std::string out(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_, pos_ = 0;
};

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates, nothing
// beyond U+10FFFF.
bool is_valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    uint32_t c = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      const auto x = static_cast<unsigned char>(s[i + k]);
      if ((x & 0xC0) != 0x80) return false;
      c = (c << 6) | (x & 0x3F);
    }
    constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

constexpr double kNumbers[] = {0.0,
                               -0.0,
                               1,
                               -1,
                               2,
                               0.5,
                               3.7,
                               -2.5,
                               10,
                               100,
                               1e15,
                               1e300,
                               -1e300,
                               1e-300,
                               255,
                               1114111,
                               55296,
                               171,
                               4e9,
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()};
constexpr const char* kTexts[] = {"",  "a*",  "?b", "~*",  ">5",   "<>x",  "=",     "<>",
                                  "5", "1e3", "é",  "ÉTÉ", "TRUE", "#N/A", " 12% ", ",;"};

CellValue random_value(Bytes& in, bool& valid_utf8) {
  const uint8_t kind = in.next();
  switch (kind % 8) {
    case 0:
    case 1:
      return CellValue::number(kNumbers[in.next() % std::size(kNumbers)]);
    case 2:
      return CellValue::number(double(int8_t(in.next())) / (kind & 8 ? 4 : 1));
    case 3:
      return CellValue::string(kTexts[in.next() % std::size(kTexts)]);
    case 4: {
      std::string t = in.text(12);
      valid_utf8 = valid_utf8 && is_valid_utf8(t);
      return CellValue::string(std::move(t));
    }
    case 5:
      return CellValue::boolean(kind & 8);
    case 6:
      return CellValue();
    default:
      return CellValue::error(kind & 8 ? FormulaError::not_available() : FormulaError::div_zero());
  }
}

bool texts_ok(const ArrayValue& a, bool check_utf8) {
  for (const CellValue& v : a.data)
    if (v.is_string() && (v.as_string().size() > standard::kMaxTextBytes ||
                          (check_utf8 && !is_valid_utf8(v.as_string()))))
      return false;
  return true;
}

}  // namespace
}  // namespace tabrix

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabrix;
  static const std::vector<const PackEntry*> entries = standard::standard_entries();
  static const Registry registry;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Bytes in(data, size);
  const PackEntry& entry = *entries[in.next() % entries.size()];
  const size_t limit = std::min<size_t>(entry.params.size() + 2, 8);
  const size_t count = in.next() % (limit + 1);
  bool valid_utf8 = true;
  std::vector<ArrayValue> args;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t shape = in.next();
    const uint32_t rows = shape % 5, cols = (shape / 5) % 5;
    const bool scalar = shape >= 200;
    std::vector<CellValue> cells;
    const uint32_t r = scalar ? 1 : rows, c = scalar ? 1 : cols;
    for (uint32_t k = 0; k < r * c; ++k) cells.push_back(random_value(in, valid_utf8));
    args.emplace_back(r, c, std::move(cells));
  }
  auto first = call_pack_entry(entry, args, registry);
  if (first) {
    FUZZ_CHECK(first->size() <= kMaxArrayCells, input);
    FUZZ_CHECK(texts_ok(*first, valid_utf8), input);
  }
  if (!entry.is_volatile()) {
    auto second = call_pack_entry(entry, args, registry);
    FUZZ_CHECK(first.ok() == second.ok(), input);
    if (first && second) {
      // NaN never equals itself; compare the display texts instead.
      FUZZ_CHECK(first->rows == second->rows && first->cols == second->cols, input);
      for (size_t k = 0; k < first->data.size(); ++k)
        FUZZ_CHECK(first->data[k].display() == second->data[k].display(), input);
    }
  }
  return 0;
}
