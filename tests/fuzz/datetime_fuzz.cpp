// Fuzz target: the date/time layer on any bytes. The input is "first\nrest"; without a
// newline both parts are the whole input. Each part is tried as the data text of every
// date/time type, as a typed-in literal, as a zone text and as a span; the first part also
// serves as a strftime/strptime format for the second.
//
// Invariants checked for every input:
// - Every text an encoder writes decodes to the same value (its re-encoding is identical).
// - A literal a handler claims is stored in canonical form, which the handler claims again
//   unchanged.
// - A time zone value written from a zone text reads back to the same value.
// - Operator results of the handlers are canonical values of their types; displays,
//   comparisons and numeric readings of any data text do not crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/registry.h"
#include "datetime/encoding.h"
#include "datetime/handlers.h"
#include "datetime/strftime.h"
#include "fuzz_support.h"

namespace tabrix::datetime {
namespace {

constexpr std::string_view kTags[] = {kDateTag,  kTimeTag,     kDateTimeTag,
                                      kZonedTag, kTimeZoneTag, kSpanTag};

// Decodes `value` by its tag and re-encodes it; none when it does not decode.
std::optional<CellValue> reencode(const CellValue& value) {
  if (auto d = unpack_date(value)) return *d ? std::optional(pack_date(d->value())) : std::nullopt;
  if (auto t = unpack_time(value)) return *t ? std::optional(pack_time(t->value())) : std::nullopt;
  if (auto dt = unpack_datetime(value))
    return *dt ? std::optional(pack_datetime(dt->value())) : std::nullopt;
  if (auto z = unpack_zoned(value)) return *z ? std::optional(pack_zoned(z->value())) : std::nullopt;
  if (auto s = unpack_span(value)) return *s ? std::optional(pack_span(s->value())) : std::nullopt;
  return std::nullopt;
}

// An encoder's text must decode, and re-encode to itself.
void check_canonical(const CellValue& value, std::string_view input) {
  if (has_tag(value, kTimeZoneTag)) return;
  auto again = reencode(value);
  FUZZ_CHECK(again.has_value(), input);
  FUZZ_CHECK(*again == value, input);
}

void check_text(const Registry& registry, std::string_view text, std::string_view input) {
  for (std::string_view tag : kTags) {
    CellValue value = CellValue::custom(std::string(tag), std::string(text));
    if (auto again = reencode(value)) check_canonical(*again, input);
    registry.render(value);
    registry.coerce_number(value);
    registry.compare(ComparisonOperator::Lt, value, value);
  }
  if (auto claimed = registry.parse_literal(text)) {
    check_canonical(*claimed, input);
    auto again = registry.parse_literal(claimed->as_custom().data);
    FUZZ_CHECK(again.has_value() && *again == *claimed, input);
  }
  if (auto zone = parse_timezone(text)) {
    CellValue written = pack_timezone(*zone);
    auto back = parse_timezone(written.as_custom().data);
    FUZZ_CHECK(back.ok(), input);
    FUZZ_CHECK(pack_timezone(*back) == written, input);
  }
}

void check_format(std::string_view format_text, std::string_view text, std::string_view input) {
  if (auto fields = parse_fields(text, format_text)) {
    if (auto d = fields_to_date(*fields)) check_canonical(pack_date(*d), input);
    if (auto t = fields_to_time(*fields)) check_canonical(pack_time(*t), input);
    if (auto dt = fields_to_datetime(*fields)) check_canonical(pack_datetime(*dt), input);
    if (auto z = fields_to_zoned(*fields)) check_canonical(pack_zoned(*z), input);
  }
  if (auto z = parse_zoned(text)) (void)format(format_text, format_input(*z));
  if (auto dt = parse_datetime(text)) (void)format(format_text, format_input(*dt));
}

void check_operators(const Registry& registry, std::string_view a, std::string_view b,
                     std::string_view input) {
  static constexpr BinaryOperator kOps[] = {BinaryOperator::Add, BinaryOperator::Sub,
                                            BinaryOperator::Mul};
  for (std::string_view left_tag : kTags) {
    CellValue left = CellValue::custom(std::string(left_tag), std::string(a));
    for (std::string_view right_tag : kTags) {
      CellValue right = CellValue::custom(std::string(right_tag), std::string(b));
      for (BinaryOperator op : kOps) {
        auto answer = registry.binary_op(op, left, right);
        if (answer && *answer) check_canonical(answer->value(), input);
      }
    }
    for (BinaryOperator op : kOps) {
      auto answer = registry.binary_op(op, left, CellValue::string(std::string(b)));
      if (answer && *answer) check_canonical(answer->value(), input);
    }
  }
}

}  // namespace
}  // namespace tabrix::datetime

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabrix;
  static const Registry registry = [] {
    Registry r;
    for (auto& h : datetime::make_handlers()) (void)r.register_type(h);
    return r;
  }();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.size() > 4096) return 0;
  size_t newline = input.find('\n');
  std::string_view first = newline == std::string_view::npos ? input : input.substr(0, newline);
  std::string_view rest = newline == std::string_view::npos ? input : input.substr(newline + 1);
  datetime::check_text(registry, first, input);
  if (rest != first) datetime::check_text(registry, rest, input);
  datetime::check_format(first, rest, input);
  datetime::check_operators(registry, first, rest, input);
  return 0;
}
