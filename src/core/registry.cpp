/*
 * Implements the extension registry: operator spellings, the defaults of the optional handler
 * operations, registration with its collision checks, and the engine's lookups. Handlers are
 * stored in types_ with their tags in type_tags_, and functions in functions_ with function_names_
 * and pack_entries_. Each group of vectors is appended together at registration, so a position
 * means the same entry in every one of them. function_index_ maps an ASCII-upper-cased name to
 * that position. Value queries walk types_ in registration order and return the first answer that
 * is not a decline, with error texts turned into FormulaError by read_answer.
 */
#include "core/registry.h"

#include <utility>

#include "core/ascii.h"
#include "core/builtins.h"
#include "core/unicode.h"

namespace tabrix {

namespace {

std::string_view spelling_of(OperatorKind kind, uint8_t code) {
  // A linear scan of kOperators; an empty view when no row has both the kind and the code.
  for (const OperatorInfo& info : kOperators)
    if (info.kind == kind && info.code == code) return info.spelling;
  return {};
}

// The key of `function_index_`: the name with ASCII letters upper-cased. Short names stay in
// the string's inline buffer, so a lookup does not allocate.
std::string index_key(std::string_view name) {
  // ascii_upper changes only ASCII letters, so "ſum" keys differently from "SUM";
  // register_function therefore checks built-ins with full upper-casing as well.
  std::string key(name);
  for (char& c : key) c = ascii_upper(c);
  return key;
}

}  // namespace

std::string_view operator_text(BinaryOperator op) {
  return spelling_of(OperatorKind::Arithmetic, uint8_t(op));
}
std::string_view operator_text(ComparisonOperator op) {
  return spelling_of(OperatorKind::Comparison, uint8_t(op));
}

// Default behaviours of the optional handler operations.

std::optional<CustomValue> CustomTypeHandler::parse_literal(std::string_view) const {
  return std::nullopt;
}

std::optional<CustomValue> CustomTypeHandler::parse_with(std::string_view text,
                                                         std::string_view) const {
  // Ignores the options and defers to the handler's own parse_literal, which a subclass may
  // override.
  return parse_literal(text);
}

BinaryOpAnswer CustomTypeHandler::binary_op(BinaryOperator, const CellValue&,
                                            const CellValue&) const {
  return std::nullopt;
}

std::optional<double> CustomTypeHandler::as_number(const CellValue&) const {
  return std::nullopt;
}

std::string RegistryError::display() const {
  switch (kind) {
    case Kind::DuplicateTypeTag:
      return "custom type tag already registered: " + name;
    case Kind::FunctionNameCollision:
      return "custom function name collides with existing: " + name;
  }
  return name;
}

RegistryStatus Registry::register_type(std::shared_ptr<const CustomTypeHandler> handler) {
  // The tag is asked once and cached, so find_type compares the stored strings instead of calling
  // the handler again.
  std::string tag = handler->type_tag();
  for (const auto& t : type_tags_)
    if (t == tag) return fail(RegistryError{RegistryError::Kind::DuplicateTypeTag, tag});
  if (!handler->is_native()) ++foreign_types_;
  types_.push_back(std::move(handler));
  type_tags_.push_back(std::move(tag));
  return std::monostate{};
}

RegistryStatus Registry::register_function(std::shared_ptr<const CustomFunction> function) {
  std::string name = function->name();
  // Full upper-casing, so that a name such as "ſum" cannot shadow SUM.
  bool collides = find_builtin(to_upper_full(name)) != nullptr;
  // Both checks must pass: "sum" collides with the built-in, and after "Foo" is registered, "FOO"
  // maps to the same key "FOO" and is refused.
  std::string key = index_key(name);
  if (collides || function_index_.contains(key))
    return fail(RegistryError{RegistryError::Kind::FunctionNameCollision, name});
  // functions_.size() before the push is the position the function is about to take; the three
  // pushes below keep the parallel vectors aligned.
  function_index_.emplace(std::move(key), functions_.size());
  pack_entries_.push_back(function->pack_entry());
  functions_.push_back(std::move(function));
  function_names_.push_back(std::move(name));
  return std::monostate{};
}

std::optional<CellValue> Registry::parse_literal(std::string_view text) const {
  // The first handler that answers wins; later handlers never see the text.
  for (const auto& h : types_)
    if (auto v = h->parse_literal(text))
      return CellValue::custom(std::move(v->type_tag), std::move(v->data));
  return std::nullopt;
}

const CustomTypeHandler* Registry::find_type(std::string_view tag) const {
  for (size_t i = 0; i < type_tags_.size(); ++i)
    if (type_tags_[i] == tag) return types_[i].get();
  return nullptr;
}

std::optional<size_t> Registry::find_function_index(std::string_view name) const {
  // Skips building the key string when no function is registered.
  if (function_index_.empty()) return std::nullopt;
  auto it = function_index_.find(index_key(name));
  if (it == function_index_.end()) return std::nullopt;
  return it->second;
}

const CustomFunction* Registry::find_function(std::string_view name) const {
  auto i = find_function_index(name);
  return i ? functions_[*i].get() : nullptr;
}

const PackEntry* Registry::find_pack_entry(std::string_view name) const {
  auto i = find_function_index(name);
  return i ? pack_entries_[*i] : nullptr;
}

std::string Registry::render(const CellValue& value) const {
  std::string out;
  append_render(out, value);
  return out;
}

void Registry::append_render(std::string& out, const CellValue& value) const {
  switch (value.kind()) {
    case CellValue::Kind::Number:
      append_number_text(out, value.as_double());
      return;
    case CellValue::Kind::String:
      out += value.as_string();
      return;
    case CellValue::Kind::Custom:
      // A tag that no handler claims falls back to the value's raw data.
      if (const auto* h = find_type(value.as_custom().type_tag))
        out += h->display(value);
      else
        out += value.as_custom().data;
      return;
    default:
      out += value.display();
      return;
  }
}

std::optional<double> Registry::coerce_number(const CellValue& value) const {
  // Non-custom values read themselves; a custom value whose tag has no handler has no number.
  if (!value.is_custom()) return value.as_number();
  const auto* h = find_type(value.as_custom().type_tag);
  return h ? h->as_number(value) : std::nullopt;
}

// An extension's answer with its error text read back into a kind.
template <class T>
Result<T, FormulaError> read_answer(Result<T, std::string> answer) {
  // Converts the extension's error text into a FormulaError kind with FormulaError::from_text.
  if (!answer) return fail(FormulaError::from_text(answer.error()));
  return std::move(*answer);
}

BinaryOpResult Registry::binary_op(BinaryOperator op, const CellValue& left,
                                   const CellValue& right) const {
  for (const auto& h : types_)
    if (auto answer = h->binary_op(op, left, right)) return read_answer(std::move(*answer));
  return std::nullopt;
}

CompareResult Registry::compare(ComparisonOperator op, const CellValue& left,
                                const CellValue& right) const {
  for (const auto& h : types_)
    if (auto answer = h->compare(op, left, right)) return read_answer(std::move(*answer));
  return std::nullopt;
}

Result<CellValue, FormulaError> Registry::call_function_at(
    size_t index, const std::vector<CellValue>& args) const {
  // The index is not range-checked here; the caller must pass a position in functions_.
  return read_answer(functions_[index]->call(args));
}

Registry::FunctionList Registry::into_functions() && {
  // Every other container is emptied before functions_ is moved out, leaving the registry spent.
  types_.clear();
  type_tags_.clear();
  function_names_.clear();
  pack_entries_.clear();
  function_index_.clear();
  return std::move(functions_);
}

}  // namespace tabrix
