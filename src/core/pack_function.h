// Array-aware functions of packs written in C++.
//
// A registered `CustomFunction` receives its arguments flattened into one list and returns one
// value. Lookups and array functions need more: the argument arrays with their shapes, and an
// array result that spills like the results of SORT or SEQUENCE. A C++ pack therefore
// describes each function by a constant `PackEntry` (catalog data, an implementation over the
// argument arrays, flags) and registers it wrapped in a `PackFunction`. The wrapper is an
// ordinary `CustomFunction`, so registration, name collisions, order and `into_functions` work
// as for any other function; the registry notes the entry, and then:
//
//   - `call_function` hands the argument arrays to `entry.impl` after checking the argument
//     count against the entry's parameters;
//   - the evaluator gives a function flagged `kReceivesErrors` a failing argument as a 1 x 1
//     error value instead of aborting the formula (IFERROR, ISERROR and their kin);
//   - the catalog, completion and signature help describe the function from its entry.
//
// `kVolatile` marks functions whose result changes on every evaluation (RAND);
// `kReadsInPlace` functions (lookups, criteria) receive their large range arguments from the
// evaluator's range cache, and may attach indexes to them (core/range_cache.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/builtins.h"
#include "core/registry.h"

namespace tabrix {

enum PackFlag : uint8_t {
  kVolatile = 1,        // a new result on every evaluation
  kReceivesErrors = 2,  // a failing argument arrives as its error value
  kReadsInPlace = 4,    // large range arguments are lent from the pass's range cache
};

struct PackEntry {
  std::string_view name;
  std::string_view category;
  std::span<const BuiltinParam> params;  // fixed parameters; trailing ones may be optional
  const BuiltinParam* variadic;          // any number of further arguments; null for none
  std::string_view description;
  std::span<const BuiltinExample> examples;
  ArrayImpl impl;
  uint8_t flags = 0;

  bool is_volatile() const { return flags & kVolatile; }
  bool receives_errors() const { return flags & kReceivesErrors; }
  bool reads_in_place() const { return flags & kReadsInPlace; }
  // Fewest and most arguments the parameters allow (most is SIZE_MAX with a variadic one).
  // Cannot fail.
  size_t min_args() const;
  size_t max_args() const;
};

// A pack entry as a registrable function. The entry must outlive the function (packs keep
// their entries in constant tables).
class PackFunction final : public CustomFunction {
 public:
  explicit PackFunction(const PackEntry& entry) : entry_(entry) {}
  std::string name() const override { return std::string(entry_.name); }
  // The flattened interface, for callers outside the engine: each value becomes a 1 x 1
  // argument and the result is reduced to its top-left value. Fails with the display text of
  // the implementation's failure.
  Result<CellValue, std::string> call(const std::vector<CellValue>& args) const override;
  const PackEntry* pack_entry() const override { return &entry_; }
  bool is_volatile() const override { return entry_.is_volatile(); }
  bool is_native() const override { return true; }

 private:
  const PackEntry& entry_;
};

// Runs a pack entry on the evaluated argument arrays. Fails with Value "{NAME}: expected ..."
// when the argument count does not fit the parameters, otherwise with the implementation's
// failure.
Result<ArrayValue, FormulaError> call_pack_entry(const PackEntry& entry,
                                                 std::span<const ArrayValue> args,
                                                 const Registry& registry);

}  // namespace tabrix
