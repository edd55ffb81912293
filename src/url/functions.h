// The URL_* formula functions: scalar functions over plain text that take URLs apart
// (URL_SCHEME ... URL_PARAM), test them (URL_VALID), encode and decode text (URL_ENCODE,
// URL_DECODE) and resolve references (URL_JOIN), all after the WHATWG URL Standard.
//
// Each function is a stateless `CustomFunction`. Every failure is returned as the display
// text of a `Value` error, "#VALUE! URL_HOST: invalid URL (empty host)", which the evaluator
// reads back into that error. Checks run in one order: the argument count, then the first
// argument (read, and parsed for the url-taking functions), then the second, then the
// function's own checks.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/pack_args.h"
#include "core/registry.h"
#include "core/result.h"
#include "core/value.h"
#include "url/url_parser.h"

namespace tabrix::url {

using Args = FunctionArgs;
using CallResult = FunctionResult;

#define TABRIX_URL_FUNCTION(Type, Name)                              \
  class Type final : public CustomFunction {                         \
   public:                                                           \
    static constexpr std::string_view kName = Name;                  \
    std::string name() const override { return std::string(kName); } \
    CallResult call(const Args& args) const override;                \
    bool is_native() const override { return true; }                 \
  }

TABRIX_URL_FUNCTION(UrlSchemeFn, "URL_SCHEME");
TABRIX_URL_FUNCTION(UrlHostFn, "URL_HOST");
TABRIX_URL_FUNCTION(UrlPortFn, "URL_PORT");
TABRIX_URL_FUNCTION(UrlPathFn, "URL_PATH");
TABRIX_URL_FUNCTION(UrlPathSegmentFn, "URL_PATH_SEGMENT");
TABRIX_URL_FUNCTION(UrlQueryFn, "URL_QUERY");
TABRIX_URL_FUNCTION(UrlFragmentFn, "URL_FRAGMENT");
TABRIX_URL_FUNCTION(UrlParamFn, "URL_PARAM");
TABRIX_URL_FUNCTION(UrlValidFn, "URL_VALID");
TABRIX_URL_FUNCTION(UrlEncodeFn, "URL_ENCODE");
TABRIX_URL_FUNCTION(UrlDecodeFn, "URL_DECODE");
TABRIX_URL_FUNCTION(UrlJoinFn, "URL_JOIN");

#undef TABRIX_URL_FUNCTION

// Fresh objects of the URL functions, in registration order: the one list that drives
// registration. Cannot fail.
std::vector<std::shared_ptr<const CustomFunction>> url_functions();

// Registers the URL functions into `registry` in their fixed order, stopping at and
// returning the first RegistryError (a name the registry already holds). Installing them on
// a sheet is `register_on_sheet` (url_pack.h).
RegistryStatus register_url_functions(Registry& registry);

// ---- Shared routines; each failure is a "#VALUE! ..." text naming the function ------------
// The argument readers `check_arity`, `arg_text` and `arg_number` are shared by every pack
// (core/pack_args.h).

// Parses `text` as an absolute URL; fails with "{name}: invalid URL ({description})".
Result<Url, std::string> parse_url(std::string_view text, std::string_view name);

}  // namespace tabrix::url
