/*
 * Copies the constant catalog data of C++ function declarations into owned FunctionInfo values,
 * and writes the signature and documentation texts from either form through templates that read
 * the same member names. list_functions_with_registry puts every built-in first, then each
 * registry function through registered_function_info. That function falls back to a minimal
 * "Custom" entry when the pack entry is null or plain_catalog() holds. function_table_markdown
 * works on PackEntry pointers directly and reuses the signature text.
 */
#include "core/catalog.h"

#include "core/pack_function.h"

namespace tabrix {

namespace {

// The texts are written the same way for a constant table entry and for an owned
// FunctionInfo: both have `name`, `params`, `variadic` (a pointer or an optional),
// `description` and `examples` with the same meaning.

template <class Info>
std::string signature_of(const Info& info) {
  std::string out(info.name);
  out += '(';
  // `first` keeps the separator out before the first name, so a function without fixed parameters
  // gives "SUM(value, ...)" rather than a leading comma.
  bool first = true;
  for (const auto& p : info.params) {
    if (!first) out += ", ";
    first = false;
    out += p.name;
    if (p.optional) out += '?';
  }
  // The variadic parameter always comes after the fixed ones and carries no "?" even when
  // optional.
  if (info.variadic) {
    if (!first) out += ", ";
    out += info.variadic->name;
    out += ", ...";
  }
  out += ')';
  return out;
}

template <class Info>
std::string documentation_of(const Info& info) {
  std::string out(info.description);
  // Without examples the text is the description alone, with no trailing blank line or heading.
  if (info.examples.empty()) return out;
  out += "\n\nExamples:";
  for (const auto& e : info.examples) {
    out += "\n  ";
    out += e.formula;
    out += " → ";
    out += e.result;
  }
  return out;
}

}  // namespace

ParamInfo param_info(const BuiltinParam& param) {
  return ParamInfo{std::string(param.name), std::string(param.description), param.optional};
}

FunctionInfo function_info(const PackEntry& entry) {
  FunctionInfo info;
  info.name = entry.name;
  info.aliases.assign(entry.aliases.begin(), entry.aliases.end());
  info.category = entry.category;
  info.params.reserve(entry.params.size());
  for (const BuiltinParam& p : entry.params) info.params.push_back(param_info(p));
  // The entry's variadic is a pointer, the copy an optional, so an absent one stays absent.
  if (entry.variadic) info.variadic = param_info(*entry.variadic);
  info.description = entry.description;
  info.examples.reserve(entry.examples.size());
  for (const BuiltinExample& e : entry.examples)
    info.examples.push_back(ExampleInfo{std::string(e.formula), std::string(e.result)});
  return info;
}

std::vector<FunctionInfo> list_functions() {
  std::vector<FunctionInfo> out;
  out.reserve(BUILTINS.size());
  for (const PackEntry& e : BUILTINS) out.push_back(function_info(e));
  return out;
}

FunctionInfo custom_function_info(std::string_view name) {
  FunctionInfo info;
  info.name = name;
  info.category = "Custom";
  info.variadic = ParamInfo{"args", "", true};
  return info;
}

FunctionInfo registered_function_info(const Registry& registry, size_t i) {
  // The pack entries are indexed like function_names(); a null entry means the function has no
  // declaration data.
  const PackEntry* entry = registry.pack_entries()[i];
  if (entry && !entry->plain_catalog()) return function_info(*entry);
  return custom_function_info(registry.function_names()[i]);
}

std::vector<FunctionInfo> list_functions_with_registry(const Registry& registry) {
  std::vector<FunctionInfo> out = list_functions();
  out.reserve(out.size() + registry.function_names().size());
  for (size_t i = 0; i < registry.functions().size(); ++i)
    out.push_back(registered_function_info(registry, i));
  return out;
}

std::string signature_text(const PackEntry& entry) {
  return signature_of(entry);
}
std::string signature_text(const FunctionInfo& info) {
  return signature_of(info);
}

std::string documentation_text(const PackEntry& entry) {
  return documentation_of(entry);
}
std::string documentation_text(const FunctionInfo& info) {
  return documentation_of(info);
}

namespace {

// Each '|' gets a backslash so a description cannot open a new Markdown column: "a|b" becomes
// "a\|b".
std::string table_cell(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string function_table_markdown(std::span<const PackEntry* const> entries) {
  // The header row and the separator row of a three-column table.
  std::string out = "| Function | Arguments | Result |\n|---|---|---|\n";
  for (const PackEntry* entry : entries) {
    out += "| `" + signature_text(*entry) + "` | ";
    bool first = true;
    auto param = [&](const BuiltinParam& p) {
      // Parameters share one table cell, so they are joined with "<br>" rather than line breaks;
      // `first` still true afterwards means there were none.
      if (!first) out += "<br>";
      first = false;
      out += "`" + std::string(p.name) + "`: " + table_cell(p.description);
    };
    for (const BuiltinParam& p : entry->params) param(p);
    if (entry->variadic) param(*entry->variadic);
    if (first) out += "none";
    out += " | " + table_cell(entry->description) + " |\n";
  }
  return out;
}

}  // namespace tabrix
