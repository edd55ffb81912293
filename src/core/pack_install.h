// Installing an extension pack on a sheet. A pack lists its functions into a scratch registry
// of its own first, which checks their names against the built-ins and against each other,
// then hands them to the sheet in the order they were added. Installation has no rollback:
// what was registered before a failure stays registered.
#pragma once

#include <span>

#include "core/function_decl.h"
#include "core/registry.h"

namespace tabrix {

class Sheet;

// Registers `functions` into `registry` in order, stopping at and returning the first
// RegistryError; the functions before it stay registered.
RegistryStatus register_functions(Registry& registry, Registry::FunctionList functions);

// Registers each declaration of `entries` into `registry` in order as a `PackFunction`
// (core/pack_function.h), stopping at and returning the first RegistryError; the ones
// before it stay registered. The entries must outlive the registry (packs keep them in
// constant tables).
RegistryStatus register_entries(Registry& registry, std::span<const PackEntry> entries);

// Registers `handlers` on `sheet` in order with `Sheet::register_type`, stopping at and
// returning the first RegistryError (a tag the sheet already holds); the handlers before it
// stay registered.
RegistryStatus install_types(Sheet& sheet, Registry::TypeList handlers);

// Takes the functions out of `scratch` in the order they were added and registers each on
// `sheet` with `Sheet::register_function`, stopping at and returning the first RegistryError
// (a name the sheet already holds); the functions before it stay registered.
RegistryStatus install_functions(Sheet& sheet, Registry&& scratch);

}  // namespace tabrix
