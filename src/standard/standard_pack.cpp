/*
 * Gathers the entries of the standard function groups into one list of pointers, in a fixed group
 * order, and installs them. Each entry is wrapped in a PackFunction and registered on a registry,
 * stopping at the first failure. For a sheet, the pack first goes into a scratch registry, and its
 * functions are then moved onto the sheet in that same order.
 */
#include "standard/standard_pack.h"

#include <memory>
#include <utility>

#include "standard/functions.h"

namespace tabrix::standard {

std::vector<const PackEntry*> standard_entries() {
  using Group = std::span<const PackEntry> (*)();
  static constexpr Group kGroups[] = {logic_functions,      information_functions, math_functions,
                                      lookup_functions,     conditional_functions, text_functions,
                                      statistics_functions, finance_functions};
  std::vector<const PackEntry*> out;
  for (Group group : kGroups)
    for (const PackEntry& e : group()) out.push_back(&e);
  return out;
}

RegistryStatus register_standard_functions(Registry& registry) {
  for (const PackEntry* e : standard_entries())
    if (auto status = registry.register_function(std::make_shared<PackFunction>(*e)); !status)
      return status;
  return std::monostate{};
}

RegistryStatus register_on_sheet(Sheet& sheet) {
  // The scratch registry checks the names against the built-ins and each other first.
  Registry scratch;
  if (auto status = register_standard_functions(scratch); !status) return status;
  for (auto& function : std::move(scratch).into_functions())
    if (auto status = sheet.register_function(std::move(function)); !status) return status;
  return std::monostate{};
}

}  // namespace tabrix::standard
