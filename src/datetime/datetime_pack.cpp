#include "datetime/datetime_pack.h"

#include <memory>
#include <utility>

#include "datetime/functions.h"
#include "datetime/handlers.h"

namespace tabrix::datetime {

RegistryStatus register_on_sheet(Sheet& sheet) {
  // The handler order decides which type claims a typed-in text first.
  std::shared_ptr<const CustomTypeHandler> handlers[] = {
      std::make_shared<ZonedHandler>(), std::make_shared<DateTimeHandler>(),
      std::make_shared<DateHandler>(),  std::make_shared<TimeHandler>(),
      std::make_shared<SpanHandler>(),  std::make_shared<TimeZoneHandler>(),
  };
  for (auto& handler : handlers) {
    auto status = sheet.register_type(std::move(handler));
    if (!status) return status;
  }
  // The scratch registry checks the names against the built-ins and each other first; the
  // names are fixed, so it cannot refuse one.
  Registry scratch;
  for (auto add : {register_date_functions, register_span_functions, register_time_functions,
                   register_datetime_functions, register_zoned_functions, register_accessors})
    add(scratch);
  for (auto& function : std::move(scratch).into_functions()) {
    auto status = sheet.register_function(std::move(function));
    if (!status) return status;
  }
  return std::monostate{};
}

}  // namespace tabrix::datetime
