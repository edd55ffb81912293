/*
 * Registers functions, pack entries or type handlers one at a time into a registry or a sheet.
 * Each loop returns the first failing status unchanged, or std::monostate when every item
 * succeeded. Items registered before a failure are not undone.
 */
#include "core/pack_install.h"

#include <memory>
#include <utility>

#include "core/pack_function.h"
#include "core/sheet.h"

namespace tabrix {

RegistryStatus register_functions(Registry& registry, Registry::FunctionList functions) {
  for (auto& function : functions)
    if (auto status = registry.register_function(std::move(function)); !status) return status;
  return std::monostate{};
}

RegistryStatus register_entries(Registry& registry, std::span<const PackEntry> entries) {
  for (const PackEntry& entry : entries)
    if (auto status = registry.register_function(std::make_shared<PackFunction>(entry)); !status)
      return status;
  return std::monostate{};
}

RegistryStatus install_types(Sheet& sheet, Registry::TypeList handlers) {
  for (auto& handler : handlers)
    if (auto status = sheet.register_type(std::move(handler)); !status) return status;
  return std::monostate{};
}

RegistryStatus install_functions(Sheet& sheet, Registry&& scratch) {
  // std::move(scratch) selects the consuming into_functions, so scratch gives up its functions
  // here and each one is moved on to the sheet.
  for (auto& function : std::move(scratch).into_functions())
    if (auto status = sheet.register_function(std::move(function)); !status) return status;
  return std::monostate{};
}

}  // namespace tabrix
