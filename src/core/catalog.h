// The function catalog: the help an editor shows for functions.
//
// Every C++ function is described by the catalog data of its declaration (`PackEntry`,
// core/function_decl.h: name, aliases, category, parameters, description, examples); this
// module copies that constant data into owned `FunctionInfo` values and writes the two texts
// completion shows: the one-line signature ("ROUND(value, decimals?)") and the documentation
// (the description and the examples). Functions registered from Python carry no metadata, so
// they get a minimal "Custom" entry, and so do the pack functions flagged `kPlainCatalog`.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/builtins.h"
#include "core/function_decl.h"
#include "core/registry.h"

namespace tabrix {

struct ParamInfo {
  std::string name;
  std::string description;
  bool optional = false;

  bool operator==(const ParamInfo&) const = default;
};

struct ExampleInfo {
  std::string formula;  // a complete formula text
  std::string result;   // the displayed result or a parenthesised explanation

  bool operator==(const ExampleInfo&) const = default;
};

struct FunctionInfo {
  std::string name;  // upper case for built-ins; as registered for custom functions
  std::vector<std::string> aliases;
  std::string category;           // "Math", "Statistical", "Logical", "Text", "Array" or "Custom"
  std::vector<ParamInfo> params;  // the fixed parameters, in order
  std::optional<ParamInfo> variadic;  // any number of further arguments of this kind
  std::string description;
  std::vector<ExampleInfo> examples;

  bool operator==(const FunctionInfo&) const = default;
};

// Owned copies of a declaration's catalog data (whatever its catalog flag). Cannot fail.
ParamInfo param_info(const BuiltinParam& param);
FunctionInfo function_info(const PackEntry& entry);

// Every built-in, in table order. Cannot fail.
std::vector<FunctionInfo> list_functions();

// The minimal entry of a registered custom function: category "Custom", no aliases, no fixed
// parameters, an optional variadic parameter "args", empty description, no examples. Cannot
// fail.
FunctionInfo custom_function_info(std::string_view name);

// The entry of function `i` of `registry` (i < functions().size()): its pack entry's data, or
// `custom_function_info` of its name when it has none or is `kPlainCatalog`. Cannot fail.
FunctionInfo registered_function_info(const Registry& registry, size_t i);

// Every built-in in table order, then every custom function of `registry` in registration
// order (`registered_function_info`). Cannot fail.
std::vector<FunctionInfo> list_functions_with_registry(const Registry& registry);

// The signature text: the name and the parameters in parentheses, an optional one marked
// "?", a variadic one followed by ", ..." ("SUM(value, ...)", "ROUND(value, decimals?)").
// Cannot fail.
std::string signature_text(const PackEntry& entry);
std::string signature_text(const FunctionInfo& info);

// The documentation text: the description, then when there are examples a blank line,
// "Examples:" and one line "  {formula} → {result}" per example. Cannot fail.
std::string documentation_text(const PackEntry& entry);
std::string documentation_text(const FunctionInfo& info);

// The user guide's table of `entries` in Markdown, one row per function in the given order:
// its signature text, its parameters ("`name`: description", joined with "<br>"; "none"
// without any) and its description; "|" in a text is escaped. Ends with a line break. Cannot fail.
std::string function_table_markdown(std::span<const PackEntry* const> entries);

}  // namespace tabrix
