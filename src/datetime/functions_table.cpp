// Registration of the date/time functions. Each file declares its functions beside their
// implementations, by registration group (functions_impl.h); a group registers its rows of
// every file, files in the order of `kFiles`.
#include "core/pack_install.h"
#include "datetime/functions.h"
#include "datetime/functions_impl.h"

namespace tabrix::datetime {
namespace {

using Rows = GroupRows (*)();
constexpr Rows kFiles[] = {zone_rows,     constructor_rows, parsing_rows,
                           accessor_rows, formatting_rows,  difference_rows};

// The groups, in the order their register_* functions run.
using Group = std::span<const PackEntry> GroupRows::*;
constexpr Group kGroups[] = {&GroupRows::date,     &GroupRows::span,  &GroupRows::time,
                             &GroupRows::datetime, &GroupRows::zoned, &GroupRows::accessors};

RegistryStatus register_group(Registry& registry, Group group) {
  for (Rows rows : kFiles)
    if (auto status = register_entries(registry, rows().*group); !status) return status;
  return std::monostate{};
}

}  // namespace

std::vector<const PackEntry*> datetime_entries() {
  std::vector<const PackEntry*> out;
  for (Group group : kGroups)
    for (Rows rows : kFiles) {
      const std::span<const PackEntry> entries = rows().*group;
      for (const PackEntry& entry : entries) out.push_back(&entry);
    }
  return out;
}

RegistryStatus register_date_functions(Registry& registry) {
  return register_group(registry, &GroupRows::date);
}
RegistryStatus register_span_functions(Registry& registry) {
  return register_group(registry, &GroupRows::span);
}
RegistryStatus register_time_functions(Registry& registry) {
  return register_group(registry, &GroupRows::time);
}
RegistryStatus register_datetime_functions(Registry& registry) {
  return register_group(registry, &GroupRows::datetime);
}
RegistryStatus register_zoned_functions(Registry& registry) {
  return register_group(registry, &GroupRows::zoned);
}
RegistryStatus register_accessors(Registry& registry) {
  return register_group(registry, &GroupRows::accessors);
}

}  // namespace tabrix::datetime
