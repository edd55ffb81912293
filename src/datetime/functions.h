// The date/time formula functions: clocks (NOW, TODAY, UTCNOW), constructors (DATE ...
// SPAN, YEARS ... SECONDS), zones (TIMEZONE, ZONED, IN_TZ, TO_UTC), parsers (PARSE_*),
// span converters, field accessors, conversions, FORMAT and ISO, differences and DATEADD /
// DATESUB.
//
// The functions are one table, `function_table()`: each entry holds the name, the accepted
// argument counts with the count failure, and the implementation (`DateFn`, `UnitFn`, ... in
// functions_impl.h). One adapter, `TableFunction`, turns an entry into a `CustomFunction`: it
// checks the count, then calls the implementation. The table drives registration, in the
// order the register_* functions below add them.
//
// Every failure is returned as the display text of a `Value` error, "#VALUE! DATE: year must
// be in -32768..=32767", which the evaluator reads back into that error; failures of the
// date/time layer carry its text (through `map_datetime_err`).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/registry.h"
#include "core/result.h"
#include "core/value.h"

namespace tabrix::datetime {

using Args = std::vector<CellValue>;
using CallResult = Result<CellValue, std::string>;

struct FunctionEntry;
using FunctionImpl = CallResult (*)(const Args& args, const FunctionEntry& self);

// Which register_* function adds an entry.
enum class FunctionGroup : uint8_t { Date, Span, Time, DateTime, Zoned, Accessors };

struct FunctionEntry {
  std::string_view name;
  FunctionGroup group;
  uint8_t min_args;
  uint8_t max_args;
  // The count failure's detail; empty means enforce_arity's "{name}: expected {n} arg(s),
  // got {count}".
  std::string_view count_detail;
  FunctionImpl impl;
  // The unit a UnitFn sets (a SpanUnit); 0 for the others.
  int param = 0;
  // The result changes without any input changing (the clock functions).
  bool is_volatile = false;
};

// The entries in registration order. Cannot fail.
std::span<const FunctionEntry> function_table();

// One table entry as a formula function. Cannot fail to build; `call` fails as its entry's
// implementation does, after the count check.
class TableFunction final : public CustomFunction {
 public:
  explicit TableFunction(const FunctionEntry& entry) : entry_(&entry) {}
  std::string name() const override { return std::string(entry_->name); }
  CallResult call(const Args& args) const override;
  bool is_volatile() const override { return entry_->is_volatile; }
  bool is_native() const override { return true; }
  const FunctionEntry& entry() const { return *entry_; }

 private:
  const FunctionEntry* entry_;
};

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
