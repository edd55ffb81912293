/*
 * Turns date/time values into tagged custom cell values that hold their canonical text, and reads
 * them back. Each encoder pairs its fixed tag with the formatter's output through `custom`. Each
 * decoder goes through `decode`, which gives no value unless `has_tag` matches and otherwise hands
 * the stored text to the type's parser. So a matching tag over unparsable text yields the parser's
 * error, not "not this type".
 */
#include "datetime/encoding.h"

#include <string>

namespace tabrix::datetime {
namespace {

// The tag check alone decides between no value and a parse; the parser's Result, error or value,
// is returned as is.
template <class T, class Parse>
Decoded<T> decode(const CellValue& value, std::string_view tag, Parse parse) {
  if (!has_tag(value, tag)) return std::nullopt;
  return parse(value.as_custom().data);
}

CellValue custom(std::string_view tag, std::string data) {
  return CellValue::custom(std::string(tag), std::move(data));
}

}  // namespace

bool has_tag(const CellValue& value, std::string_view tag) {
  return value.is_custom() && value.as_custom().type_tag == tag;
}

CellValue pack_date(Date date) {
  return custom(kDateTag, format_date(date));
}
CellValue pack_time(Time time) {
  return custom(kTimeTag, format_time(time));
}
CellValue pack_datetime(const DateTime& dt) {
  return custom(kDateTimeTag, format_datetime(dt));
}
CellValue pack_zoned(const Zoned& z) {
  return custom(kZonedTag, format_zoned(z));
}
CellValue pack_span(const Span& span) {
  return custom(kSpanTag, format_iso(span));
}
CellValue pack_timezone_iana(std::string_view name) {
  return custom(kTimeZoneTag, std::string(name));
}
CellValue pack_timezone_offset(int32_t seconds) {
  return custom(kTimeZoneTag, offset_text_hhmm(seconds));
}

// A database zone with an empty name takes the offset branch, like the other kinds. `offset_at(0)`
// is the offset at the epoch, so only that one offset is stored, truncated to whole minutes by
// `pack_timezone_offset`.
CellValue pack_timezone(const TimeZone& zone) {
  if (zone.kind() == TimeZone::Kind::Utc) return pack_timezone_iana("UTC");
  if (zone.kind() == TimeZone::Kind::Database && !zone.name().empty())
    return pack_timezone_iana(zone.name());
  return pack_timezone_offset(zone.offset_at(0).seconds);
}

Decoded<Date> unpack_date(const CellValue& value) {
  return decode<Date>(value, kDateTag, parse_date);
}
Decoded<Time> unpack_time(const CellValue& value) {
  return decode<Time>(value, kTimeTag, parse_time);
}
Decoded<DateTime> unpack_datetime(const CellValue& value) {
  return decode<DateTime>(value, kDateTimeTag, parse_datetime);
}
Decoded<Zoned> unpack_zoned(const CellValue& value) {
  return decode<Zoned>(value, kZonedTag, parse_zoned);
}
Decoded<Span> unpack_span(const CellValue& value) {
  return decode<Span>(value, kSpanTag, parse_span);
}

}  // namespace tabrix::datetime
