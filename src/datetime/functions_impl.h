// What the files of the date/time functions share with the registration
// (functions_table.cpp): each file's declarations by registration group, and helpers used
// by more than one file.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "datetime/functions.h"
#include "datetime/functions_args.h"
#include "datetime/strftime.h"

namespace tabrix::datetime {

// The declarations of one file, by the register_* function that adds them, each in
// registration order. A group registers these rows of every file in the order of
// `kFiles` (functions_table.cpp).
struct GroupRows {
  std::span<const PackEntry> date = {}, span = {}, time = {}, datetime = {}, zoned = {},
                             accessors = {};
};

GroupRows zone_rows();         // functions_zones.cpp
GroupRows constructor_rows();  // functions_constructors.cpp
GroupRows parsing_rows();      // functions_parsing.cpp
GroupRows accessor_rows();     // functions_accessors.cpp
GroupRows formatting_rows();   // functions_formatting.cpp
GroupRows difference_rows();   // functions_differences.cpp

// The declarations' Flat implementation. Cannot fail.
constexpr PackImpl flat(FlatImpl f) {
  return PackImpl::flat(f);
}
// The flags of every date/time declaration, and of the clock functions. Cannot fail.
inline constexpr uint8_t kDatetimeFlags = kPlainCatalog;
inline constexpr uint8_t kClockFlags = kPlainCatalog | kVolatile;

// One PARSE_ function: without a format the type's own parser, with one the strptime fields
// converted to the type; any failure is the mapped library error.
template <class T>
CallResult parse_value(const Args& args, std::string_view name,
                       Result<T, Error> (*parse)(std::string_view),
                       Result<T, Error> (*from_fields)(const ParsedFields&),
                       CellValue (*pack)(const T&)) {
  auto in = parse_args(name, args);
  if (!in) return fail(std::move(in.error()));
  Result<T, Error> value = [&]() -> Result<T, Error> {
    if (!in->format) return parse(in->value);
    auto fields = parse_fields(in->value, *in->format);
    if (!fields) return fail(std::move(fields.error()));
    return from_fields(*fields);
  }();
  if (!value) return mapped_failure(value.error());
  return pack(*value);
}

// FORMAT's formatting of a custom value: a jdatetime, jzoned, jdate or jtime with a
// strftime-style format; no value for another tag. Fails with the mapped library error
// (undecodable data, a conversion the value cannot supply, a malformed conversion).
std::optional<Result<std::string, FormulaError>> format_custom_value(const CellValue& value,
                                                                     std::string_view fmt);

}  // namespace tabrix::datetime
