// The type handlers of the six date/time value types. Through them the engine recognises
// typed-in texts (after a cheap byte-shape test), parses with a host format, shows, compares,
// computes with and reads numbers from date/time values. Handlers are stateless.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/registry.h"

namespace tabrix::datetime {

// The base of the six handlers: they are C++ throughout, so recalculations may keep what
// was computed through them.
class NativeHandler : public CustomTypeHandler {
 public:
  bool is_native() const final { return true; }
};

// "jzoned": RFC 9557 texts; shown "2026-04-02 09:30:00 CEST"; compared by instant; reads
// as Unix seconds.
class ZonedHandler final : public NativeHandler {
 public:
  std::string type_tag() const override;
  std::optional<CustomValue> parse_literal(std::string_view text) const override;
  std::optional<CustomValue> parse_with(std::string_view text,
                                        std::string_view options) const override;
  std::string display(const CellValue& value) const override;
  std::string edit_repr(const CellValue& value) const override;
  BinaryOpAnswer binary_op(BinaryOperator op, const CellValue& left,
                           const CellValue& right) const override;
  CompareAnswer compare(ComparisonOperator op, const CellValue& left,
                        const CellValue& right) const override;
  std::optional<double> as_number(const CellValue& value) const override;
};

// "jdatetime": shown with a space for the "T"; reads as days since 1970-01-01T00:00:00.
class DateTimeHandler final : public NativeHandler {
 public:
  std::string type_tag() const override;
  std::optional<CustomValue> parse_literal(std::string_view text) const override;
  std::optional<CustomValue> parse_with(std::string_view text,
                                        std::string_view options) const override;
  std::string display(const CellValue& value) const override;
  std::string edit_repr(const CellValue& value) const override;
  BinaryOpAnswer binary_op(BinaryOperator op, const CellValue& left,
                           const CellValue& right) const override;
  CompareAnswer compare(ComparisonOperator op, const CellValue& left,
                        const CellValue& right) const override;
  std::optional<double> as_number(const CellValue& value) const override;
};

// "jdate": reads as whole days since 1970-01-01.
class DateHandler final : public NativeHandler {
 public:
  std::string type_tag() const override;
  std::optional<CustomValue> parse_literal(std::string_view text) const override;
  std::optional<CustomValue> parse_with(std::string_view text,
                                        std::string_view options) const override;
  std::string display(const CellValue& value) const override;
  std::string edit_repr(const CellValue& value) const override;
  BinaryOpAnswer binary_op(BinaryOperator op, const CellValue& left,
                           const CellValue& right) const override;
  CompareAnswer compare(ComparisonOperator op, const CellValue& left,
                        const CellValue& right) const override;
  std::optional<double> as_number(const CellValue& value) const override;
};

// "jtime": reads as the fraction of the day.
class TimeHandler final : public NativeHandler {
 public:
  std::string type_tag() const override;
  std::optional<CustomValue> parse_literal(std::string_view text) const override;
  std::optional<CustomValue> parse_with(std::string_view text,
                                        std::string_view options) const override;
  std::string display(const CellValue& value) const override;
  std::string edit_repr(const CellValue& value) const override;
  BinaryOpAnswer binary_op(BinaryOperator op, const CellValue& left,
                           const CellValue& right) const override;
  CompareAnswer compare(ComparisonOperator op, const CellValue& left,
                        const CellValue& right) const override;
  std::optional<double> as_number(const CellValue& value) const override;
};

// "jspan": ISO 8601 or friendly texts; shown in the friendly form; compared by length from
// 1970-01-01; claims temporal differences, span sums and span scaling.
class SpanHandler final : public NativeHandler {
 public:
  std::string type_tag() const override;
  std::optional<CustomValue> parse_literal(std::string_view text) const override;
  std::string display(const CellValue& value) const override;
  std::string edit_repr(const CellValue& value) const override;
  BinaryOpAnswer binary_op(BinaryOperator op, const CellValue& left,
                           const CellValue& right) const override;
  CompareAnswer compare(ComparisonOperator op, const CellValue& left,
                        const CellValue& right) const override;
};

// "jtimezone": never typed in; "=" and "<>" compare the texts.
class TimeZoneHandler final : public NativeHandler {
 public:
  std::string type_tag() const override;
  std::string display(const CellValue& value) const override;
  std::string edit_repr(const CellValue& value) const override;
  CompareAnswer compare(ComparisonOperator op, const CellValue& left,
                        const CellValue& right) const override;
};

// One instance of each handler in the order they are offered literals: jzoned, jdatetime,
// jdate, jtime, jspan, jtimezone. Cannot fail.
std::vector<std::shared_ptr<const CustomTypeHandler>> make_handlers();

}  // namespace tabrix::datetime
