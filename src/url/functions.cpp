/*
 * Implements the URL_* formula functions as flat functions that read their arguments with arg_text
 * or arg_number. URL arguments go through parse_url, so a parse failure becomes a Value error
 * naming the function. Each function returns a text, number or boolean CellValue. Missing URL
 * parts come back as empty text or 0 rather than as errors. The kUrlFunctions table ties each name
 * to its parameters, description and implementation; url_entries exposes it, and
 * register_url_functions installs it in table order.
 */
#include "url/functions.h"

#include <cmath>

#include "core/pack_install.h"
#include "url/form.h"
#include "url/percent.h"

namespace tabrix::url {
namespace {

CellValue text(std::string s) {
  return CellValue::string(std::move(s));
}

// The common start of the one-argument url functions: a text, an absolute URL.
Result<Url, FormulaError> single_url(const Args& args, std::string_view name) {
  // The URL is always the first argument, at index 1.
  auto url_text = arg_text(args, 1, name);
  if (!url_text) return fail(url_text.error());
  return parse_url(*url_text, name);
}

// Segment `index` of `segments` counted from 1 at the front or from -1 at the back; null when
// the index is beyond either end. `index` is a non-zero whole number.
const std::string* pick_segment(const std::vector<std::string>& segments, double index) {
  // With segments {"a","b","c"}: index 1 picks at 0, index -1 picks at 3 - 1 = 2, and index 4 or
  // -4 exceeds the count 3 and gives null.
  double count = double(segments.size());
  if (index > count || -index > count) return nullptr;
  // Because the caller guarantees a non-zero whole number within range, both size_t conversions
  // are exact.
  size_t at = index > 0 ? size_t(index) - 1 : segments.size() - size_t(-index);
  return &segments[at];
}

}  // namespace

// ---- Shared routines ------------------------------------------------------------------------

Result<Url, FormulaError> parse_url(std::string_view text, std::string_view name) {
  // The parser's own error description is wrapped in "invalid URL (...)", and function_error adds
  // the function name.
  auto url = parse(text);
  if (!url) {
    std::string message = "invalid URL (";
    message += describe(url.error());
    message += ')';
    return function_error(name, message);
  }
  return std::move(*url);
}

// ---- The functions ---------------------------------------------------------------------------

namespace {

CallResult url_scheme(const Args& args, const PackEntry& self) {
  auto url = single_url(args, self.name);
  if (!url) return fail(url.error());
  return text(std::move(url->scheme));
}

CallResult url_host(const Args& args, const PackEntry& self) {
  auto url = single_url(args, self.name);
  if (!url) return fail(url.error());
  // The text is empty when the URL has no host at all.
  return text(url->host ? std::move(url->host->text) : std::string());
}

CallResult url_port(const Args& args, const PackEntry& self) {
  auto url = single_url(args, self.name);
  if (!url) return fail(url.error());
  // The number is 0 when the parsed URL stores no port.
  return CellValue::number(url->port ? double(*url->port) : 0.0);
}

CallResult url_path(const Args& args, const PackEntry& self) {
  auto url = single_url(args, self.name);
  if (!url) return fail(url.error());
  return text(url->pathname());
}

CallResult url_path_segment(const Args& args, const PackEntry& self) {
  auto url_text = arg_text(args, 1, self.name);
  if (!url_text) return fail(url_text.error());
  // The URL is parsed before the index is read, so an invalid URL is reported even when the index
  // is also bad.
  auto url = parse_url(*url_text, self.name);
  if (!url) return fail(url.error());
  auto index = arg_number(args, 2, self.name);
  if (!index) return fail(index.error());
  // This rejects NaN, infinities, 0 and fractions such as 1.5 before pick_segment, which depends
  // on a non-zero whole index.
  if (!std::isfinite(*index) || *index == 0 || std::trunc(*index) != *index)
    return function_error(self.name, "index must be a non-zero whole number");
  // An opaque path has no segments.
  if (url->has_opaque_path) return text({});
  const std::string* segment = pick_segment(url->path, *index);
  if (segment == nullptr) return text({});
  // Decoding happens after the segment is picked, so an encoded "%2F" stays inside its segment
  // instead of splitting it.
  std::string decoded = percent_decode(*segment);
  // Percent-decoding can produce any bytes, such as a lone "%FF", so the result is checked before
  // it becomes cell text.
  if (!is_valid_utf8(decoded)) return function_error(self.name, "segment is not valid UTF-8");
  return text(std::move(decoded));
}

CallResult url_query(const Args& args, const PackEntry& self) {
  auto url = single_url(args, self.name);
  if (!url) return fail(url.error());
  return text(url->query.value_or(std::string()));
}

CallResult url_fragment(const Args& args, const PackEntry& self) {
  auto url = single_url(args, self.name);
  if (!url) return fail(url.error());
  return text(url->fragment.value_or(std::string()));
}

CallResult url_param(const Args& args, const PackEntry& self) {
  auto url_text = arg_text(args, 1, self.name);
  if (!url_text) return fail(url_text.error());
  auto url = parse_url(*url_text, self.name);
  if (!url) return fail(url.error());
  auto key = arg_text(args, 2, self.name);
  if (!key) return fail(key.error());
  // A URL without a query is searched as an empty query and gives empty text. Only the first pair
  // whose name equals the key exactly is returned.
  for (auto& [name, value] : parse_form_urlencoded(url->query.value_or(std::string())))
    if (name == *key) return text(std::move(value));
  return text({});
}

CallResult url_valid(const Args& args, const PackEntry& self) {
  auto input = arg_text(args, 1, self.name);
  if (!input) return fail(input.error());
  // Any parse failure yields FALSE instead of an error; only failing to read the argument is an
  // error.
  return CellValue::boolean(parse(*input).ok());
}

CallResult url_encode(const Args& args, const PackEntry& self) {
  auto input = arg_text(args, 1, self.name);
  if (!input) return fail(input.error());
  return text(percent_encode(*input, EncodeSet::Alphanumeric));
}

CallResult url_decode(const Args& args, const PackEntry& self) {
  auto input = arg_text(args, 1, self.name);
  if (!input) return fail(input.error());
  std::string decoded = percent_decode(*input);
  if (!is_valid_utf8(decoded)) return function_error(self.name, "result is not valid UTF-8");
  return text(std::move(decoded));
}

CallResult url_join(const Args& args, const PackEntry& self) {
  auto base_text = arg_text(args, 1, self.name);
  if (!base_text) return fail(base_text.error());
  auto base = parse_url(*base_text, self.name);
  if (!base) return fail(base.error());
  auto relative = arg_text(args, 2, self.name);
  if (!relative) return fail(relative.error());
  // The relative text is parsed with the base URL, so its failures are described without the
  // "invalid URL" wrapping that parse_url adds.
  auto joined = parse(*relative, &*base);
  if (!joined) return function_error(self.name, describe(joined.error()));
  return text(joined->serialize());
}

// ---- The declarations, in registration order ---------------------------------------------

constexpr BuiltinParam kUrl[] = {{"url", "An absolute URL.", false}};
constexpr BuiltinParam kText[] = {{"text", "Any text.", false}};
constexpr BuiltinParam kSegmentParams[] = {
    {"url", "An absolute URL.", false},
    {"index", "1 for the first path segment, -1 for the last; never 0.", false}};
constexpr BuiltinParam kParamParams[] = {
    {"url", "An absolute URL.", false},
    {"key", "The parameter name, matched exactly (case-sensitive).", false}};
constexpr BuiltinParam kJoinParams[] = {
    {"base", "An absolute URL.", false},
    {"relative", "A reference resolved against the base, such as ../c or ?q=1.", false}};

// Wraps a function pointer as a flat implementation so each table row stays short.
constexpr PackImpl flat(FlatImpl f) {
  return PackImpl::flat(f);
}

// clang-format off
constexpr PackEntry kUrlFunctions[] = {
    {"URL_SCHEME", "URL", kUrl, nullptr, "The scheme, in lower case, without \":\".", {},
     flat(url_scheme), kPlainCatalog},
    {"URL_HOST", "URL", kUrl, nullptr,
     "The host (domain, IPv4 or [IPv6] address); empty when none.", {}, flat(url_host),
     kPlainCatalog},
    {"URL_PORT", "URL", kUrl, nullptr,
     "The port written in the URL as a number; 0 when none or the scheme's default.", {},
     flat(url_port), kPlainCatalog},
    {"URL_PATH", "URL", kUrl, nullptr, "The path, percent-encoded as stored.", {}, flat(url_path),
     kPlainCatalog},
    {"URL_PATH_SEGMENT", "URL", kSegmentParams, nullptr,
     "One path segment, percent-decoded; empty beyond either end or for an opaque path.", {},
     flat(url_path_segment), kPlainCatalog},
    {"URL_QUERY", "URL", kUrl, nullptr, "The query without \"?\"; empty when none.", {},
     flat(url_query), kPlainCatalog},
    {"URL_FRAGMENT", "URL", kUrl, nullptr, "The fragment without \"#\"; empty when none.", {},
     flat(url_fragment), kPlainCatalog},
    {"URL_PARAM", "URL", kParamParams, nullptr,
     "The decoded value of the first query parameter with that name; empty when none.", {},
     flat(url_param), kPlainCatalog},
    {"URL_VALID", "URL", kText, nullptr, "TRUE when the text is an absolute URL.", {},
     flat(url_valid), kPlainCatalog},
    {"URL_ENCODE", "URL", kText, nullptr,
     "Percent-encodes every byte except ASCII letters and digits.", {}, flat(url_encode),
     kPlainCatalog},
    {"URL_DECODE", "URL", kText, nullptr,
     "Percent-decodes the text (\"+\" stays); fails unless the result is UTF-8.", {},
     flat(url_decode), kPlainCatalog},
    {"URL_JOIN", "URL", kJoinParams, nullptr, "Resolves a relative reference against a base URL.",
     {}, flat(url_join), kPlainCatalog},
};
// clang-format on

}  // namespace

// The span refers to the static table, so it stays valid for the whole program run.
std::span<const PackEntry> url_entries() {
  return kUrlFunctions;
}

RegistryStatus register_url_functions(Registry& registry) {
  // Rows are registered in table order, so a duplicate name stops registration at that row.
  return register_entries(registry, kUrlFunctions);
}

}  // namespace tabrix::url
