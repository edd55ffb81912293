#include "url/url_pack.h"

#include <utility>

#include "core/pack_install.h"
#include "url/functions.h"

namespace tabrix::url {

RegistryStatus register_on_sheet(Sheet& sheet) {
  // The scratch registry checks the names against the built-ins and each other first.
  Registry scratch;
  if (auto status = register_url_functions(scratch); !status) return status;
  return install_functions(sheet, std::move(scratch));
}

}  // namespace tabrix::url
