// Installing the date/time pack on a sheet: the six value types, then the functions.
// Kept apart from the functions so that code which only fills a registry does not pull in
// the sheet.
#pragma once

#include "core/registry.h"
#include "core/sheet.h"

namespace tabrix::datetime {

// Registers the handlers of jzoned, jdatetime, jdate, jtime, jspan and jtimezone on `sheet`
// in that order, then the functions through a scratch registry in table order, without
// recalculating. Returns the first RegistryError at once (a second call fails on jzoned);
// whatever was registered before it stays.
RegistryStatus register_on_sheet(Sheet& sheet);

}  // namespace tabrix::datetime
