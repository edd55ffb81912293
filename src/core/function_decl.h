// The one declaration of a formula function written in C++.
//
// Every C++ function, the seventeen built-ins and the functions of the packs alike, is one
// constant `PackEntry`: its name and aliases, its catalog data (category, parameters,
// description, examples), its implementation with the calling convention it expects, and
// flags. That row alone drives dispatch and the argument count check (`call_pack_entry`,
// core/pack_function.h), the catalog, completion and signature help (core/catalog.h,
// core/complete.h) and the function tables of the user guide. A pack lists its rows in the
// file that implements them, so adding a function is one row beside its implementation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/registry.h"
#include "core/result.h"
#include "core/value.h"

namespace tabrix {

struct PackEntry;

// The three implementation signatures. A ScalarImpl works on single values, an ArrayImpl on
// the argument arrays. A FlatImpl is the convention of `CustomFunction::call`: the flattened
// argument values and the entry itself (for the name its messages start with), failing with
// a `FormulaError` like the others.
using ScalarImpl = Result<CellValue, FormulaError> (*)(std::span<const CellValue> args,
                                                       const Registry& registry);
using ArrayImpl = Result<ArrayValue, FormulaError> (*)(std::span<const ArrayValue> args,
                                                       const Registry& registry);
using FlatImpl = Result<CellValue, FormulaError> (*)(const std::vector<CellValue>& args,
                                                     const PackEntry& self);

// How the argument arrays reach the implementation:
//
//   Aggregate       one flat list of every argument element        -> one value   (ScalarImpl)
//   Elementwise     per element of argument 1: it + the top-left
//                   value of each further argument                 -> one value   (ScalarImpl)
//   ArrayReturning  the argument arrays themselves                  -> an array    (ArrayImpl)
//   Flat            one flat list of every argument element        -> one value   (FlatImpl)
enum class CallShape : uint8_t { Aggregate, Elementwise, ArrayReturning, Flat };

// An implementation together with its shape. The shape is fixed by the constructor that
// takes the implementation, so the two cannot disagree. An ArrayImpl converts implicitly
// (the standard pack's rows name theirs directly).
class PackImpl {
 public:
  constexpr PackImpl(ArrayImpl f) : shape_(CallShape::ArrayReturning), array_(f) {}
  static constexpr PackImpl aggregate(ScalarImpl f) { return PackImpl(CallShape::Aggregate, f); }
  static constexpr PackImpl elementwise(ScalarImpl f) {
    return PackImpl(CallShape::Elementwise, f);
  }
  static constexpr PackImpl flat(FlatImpl f) { return PackImpl(CallShape::Flat, f); }

  constexpr CallShape shape() const { return shape_; }
  constexpr ScalarImpl scalar() const { return scalar_; }  // Aggregate and Elementwise
  constexpr ArrayImpl array() const { return array_; }     // ArrayReturning
  constexpr FlatImpl flat() const { return flat_; }        // Flat

 private:
  constexpr PackImpl(CallShape shape, ScalarImpl f) : shape_(shape), scalar_(f) {}
  constexpr PackImpl(CallShape shape, FlatImpl f) : shape_(shape), flat_(f) {}

  CallShape shape_;
  ScalarImpl scalar_ = nullptr;
  ArrayImpl array_ = nullptr;
  FlatImpl flat_ = nullptr;
};

// Catalog data of one parameter and one usage example.
struct BuiltinParam {
  std::string_view name;
  std::string_view description;
  bool optional;
};

struct BuiltinExample {
  std::string_view formula;
  std::string_view result;
};

enum PackFlag : uint8_t {
  kVolatile = 1,        // a new result on every evaluation
  kReceivesErrors = 2,  // a failing argument arrives as its error value
  // The implementation takes any number of arguments itself (absent ones read as defaults,
  // extra ones are ignored): no count check. The built-ins.
  kOwnArity = 4,
  // Listed like a function registered from Python: the catalog, completion and signature
  // help give its minimal "Custom" entry. The parameters and description still document it
  // in the user guide. The date/time and URL packs.
  kPlainCatalog = 8,
  kReadsInPlace = 16,  // large range arguments are lent from the pass's range cache
};

struct PackEntry {
  std::string_view name;
  std::string_view category;
  std::span<const BuiltinParam> params;  // fixed parameters; trailing ones may be optional
  const BuiltinParam* variadic;          // any number of further arguments; null for none
  std::string_view description;
  std::span<const BuiltinExample> examples;
  PackImpl impl;
  uint8_t flags = 0;
  // The detail of the count failure when the function words it itself ("DATE: expected 3
  // args (year, month, day)"); "{}" in it stands for the count given. Empty: the shared
  // wording, "{NAME}: expected 1 arg", "... 2 to 3 args", "... at least 1 arg".
  std::string_view arity_detail = {};
  std::span<const std::string_view> aliases = {};  // other names that call it (built-ins)

  bool is_volatile() const { return flags & kVolatile; }
  bool receives_errors() const { return flags & kReceivesErrors; }
  bool checks_arity() const { return !(flags & kOwnArity); }
  bool plain_catalog() const { return flags & kPlainCatalog; }
  bool reads_in_place() const { return flags & kReadsInPlace; }
  // Fewest and most arguments the parameters allow (most is SIZE_MAX with a variadic one).
  // Cannot fail.
  size_t min_args() const;
  size_t max_args() const;
};

}  // namespace tabrix
