#include "datetime/datetime_pack.h"

#include <memory>
#include <utility>

#include "core/pack_install.h"
#include "datetime/functions.h"
#include "datetime/handlers.h"

namespace tabrix::datetime {

RegistryStatus register_on_sheet(Sheet& sheet) {
  // The handler order decides which type claims a typed-in text first.
  auto types = install_types(sheet, {
                                        std::make_shared<ZonedHandler>(),
                                        std::make_shared<DateTimeHandler>(),
                                        std::make_shared<DateHandler>(),
                                        std::make_shared<TimeHandler>(),
                                        std::make_shared<SpanHandler>(),
                                        std::make_shared<TimeZoneHandler>(),
                                    });
  if (!types) return types;
  // The scratch registry checks the names against the built-ins and each other first; the
  // names are fixed, so it cannot refuse one.
  Registry scratch;
  for (auto add : {register_date_functions, register_span_functions, register_time_functions,
                   register_datetime_functions, register_zoned_functions, register_accessors})
    add(scratch);
  return install_functions(sheet, std::move(scratch));
}

}  // namespace tabrix::datetime
