// Installing the standard functions pack on a sheet. Kept apart from the functions so that
// code which only fills a registry (register_standard_functions, functions.h) does not pull
// in the sheet.
#pragma once

#include "core/registry.h"
#include "core/sheet.h"

namespace tabrix::standard {

// Registers the pack into a fresh registry, then each function on `sheet` in the same order,
// without recalculating. Returns the first RegistryError at once (for example on AND when
// the pack is already installed); functions registered before it stay.
RegistryStatus register_on_sheet(Sheet& sheet);

}  // namespace tabrix::standard
