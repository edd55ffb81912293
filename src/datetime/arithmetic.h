// Arithmetic of dates, times, date-times and zoned values with spans.
//
// Typed operations: adding a span adds its years and months together to the civil date
// (the day clamped to the month's end), then its weeks and days, then its clock units as
// elapsed time. On a zoned value the calendar part acts on the civil date-time in the
// value's zone (a result in a gap or fold is resolved compatibly) and the clock part on the
// instant; the result stays in the zone. A time wraps around midnight and refuses calendar
// units.
//
// Value operations: what the type handlers compute for "+", "-" and "*" on date/time
// values. Each takes the operands as the handler got them (tags already tested), decodes,
// computes and encodes. A failure is the text the engine reads back: a decoding or library
// failure is the library's message alone (an `Other` error), a failure the pack itself
// defines begins "#VALUE! " (a `Value` error).
#pragma once

#include <string>

#include "core/result.h"
#include "core/value.h"
#include "datetime/civil.h"
#include "datetime/datetime_error.h"
#include "datetime/span.h"
#include "datetime/zoned.h"

namespace tabrix::datetime {

// Typed additions. Each fails with a Range error when the result leaves the supported
// dates; subtracting is adding `span.negated()`.
Result<Date, Error> add_span(Date date, const Span& span);
Result<DateTime, Error> add_span(const DateTime& dt, const Span& span);
Result<Zoned, Error> add_span(const Zoned& z, const Span& span);
// The time plus the span's clock units, wrapped into one day; no value when the span has
// calendar units. Cannot fail otherwise.
std::optional<Time> add_clock_span(Time time, const Span& span);

// Differences, exact: days for dates, hours and smaller for times and zoned values, days
// (of 24 hours) and smaller for date-times. Fail with a Range error only when a count is
// past its unit's limit (possible for date-times and zoned values at the range's ends).
Span subtract(Date a, Date b);
Span subtract(Time a, Time b);
Result<Span, Error> subtract(const DateTime& a, const DateTime& b);
Result<Span, Error> subtract(const Zoned& a, const Zoned& b);

// Value operations, as the handlers call them.
using OpResult = Result<CellValue, std::string>;
OpResult date_plus_span(const CellValue& date, const CellValue& span);
OpResult date_minus_span(const CellValue& date, const CellValue& span);
OpResult time_plus_span(const CellValue& time, const CellValue& span);
OpResult time_minus_span(const CellValue& time, const CellValue& span);
OpResult dt_plus_span(const CellValue& datetime, const CellValue& span);
OpResult dt_minus_span(const CellValue& datetime, const CellValue& span);
OpResult zoned_plus_span(const CellValue& zoned, const CellValue& span);
OpResult zoned_minus_span(const CellValue& zoned, const CellValue& span);
// a + b, or a - b when `subtract`, measured from 1970-01-01.
OpResult span_combine(const CellValue& a, const CellValue& b, bool subtract);
// The span times a whole number read from `other` ("span * value: scalar must be a
// number", "span * value: scalar must be a whole number (fractional scaling not supported
// in v1)" as Value errors).
OpResult span_times_number(const CellValue& span, const CellValue& other);
// lhs - rhs for two values of the same temporal tag.
OpResult temporal_minus_temporal(const CellValue& lhs, const CellValue& rhs);

}  // namespace tabrix::datetime
