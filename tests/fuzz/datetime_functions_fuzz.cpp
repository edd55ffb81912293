// Fuzzes the 52 date/time functions with arguments of every kind. The first line picks the
// function (its number in the table, modulo 52); each further line is one argument, its first
// byte giving the kind: "n" number, "s" text, "b" boolean, "e" empty, "!" error value, and
// "d" "t" "D" "z" "Z" "p" a jdate, jtime, jdatetime, jzoned, jtimezone or jspan value whose
// data is the rest of the line ("n2024", "d2024-02-29", "z2024-03-10T01:30:00-05:00[UTC]").
//
// Invariants:
// - Every failure is a Value error: the text begins "#VALUE! " (no library text escapes
//   unmapped, nothing is thrown or aborted).
// - A date/time result is in canonical form: its data decodes, and encoding the decoded value
//   again gives the same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "datetime/encoding.h"
#include "core/pack_function.h"
#include "datetime/functions.h"
#include "fuzz_support.h"

using namespace tabrix;
using namespace tabrix::datetime;

namespace {

CellValue argument(std::string_view line) {
  if (line.empty()) return CellValue::empty();
  std::string rest(line.substr(1));
  switch (line[0]) {
    case 'n': return CellValue::number(std::strtod(rest.c_str(), nullptr));
    case 's': return CellValue::string(rest);
    case 'b': return CellValue::boolean(!rest.empty() && rest[0] == '1');
    case '!': return CellValue::error(FormulaError::div_zero());
    case 'd': return CellValue::custom("jdate", rest);
    case 't': return CellValue::custom("jtime", rest);
    case 'D': return CellValue::custom("jdatetime", rest);
    case 'z': return CellValue::custom("jzoned", rest);
    case 'Z': return CellValue::custom("jtimezone", rest);
    case 'p': return CellValue::custom("jspan", rest);
    default: return CellValue::empty();
  }
}

// Re-encodes a decodable result; an empty text when `value` is not a date/time value or does
// not decode.
std::string reencoded(const CellValue& value) {
  auto again = [](auto decoded, auto pack) -> std::string {
    if (!decoded || !*decoded) return std::string("<undecodable>");
    return pack(**decoded).as_custom().data;
  };
  const std::string& tag = value.as_custom().type_tag;
  if (tag == kDateTag) return again(unpack_date(value), [](Date d) { return pack_date(d); });
  if (tag == kTimeTag) return again(unpack_time(value), [](Time t) { return pack_time(t); });
  if (tag == kDateTimeTag)
    return again(unpack_datetime(value), [](const DateTime& d) { return pack_datetime(d); });
  if (tag == kZonedTag)
    return again(unpack_zoned(value), [](const Zoned& z) { return pack_zoned(z); });
  if (tag == kSpanTag) return again(unpack_span(value), [](const Span& s) { return pack_span(s); });
  return value.as_custom().data;  // jtimezone: written by TIMEZONE only, checked there
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(bytes), size);
  static const std::vector<const PackEntry*> table = datetime_entries();
  std::vector<std::string_view> lines;
  for (size_t start = 0; start <= input.size();) {
    size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    lines.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  if (lines.size() > 12) return 0;
  size_t pick = std::strtoul(std::string(lines[0]).c_str(), nullptr, 10) % table.size();
  Args args;
  for (size_t i = 1; i < lines.size(); ++i) args.push_back(argument(lines[i]));

  PackFunction function(*table[pick]);
  auto result = function.call(args);
  if (!result) {
    FUZZ_CHECK(result.error().starts_with("#VALUE! "), input);
    return 0;
  }
  if (result->is_custom()) FUZZ_CHECK(reencoded(*result) == result->as_custom().data, input);
  return 0;
}
