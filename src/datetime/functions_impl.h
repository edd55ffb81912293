// The implementations behind the function table (functions_table.cpp), one per formula
// function or family. Each is called after the table's count check and fails as its
// function's description in functions.h says. Grouped by the file that defines them.
#pragma once

#include "datetime/functions.h"

namespace tabrix::datetime {

#define TABRIX_DATETIME_IMPL(Name) CallResult Name(const Args& args, const FunctionEntry& self)

// functions_constructors.cpp: clocks, DATE, TIME, DATETIME, SPAN and the unit functions.
TABRIX_DATETIME_IMPL(NowFn);
TABRIX_DATETIME_IMPL(TodayFn);
TABRIX_DATETIME_IMPL(UtcNowFn);
TABRIX_DATETIME_IMPL(DateFn);
TABRIX_DATETIME_IMPL(TimeFn);
TABRIX_DATETIME_IMPL(DateTimeFn);
TABRIX_DATETIME_IMPL(SpanFn);
TABRIX_DATETIME_IMPL(UnitFn);  // self.param is the SpanUnit it sets

// functions_zones.cpp: TIMEZONE, ZONED / TO_ZONED, IN_TZ, TO_UTC.
TABRIX_DATETIME_IMPL(TimezoneFn);
TABRIX_DATETIME_IMPL(ZonedFn);
TABRIX_DATETIME_IMPL(ToZonedFn);
TABRIX_DATETIME_IMPL(InTzFn);
TABRIX_DATETIME_IMPL(ToUtcFn);

// functions_parsing.cpp: the PARSE_ functions and the span converters.
TABRIX_DATETIME_IMPL(ParseDateFn);
TABRIX_DATETIME_IMPL(ParseTimeFn);
TABRIX_DATETIME_IMPL(ParseDateTimeFn);
TABRIX_DATETIME_IMPL(ParseZonedFn);
TABRIX_DATETIME_IMPL(ParseSpanFn);
TABRIX_DATETIME_IMPL(SpanToSecondsFn);
TABRIX_DATETIME_IMPL(SpanToDaysFn);

// functions_accessors.cpp: fields, zone accessors and conversions.
TABRIX_DATETIME_IMPL(YearFn);
TABRIX_DATETIME_IMPL(MonthFn);
TABRIX_DATETIME_IMPL(DayFn);
TABRIX_DATETIME_IMPL(WeekdayFn);
TABRIX_DATETIME_IMPL(DayOfYearFn);
TABRIX_DATETIME_IMPL(WeekOfYearFn);
TABRIX_DATETIME_IMPL(QuarterFn);
TABRIX_DATETIME_IMPL(IsLeapYearFn);
TABRIX_DATETIME_IMPL(HourFn);
TABRIX_DATETIME_IMPL(MinuteFn);
TABRIX_DATETIME_IMPL(SecondFn);
TABRIX_DATETIME_IMPL(NanosecondFn);
TABRIX_DATETIME_IMPL(TzNameFn);
TABRIX_DATETIME_IMPL(TzOffsetSecondsFn);
TABRIX_DATETIME_IMPL(IsDstFn);
TABRIX_DATETIME_IMPL(ToDateFn);
TABRIX_DATETIME_IMPL(ToTimeFn);
TABRIX_DATETIME_IMPL(ToDateTimeFn);

// functions_formatting.cpp: FORMAT and ISO.
TABRIX_DATETIME_IMPL(FormatFn);
// FORMAT's formatting of a custom value: a jdatetime, jzoned, jdate or jtime with a
// strftime-style format. Fails with the mapped library error (undecodable data, a
// conversion the value cannot supply, a malformed conversion), or with "format_custom_value:
// unsupported type {tag} (need jdate, jtime, jdatetime, or jzoned)" for another tag.
Result<std::string, std::string> format_custom_value(const CellValue& value, std::string_view fmt);
TABRIX_DATETIME_IMPL(IsoFn);

// functions_differences.cpp: differences as numbers, DATEADD and DATESUB.
TABRIX_DATETIME_IMPL(DaysBetweenFn);
TABRIX_DATETIME_IMPL(HoursBetweenFn);
TABRIX_DATETIME_IMPL(MinutesBetweenFn);
TABRIX_DATETIME_IMPL(SecondsBetweenFn);
TABRIX_DATETIME_IMPL(DateaddFn);
TABRIX_DATETIME_IMPL(DatesubFn);

#undef TABRIX_DATETIME_IMPL

}  // namespace tabrix::datetime
