// The URL_* formula functions: scalar functions over plain text that take URLs apart
// (URL_SCHEME ... URL_PARAM), test them (URL_VALID), encode and decode text (URL_ENCODE,
// URL_DECODE) and resolve references (URL_JOIN), all after the WHATWG URL Standard.
//
// Each function is declared by one row of the pack's table (`url_entries`, functions.cpp),
// beside its implementation: name, parameters and description for the user guide, and a Flat
// implementation (core/function_decl.h) that receives the flattened argument values. The
// rows are `kPlainCatalog`: the catalog lists them as plain custom functions. Every failure
// is a `Value` error whose detail names the function, "URL_HOST: invalid URL (empty host)"
// (displayed "#VALUE! URL_HOST: invalid URL (empty host)"). Checks run in one order: the
// argument count (the shared count check, from the parameters), then the first argument
// (read, and parsed for the url-taking functions), then the second, then the function's own
// checks.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/function_decl.h"
#include "core/pack_args.h"
#include "core/registry.h"
#include "core/result.h"
#include "url/url_parser.h"

namespace tabrix::url {

using Args = FunctionArgs;
using CallResult = FunctionResult;

// The declarations of the URL functions, in registration order: the one list that drives
// registration, the catalog and the user guide's table. Cannot fail.
std::span<const PackEntry> url_entries();

// Registers the URL functions into `registry` in their fixed order, stopping at and
// returning the first RegistryError (a name the registry already holds). Installing them on
// a sheet is `register_on_sheet` (url_pack.h).
RegistryStatus register_url_functions(Registry& registry);

// ---- Shared routines; each failure is a Value error naming the function -------------------
// The argument readers `arg_text` and `arg_number` are shared by every pack
// (core/pack_args.h).

// Parses `text` as an absolute URL; fails with "{name}: invalid URL ({description})".
Result<Url, FormulaError> parse_url(std::string_view text, std::string_view name);

}  // namespace tabrix::url
