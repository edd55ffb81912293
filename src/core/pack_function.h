// Running a function declaration, and registering one.
//
// A C++ function is declared by a constant `PackEntry` (core/function_decl.h). The built-ins
// are looked up in `BUILTINS`; a pack's function is registered wrapped in a `PackFunction`,
// an ordinary `CustomFunction`, so registration, name collisions, order and `into_functions`
// work as for any other function, and the registry notes its entry. Then:
//
//   - `call_function` hands the argument arrays to `call_pack_entry`, which checks the
//     argument count against the entry's parameters (the one count check, with the one count
//     message) and calls the implementation in its calling convention;
//   - the evaluator gives a function flagged `kReceivesErrors` a failing argument as a 1 x 1
//     error value instead of aborting the formula (IFERROR, ISERROR and their kin);
//   - the catalog, completion and signature help describe the function from its entry, or
//     with the minimal "Custom" entry when it is flagged `kPlainCatalog`.
//
// `kVolatile` marks functions whose result changes on every evaluation (RAND, NOW);
// `kReadsInPlace` functions (lookups, criteria) receive their large range arguments from the
// evaluator's range cache, and may attach indexes to them (core/range_cache.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/builtins.h"
#include "core/function_decl.h"
#include "core/registry.h"

namespace tabrix {

// A pack entry as a registrable function. The entry must outlive the function (packs keep
// their entries in constant tables).
class PackFunction final : public CustomFunction {
 public:
  explicit PackFunction(const PackEntry& entry) : entry_(entry) {}
  std::string name() const override { return std::string(entry_.name); }
  // The flattened interface, for callers outside the engine: a Flat entry takes the values
  // as they are; for the others each value becomes a 1 x 1 argument and the result is reduced
  // to its top-left value. Fails with the display text of the count or implementation
  // failure: the text boundary of the interface.
  Result<CellValue, std::string> call(const std::vector<CellValue>& args) const override;
  const PackEntry* pack_entry() const override { return &entry_; }
  bool is_volatile() const override { return entry_.is_volatile(); }
  bool is_native() const override { return true; }

 private:
  const PackEntry& entry_;
};

// Runs an entry on the evaluated argument arrays in its calling convention. Unless the entry
// is `kOwnArity`, an argument count outside its parameters fails first with Value and
// `arity_detail` (the count of a Flat function is that of its flattened values). Fails
// otherwise with the implementation's failure as it is.
Result<ArrayValue, FormulaError> call_pack_entry(const PackEntry& entry,
                                                 std::span<const ArrayValue> args,
                                                 const Registry& registry);

// Every element of every argument, argument by argument, each row-major. Cannot fail.
std::vector<CellValue> flatten(std::span<const ArrayValue> args);

// The detail of the count failure of `entry` called with `count` arguments: its own
// `arity_detail` ("{}" replaced by the count), or "{NAME}: expected 1 arg", "{NAME}: expected
// 2 args", "{NAME}: expected 1 to 2 args", "{NAME}: expected at least 1 arg". Cannot fail.
std::string arity_detail(const PackEntry& entry, size_t count);

}  // namespace tabrix
