// The extension registry: custom value types and custom formula functions.
//
// The engine itself knows only the plain values and the built-ins (`BUILTINS`). Everything else
// enters through two interfaces: a `CustomTypeHandler` defines a value type (its values are
// `CellValue::Custom` carrying the handler's tag) and a `CustomFunction` defines a formula
// function. A `Registry` keeps both in registration order and answers the engine's questions
// about custom values: which type claims a literal, how a value shows as text, which number it
// stands for and how operators apply to it.
//
// Handlers and functions are shared through `std::shared_ptr` (atomically counted) and never
// change after registration. A registry only grows; copying one is cheap (vectors of shared
// pointers and cached names) and the copy shares the objects, which is how a sheet copies its
// registry on write while evaluators still hold the old one.
//
// Extension operations never fail by themselves: they decline or return an error text. The
// registry is where those texts are read back into `FormulaError` kinds
// (`FormulaError::from_text`): the engine asks handlers and calls functions through it and
// sees only typed errors.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/operator_table.h"
#include "core/result.h"
#include "core/value.h"

namespace tabrix {

struct PackEntry;  // core/pack_function.h

// Answers of a handler's `binary_op` and `compare`: no value means the handler declines the
// pair; a failure carries an error text.
using BinaryOpAnswer = std::optional<Result<CellValue, std::string>>;
using CompareAnswer = std::optional<Result<bool, std::string>>;
// The same answers as the registry gives them to the engine: the error text read back into
// its kind.
using BinaryOpResult = std::optional<Result<CellValue, FormulaError>>;
using CompareResult = std::optional<Result<bool, FormulaError>>;

// A custom value type. Operations are const: a handler never changes after registration.
class CustomTypeHandler {
 public:
  virtual ~CustomTypeHandler() = default;

  // The tag carried by this type's values; compared byte for byte.
  virtual std::string type_tag() const = 0;
  // Offered every non-formula input text, the empty text included. Default: declines.
  virtual std::optional<CustomValue> parse_literal(std::string_view text) const;
  // An explicit typed parse with options. Default: this handler's `parse_literal(text)`.
  virtual std::optional<CustomValue> parse_with(std::string_view text,
                                                std::string_view options) const;
  // The text shown for a value of this type.
  virtual std::string display(const CellValue& value) const = 0;
  // The value's editing form (not used by the engine itself).
  virtual std::string edit_repr(const CellValue& value) const = 0;
  // Offered every element pair of an arithmetic or & operation with a custom value on
  // either side, whatever its tag; must decline pairs it does not handle. Default: declines.
  virtual BinaryOpAnswer binary_op(BinaryOperator op, const CellValue& left,
                                   const CellValue& right) const;
  // Offered every comparison pair with a custom value on either side and no error value.
  virtual CompareAnswer compare(ComparisonOperator op, const CellValue& left,
                                const CellValue& right) const = 0;
  // The numeric reading of a value of this type. Default: none.
  virtual std::optional<double> as_number(const CellValue& value) const;
  // True when every operation is C++ that calls no interpreter code, has no effect beyond
  // its answer and answers alike for alike arguments: a recalculation may then keep results
  // computed through it instead of asking again. Must not change after registration.
  // Default: false, so a handler written in Python is asked on every recalculation.
  virtual bool is_native() const { return false; }
};

// A custom formula function.
class CustomFunction {
 public:
  virtual ~CustomFunction() = default;

  // The name formulas call it by (matched ignoring ASCII case).
  virtual std::string name() const = 0;
  // Called with the flattened argument values (each argument's elements row-major). A
  // failure is an error text.
  virtual Result<CellValue, std::string> call(const std::vector<CellValue>& args) const = 0;
  // The array-aware entry of a function from a C++ pack (core/pack_function.h); null for
  // every other function, which the engine then calls with the flattened values.
  virtual const PackEntry* pack_entry() const { return nullptr; }
  // True when a call may answer differently for the same arguments (a clock such as NOW):
  // a recalculation then evaluates every formula that calls it again, even when nothing it
  // reads has changed. Asked on every call; must not change after registration. Default:
  // false.
  virtual bool is_volatile() const { return false; }
  // True when `call` (or the pack entry) is C++ that calls no interpreter code, has no
  // effect beyond its result and, unless `is_volatile`, answers alike for alike arguments: a
  // recalculation may then keep the result of a formula calling it while the formula's
  // inputs stay the same. Must not change after registration. Default: false, so a function
  // written in Python is called on every recalculation.
  virtual bool is_native() const { return false; }
};

struct RegistryError {
  enum class Kind : uint8_t { DuplicateTypeTag, FunctionNameCollision };
  Kind kind;
  std::string name;  // the new handler's tag, or the new function's name as it gave it

  // "custom type tag already registered: {}" or
  // "custom function name collides with existing: {}". Cannot fail.
  std::string display() const;
  bool operator==(const RegistryError&) const = default;
};

using RegistryStatus = Result<std::monostate, RegistryError>;

class Registry {
 public:
  using TypeList = std::vector<std::shared_ptr<const CustomTypeHandler>>;
  using FunctionList = std::vector<std::shared_ptr<const CustomFunction>>;

  // Appends a handler. Fails with DuplicateTypeTag when its tag equals (byte for byte) the
  // tag of a registered handler; the registry is then unchanged. An empty tag is accepted.
  RegistryStatus register_type(std::shared_ptr<const CustomTypeHandler> handler);
  // Appends a function. Fails with FunctionNameCollision when the name, upper-cased with full
  // Unicode mapping, is a built-in name or alias, or when it equals the name of a registered
  // function ignoring ASCII case; the registry is then unchanged.
  RegistryStatus register_function(std::shared_ptr<const CustomFunction> function);

  // The first answer of the handlers' `parse_literal`, in registration order, as a Custom
  // value; none when every handler declines. Cannot fail.
  std::optional<CellValue> parse_literal(std::string_view text) const;
  // The text of a value: its text form, or for a Custom value the `display` of the handler
  // with its tag (its `data` when no handler has the tag). Cannot fail.
  std::string render(const CellValue& value) const;
  void append_render(std::string& out, const CellValue& value) const;
  // The numeric reading: numbers, booleans (1/0), texts under the number grammar, Custom
  // values through their handler's `as_number`; none for empty, error and the rest.
  std::optional<double> coerce_number(const CellValue& value) const;

  // Offers an operator pair to every handler in registration order; the first answer wins,
  // its error text read back into a kind. No value when every handler declines (or none is
  // registered). Cannot fail.
  BinaryOpResult binary_op(BinaryOperator op, const CellValue& left, const CellValue& right) const;
  CompareResult compare(ComparisonOperator op, const CellValue& left, const CellValue& right) const;
  // Calls `functions()[index]` with flattened argument values; fails with its error text read
  // back into a kind. `index` must be a position in `functions()`.
  Result<CellValue, FormulaError> call_function_at(size_t index,
                                                   const std::vector<CellValue>& args) const;

  // The handler whose tag equals `tag` byte for byte; null when none. Cannot fail.
  const CustomTypeHandler* find_type(std::string_view tag) const;
  // The function whose name equals `name` ignoring ASCII case, the first in registration
  // order; null when none. Cannot fail.
  const CustomFunction* find_function(std::string_view name) const;
  // The same lookup as a position in `functions()`; none when no name matches. Cannot fail.
  std::optional<size_t> find_function_index(std::string_view name) const;
  // The pack entry of the function `name` would reach; null when it reaches none or a
  // function without one. Cannot fail.
  const PackEntry* find_pack_entry(std::string_view name) const;

  // Registered handlers and functions, in registration order.
  const TypeList& types() const { return types_; }
  const FunctionList& functions() const { return functions_; }
  // The names the functions gave at registration, parallel to `functions()`.
  const std::vector<std::string>& function_names() const { return function_names_; }
  // Each function's `pack_entry()`, asked once at registration, parallel to `functions()`.
  const std::vector<const PackEntry*>& pack_entries() const { return pack_entries_; }

  // Whether every registered handler `is_native` (true when none is registered). Cannot
  // fail.
  bool types_native() const { return foreign_types_ == 0; }
  // The number of successful registrations. A registry only grows, so the version of a
  // sheet's registry moves exactly when a registration may change what formulas compute.
  uint64_t version() const { return types_.size() + functions_.size(); }

  // Gives up the registry (releasing its handlers) and returns its functions in order.
  FunctionList into_functions() &&;

 private:
  TypeList types_;
  std::vector<std::string> type_tags_;  // parallel to types_, asked once at registration
  size_t foreign_types_ = 0;            // handlers whose `is_native` is false
  FunctionList functions_;
  std::vector<std::string> function_names_;     // parallel to functions_
  std::vector<const PackEntry*> pack_entries_;  // parallel to functions_
  // Upper-cased (ASCII) name -> position in functions_, so that a call does not scan a long
  // list of pack functions. Names that are equal ignoring ASCII case are refused, so keys
  // are unique.
  std::unordered_map<std::string, size_t> function_index_;
};

}  // namespace tabrix
