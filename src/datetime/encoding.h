// The `data` texts of the six date/time value types: encoders that write the canonical text
// of a value into a `CellValue::Custom`, and decoders that read one back. A decoder has three
// outcomes: not this type (the tag differs, compared as bytes), invalid (the tag matches but
// the text does not parse; carries the parser's error) and the value. Every text an encoder
// writes decodes to the same value. Nothing is cached: each use decodes afresh.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "core/value.h"
#include "datetime/civil.h"
#include "datetime/datetime_error.h"
#include "datetime/span.h"
#include "datetime/zone.h"
#include "datetime/zoned.h"

namespace tabrix::datetime {

inline constexpr std::string_view kDateTag = "jdate";
inline constexpr std::string_view kTimeTag = "jtime";
inline constexpr std::string_view kDateTimeTag = "jdatetime";
inline constexpr std::string_view kZonedTag = "jzoned";
inline constexpr std::string_view kTimeZoneTag = "jtimezone";
inline constexpr std::string_view kSpanTag = "jspan";

// Encoders. Cannot fail.
CellValue pack_date(Date date);
CellValue pack_time(Time time);
CellValue pack_datetime(const DateTime& dt);
CellValue pack_zoned(const Zoned& z);
CellValue pack_span(const Span& span);
// "jtimezone" with `name` copied unchanged.
CellValue pack_timezone_iana(std::string_view name);
// "jtimezone" with "±HH:MM" of `seconds`, the remaining seconds dropped (-30 is "-00:00").
CellValue pack_timezone_offset(int32_t seconds);
// The jtimezone value of a zone: "UTC", the IANA identifier, or the offset the zone has at
// 1970-01-01T00:00:00Z. Cannot fail.
CellValue pack_timezone(const TimeZone& zone);

// Decoders: no value when `value` is not a Custom value of the decoder's tag; otherwise the
// parse of its `data` (see civil.h, zoned.h, span.h for the grammars and errors).
template <class T>
using Decoded = std::optional<Result<T, Error>>;

Decoded<Date> unpack_date(const CellValue& value);
Decoded<Time> unpack_time(const CellValue& value);
Decoded<DateTime> unpack_datetime(const CellValue& value);
Decoded<Zoned> unpack_zoned(const CellValue& value);
Decoded<Span> unpack_span(const CellValue& value);

// True when `value` is a Custom value whose tag is `tag`. Cannot fail.
bool has_tag(const CellValue& value, std::string_view tag);

}  // namespace tabrix::datetime
