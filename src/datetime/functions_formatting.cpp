// FORMAT and ISO.
#include "datetime/functions_impl.h"

namespace tabrix::datetime {
namespace {

// The decoded value's fields for the formatter, or the mapped failure of undecodable data;
// no value for a tag the formatter does not take.
std::optional<ArgResult<FormatInput>> format_fields(const CellValue& value) {
  // Tests the decode result inside a matched tag and converts the value with format_input; an
  // undecodable value becomes the mapped error.
  auto input = [](auto decoded_value) -> ArgResult<FormatInput> {
    if (!*decoded_value) return mapped_failure(decoded_value->error());
    return format_input(**decoded_value);
  };
  // Any of the four tags yields a value, even a failed one, so nullopt means only that no tag
  // matched, which callers report apart from a decode failure.
  if (auto dt = unpack_datetime(value)) return input(std::move(dt));
  if (auto z = unpack_zoned(value)) return input(std::move(z));
  if (auto d = unpack_date(value)) return input(std::move(d));
  if (auto t = unpack_time(value)) return input(std::move(t));
  return std::nullopt;
}

}  // namespace

std::optional<Result<std::string, FormulaError>> format_custom_value(const CellValue& value,
                                                                     std::string_view fmt) {
  auto fields = format_fields(value);
  if (!fields) return std::nullopt;
  // Decode failures are passed on unchanged; only format's own error is mapped here.
  if (!*fields) return fail(std::move(fields->error()));
  auto text = format(fmt, **fields);
  if (!text) return mapped_failure(text.error());
  return std::move(*text);
}

CallResult FormatFn(const Args& args, const PackEntry& self) {
  // The format is checked first, so FORMAT(1, 2) reports arg #2.
  if (!args[1].is_string()) return value_failure(cat(self.name, ": arg #2 (fmt) must be a string"));
  if (!args[0].is_custom())
    return value_failure(
        cat(self.name, ": arg #1 must be a jdate, jtime, jdatetime, or jzoned value"));
  auto text = format_custom_value(args[0], args[1].as_string());
  // No value means a custom value of another tag, for example a jspan, whose tag is named in the
  // message.
  if (!text)
    return value_failure(cat(self.name,
                             ": arg #1 must be a date/time/datetime/zoned (format_custom_value: "
                             "unsupported type ",
                             args[0].as_custom().type_tag,
                             " (need jdate, jtime, jdatetime, or jzoned))"));
  if (!*text) return fail(std::move(text->error()));
  return CellValue::string(std::move(**text));
}

CallResult IsoFn(const Args& args, const PackEntry& self) {
  // Any custom value's data is its canonical text.
  if (!args[0].is_custom())
    return value_failure(
        cat(self.name, ": arg #1 must be a jdate, jtime, jdatetime, jzoned, or jspan value"));
  // Nothing is decoded or matched against a tag here, so a jspan or a custom value of any other
  // tag is accepted as well.
  return CellValue::string(args[0].as_custom().data);
}

namespace {

constexpr BuiltinParam kFormatParams[] = {
    {"value", "A jdate, jtime, jdatetime or jzoned value.", false},
    {"fmt", "A strftime-style format such as %Y-%m-%d %H:%M.", false}};
constexpr BuiltinParam kIsoParams[] = {{"value", "Any date/time value.", false}};

// clang-format off
constexpr PackEntry kFormatting[] = {
    {"FORMAT", "Accessors", kFormatParams, nullptr, "Writes a date/time value with a format.", {},
     flat(FormatFn), kDatetimeFlags, "FORMAT: expected 2 arg(s), got {}"},
    {"ISO", "Accessors", kIsoParams, nullptr, "The ISO 8601 / RFC 9557 text of a value.", {},
     flat(IsoFn), kDatetimeFlags, "ISO: expected 1 arg(s), got {}"},
};
// clang-format on

}  // namespace

// Both functions register in the accessors group.
GroupRows formatting_rows() {
  return {.accessors = kFormatting};
}

}  // namespace tabrix::datetime
