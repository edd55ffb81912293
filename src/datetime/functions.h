// The date/time formula functions: clocks (NOW, TODAY, UTCNOW), constructors (DATE ...
// SPAN, YEARS ... SECONDS), zones (TIMEZONE, ZONED, IN_TZ, TO_UTC), parsers (PARSE_*),
// span converters, field accessors, conversions, FORMAT and ISO, differences and DATEADD /
// DATESUB.
//
// Each function is one declaration (`PackEntry`, core/function_decl.h) in the file that
// implements it, beside its implementation: name, parameters and description for the user
// guide, its own count failure text, and a Flat implementation that receives the flattened
// argument values after the shared count check. The rows are `kPlainCatalog`: the catalog
// lists them as plain custom functions. Each file lists its rows by registration group
// (functions_impl.h); a group registers the rows of every file in a fixed file order
// (functions_table.cpp).
//
// Every failure is a `FormulaError`: a `Value` error whose detail names the function, "DATE:
// year must be in -32768..=32767", or the error a failure of the date/time layer maps to
// (`map_datetime_err`).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/function_decl.h"
#include "core/registry.h"
#include "core/result.h"
#include "core/value.h"

namespace tabrix::datetime {

using Args = std::vector<CellValue>;
using CallResult = Result<CellValue, FormulaError>;

// Every declaration of the pack, in registration order. Cannot fail.
std::vector<const PackEntry*> datetime_entries();

// Each adds its group's functions to `registry` in table order and returns the first
// RegistryError met (a name the registry already holds); the ones before it stay.
RegistryStatus register_date_functions(Registry& registry);      // DATE, TODAY, PARSE_DATE
RegistryStatus register_span_functions(Registry& registry);      // YEARS ... SPAN_TO_DAYS
RegistryStatus register_time_functions(Registry& registry);      // TIME, PARSE_TIME
RegistryStatus register_datetime_functions(Registry& registry);  // DATETIME, PARSE_DATETIME
RegistryStatus register_zoned_functions(Registry& registry);     // TIMEZONE ... UTCNOW
RegistryStatus register_accessors(Registry& registry);           // YEAR ... DATESUB

// The instant the clock functions read, as seconds and nanoseconds (0..999,999,999) since
// 1970-01-01T00:00:00Z.
struct ClockReading {
  int64_t seconds;
  int32_t nanos;
};
using Clock = ClockReading (*)();

// The system clock. Cannot fail.
ClockReading system_clock_now();
// Replaces the clock NOW, TODAY and UTCNOW read (null restores the system clock) and returns
// the previous one; tests use it to fix the instant. Not safe while formulas evaluate on
// another thread. Cannot fail.
Clock set_clock(Clock clock);

}  // namespace tabrix::datetime
