// Fuzz target: evaluation of any cell input, formula or literal, against a fixed grid of
// values of every kind, with a custom type and the URL functions registered so that the
// custom-value paths of the operators and the pack's functions are reached too.
//
// Invariants checked for every input:
// - Evaluation is deterministic: the same input gives the same value or failure twice.
// - No array result exceeds 100000 cells.
// - Identities of the language for two numbers x and y taken from the input's first 16 bytes
//   and read through cells A1 and B1: x+y equals y+x, x*1 is x, x&"" is the number text of x
//   (checked against a writer of its own, from std::to_chars), -(-x) is x, and each comparison
//   of x and y agrees with the ordering of the two doubles (NaN equal to everything).
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/evaluator.h"
#include "core/parser.h"
#include "core/registry.h"
#include "core/value.h"
#include "fuzz_support.h"
#include "url/functions.h"

namespace tabrix {
namespace {

// A type "t" whose literals are written "t:<number>"; it adds and compares by its number
// and declines everything else.
class TallyHandler final : public CustomTypeHandler {
 public:
  std::string type_tag() const override { return "t"; }
  std::optional<CustomValue> parse_literal(std::string_view text) const override {
    if (text.substr(0, 2) != "t:" || !parse_number(text.substr(2))) return std::nullopt;
    return CustomValue{"t", std::string(text.substr(2))};
  }
  std::string display(const CellValue& v) const override { return "t:" + v.as_custom().data; }
  std::string edit_repr(const CellValue& v) const override { return v.as_custom().data; }
  BinaryOpAnswer binary_op(BinaryOperator op, const CellValue& l,
                           const CellValue& r) const override {
    auto a = number_of(l), b = number_of(r);
    if (!a || !b) return std::nullopt;
    if (op == BinaryOperator::Div && *b == 0)
      return Result<CellValue, std::string>(fail("#DIV/0!"));
    if (op != BinaryOperator::Add) return std::nullopt;
    return Result<CellValue, std::string>(CellValue::custom("t", number_text(*a + *b)));
  }
  CompareAnswer compare(ComparisonOperator op, const CellValue& l,
                        const CellValue& r) const override {
    auto a = number_of(l), b = number_of(r);
    if (!a || !b) return Result<bool, std::string>(fail("#VALUE! t: not comparable"));
    if (op == ComparisonOperator::Lt) return Result<bool, std::string>(*a < *b);
    return std::nullopt;
  }
  std::optional<double> as_number(const CellValue& v) const override {
    return parse_number(v.as_custom().data);
  }

 private:
  static std::optional<double> number_of(const CellValue& v) {
    if (v.is_custom() && v.as_custom().type_tag == "t") return parse_number(v.as_custom().data);
    return v.as_number();
  }
};

const std::shared_ptr<const Registry>& shared_registry() {
  static const std::shared_ptr<const Registry> registry = [] {
    auto r = std::make_shared<Registry>();
    (void)r->register_type(std::make_shared<TallyHandler>());
    (void)url::register_url_functions(*r);
    return r;
  }();
  return registry;
}

// Every kind of value, chosen by position so that ranges mix them.
CellValue grid_value(CellCoord cell) {
  switch ((cell.row * 7 + cell.col * 3) % 11) {
    case 0:
      return CellValue::number(cell.row + 0.5);
    case 1:
      return CellValue::string("x");
    case 2:
      return CellValue::string("2");
    case 3:
      return CellValue::boolean(cell.col % 2 == 0);
    case 4:
      return CellValue::error(FormulaError::div_zero());
    case 5:
      return CellValue::custom("t", "3");
    case 6:
      return CellValue::string("https://h.example/a/b?q=1#f");
    case 7:
      return CellValue::number(-0.0);
    case 8:
      return CellValue::custom("other", "9");
    default:
      return CellValue::empty();
  }
}

// Anchors in even rows spill a 2 x 3 block.
std::optional<ArrayValue> grid_spill(CellCoord anchor) {
  if (anchor.row % 2 != 0) return std::nullopt;
  std::vector<CellValue> data;
  for (uint32_t i = 0; i < 6; ++i)
    data.push_back(grid_value({anchor.row + i / 3, anchor.col + i % 3}));
  return ArrayValue(2, 3, std::move(data));
}

Evaluator make_evaluator() {
  Evaluator e(grid_value, shared_registry(), 1000, 26);
  e.with_spill_resolver(grid_spill);
  return e;
}

// Equality that treats NaN as equal to itself: the kinds and the text forms agree.
bool same(const CellValue& a, const CellValue& b) {
  return a.kind() == b.kind() && a.display() == b.display();
}

bool same(const Result<CellValue, FormulaError>& a, const Result<CellValue, FormulaError>& b) {
  if (a.ok() != b.ok()) return false;
  return a.ok() ? same(*a, *b) : a.error() == b.error();
}

// The number text, written independently of the engine: the shortest round-trip digits of
// std::to_chars in scientific form, placed positionally.
std::string expected_number_text(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string sci(buf, end);  // "-1.25e+03"
  std::string out = std::signbit(x) ? "-" : "";
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c >= '0' && c <= '9') digits += c;
  int point = std::stoi(sci.substr(e + 1)) + 1;  // digits before the decimal point
  if (point <= 0) return out + "0." + std::string(size_t(-point), '0') + digits;
  if (size_t(point) >= digits.size()) return out + digits + std::string(point - digits.size(), '0');
  return out + digits.substr(0, size_t(point)) + "." + digits.substr(size_t(point));
}

// The value of `formula` with A1 = x and B1 = y; a failure reads as its error value.
CellValue value_of(std::string_view formula, double x, double y) {
  Evaluator e(
      [x, y](CellCoord c) {
        if (c.row == 0 && c.col <= 1) return CellValue::number(c.col == 0 ? x : y);
        return CellValue::empty();
      },
      shared_registry(), 1000, 26);
  auto v = e.evaluate(formula);
  return v.ok() ? std::move(*v) : CellValue::error(v.error());
}

bool same_number(const CellValue& v, double want) {
  if (!v.is_number()) return false;
  double got = v.as_double();
  if (std::isnan(want)) return std::isnan(got);
  return got == want && std::signbit(got) == std::signbit(want);
}

void check_identities(double x, double y, std::string_view input) {
  CellValue sum = value_of("=A1+B1", x, y);
  CellValue swapped = value_of("=B1+A1", x, y);
  FUZZ_CHECK(sum.is_number() && same_number(swapped, sum.as_double()), input);
  FUZZ_CHECK(same_number(sum, x + y), input);
  FUZZ_CHECK(same_number(value_of("=A1*1", x, y), x), input);
  FUZZ_CHECK(same_number(value_of("=-(-A1)", x, y), x), input);
  CellValue text = value_of("=A1&\"\"", x, y);
  FUZZ_CHECK(text.is_string() && text.as_string() == expected_number_text(x), input);
  const int order = std::isnan(x) || std::isnan(y) ? 0 : (x > y) - (x < y);
  const struct {
    const char* formula;
    bool want;
  } comparisons[] = {
      {"=A1=B1", order == 0},  {"=A1<>B1", order != 0}, {"=A1<B1", order < 0},
      {"=A1<=B1", order <= 0}, {"=A1>B1", order > 0},   {"=A1>=B1", order >= 0},
  };
  for (const auto& c : comparisons) {
    CellValue got = value_of(c.formula, x, y);
    FUZZ_CHECK(got.is_boolean() && got.as_bool() == c.want, input);
  }
}

}  // namespace
}  // namespace tabrix

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabrix;
  std::string_view text = fuzz::as_view(data, size);
  auto first = make_evaluator().evaluate(text);
  auto second = make_evaluator().evaluate(text);
  FUZZ_CHECK(same(first, second), text);

  if (size >= 16) {
    double x, y;
    std::memcpy(&x, data, 8);
    std::memcpy(&y, data + 8, 8);
    check_identities(x, y, text);
  }
  if (text.empty() || text[0] != '=') return 0;
  auto tree = Parser::parse(text);
  if (!tree.ok()) return 0;
  Evaluator evaluator = make_evaluator();
  auto array = evaluator.eval_node(*tree);
  if (array.ok()) FUZZ_CHECK(array->size() <= 100000 && array->data.size() == array->size(), text);
  return 0;
}
