// TIMEZONE, ZONED / TO_ZONED, PARSE_ZONED, IN_TZ and TO_UTC; the clocks NOW and UTCNOW are
// registered with them (functions_constructors.cpp).
#include "core/ascii.h"
#include "core/unicode.h"
#include "datetime/functions_impl.h"

namespace tabrix::datetime {
namespace {

// One accepted disambiguation word and the mode it selects; the lookup compares against lowercased
// input, so every `text` must stay lowercase.
struct Choice {
  std::string_view text;
  Disambiguation how;
};
constexpr Choice kChoices[] = {
    {"compatible", Disambiguation::Compatible},
    {"earlier", Disambiguation::Earlier},
    {"later", Disambiguation::Later},
    {"reject", Disambiguation::Reject},
};

// Argument 3 of ZONED: absent, empty or "" is compatible; a text is matched ignoring ASCII
// case.
ArgResult<Disambiguation> arg_disambiguation(const Args& args) {
  const CellValue* arg = arg_at(args, 3);
  // An absent argument and an empty cell both fall back to compatible.
  if (!arg || arg->is_empty()) return Disambiguation::Compatible;
  if (!arg->is_string()) return value_failure("ZONED: disambiguation must be a string or omitted");
  std::string lower = arg->as_string();
  // Only ASCII letters are folded, so "Later" becomes "later"; a string that is empty after
  // folding is also compatible.
  for (char& c : lower) c = ascii_lower(c);
  if (lower.empty()) return Disambiguation::Compatible;
  for (const Choice& choice : kChoices)
    if (choice.text == lower) return choice.how;
  // The message quotes the lowercased text, so "LATR" is reported as "latr".
  return value_failure(
      cat("ZONED: disambiguation must be 'compatible', 'earlier', 'later', or 'reject' (got ",
          quoted_form(lower), ")"));
}

// The zoned value `z` moved to `zone`, the instant unchanged.
CallResult moved(const Zoned& z, const TimeZone& zone) {
  // The same seconds and nanosecond are placed in the new zone; a failure there goes through the
  // shared error mapping.
  auto out = zoned_at(z.seconds, z.nanosecond, zone);
  if (!out) return mapped_failure(out.error());
  return pack_zoned(*out);
}

}  // namespace

CallResult TimezoneFn(const Args& args, const PackEntry& self) {
  // Only a string is accepted; the parser's own message follows the function name.
  if (!args[0].is_string()) return value_failure(cat(self.name, ": arg must be a string"));
  auto zone = parse_timezone(args[0].as_string());
  if (!zone) return value_failure(cat(self.name, ": ", zone.error().message));
  return pack_timezone(*zone);
}

CallResult ZonedFn(const Args& args, const PackEntry&) {
  // TO_ZONED is the same operation and speaks as ZONED.
  constexpr std::string_view kName = "ZONED";
  // An empty unpack means the argument is not a jdatetime at all; decoded() then reports stored
  // data that fails to decode.
  auto datetime = unpack_datetime(args[0]);
  if (!datetime) return value_failure(cat(kName, ": arg #1 must be a ", kDateTimeTag, " value"));
  auto dt = decoded(std::move(datetime));
  if (!dt) return fail(std::move(dt.error()));
  // Arguments are checked in order, datetime, zone, disambiguation, so the first bad one decides
  // the error.
  auto zone = arg_timezone(args, kName);
  if (!zone) return fail(std::move(zone.error()));
  auto how = arg_disambiguation(args);
  if (!how) return fail(std::move(how.error()));
  auto zoned = make_zoned(*dt, *zone, *how);
  if (!zoned) {
    // An ambiguous local time gets its own ZONED message; every other error kind goes through the
    // shared mapping.
    if (zoned.error().kind == Error::Kind::Ambiguous)
      return value_failure(cat(kName, ": ambiguous local time (", zoned.error().message, ")"));
    return mapped_failure(zoned.error());
  }
  return pack_zoned(*zoned);
}

CallResult ToZonedFn(const Args& args, const PackEntry& self) {
  // `self` is passed on but ZonedFn ignores it, so TO_ZONED's errors name ZONED.
  return ZonedFn(args, self);
}

CallResult ParseZonedFn(const Args& args, const PackEntry& self) {
  // The reader for the plain text form and the converter for fields read under a format are both
  // handed over, with pack_zoned building the result.
  return parse_value<Zoned>(args, self.name, parse_zoned, fields_to_zoned, pack_zoned);
}

CallResult InTzFn(const Args& args, const PackEntry& self) {
  auto zoned = arg_zoned(args, self.name);
  if (!zoned) return fail(std::move(zoned.error()));
  auto zone = arg_timezone(args, self.name);
  if (!zone) return fail(std::move(zone.error()));
  // The instant stays fixed and only the zone changes: 12:00 at -04:00 moved to UTC becomes 16:00.
  return moved(*zoned, *zone);
}

CallResult ToUtcFn(const Args& args, const PackEntry& self) {
  auto zoned = arg_zoned(args, self.name);
  if (!zoned) return fail(std::move(zoned.error()));
  // The same as IN_TZ with UTC fixed as the target zone.
  return moved(*zoned, TimeZone::utc());
}

namespace {

// The last field of each parameter row is true only for the arguments the docs call optional:
// disambiguation and fmt.
constexpr BuiltinParam kTimezoneParams[] = {
    {"name", "An IANA zone name (Europe/Paris), UTC, or a fixed offset (+05:30).", false}};
constexpr BuiltinParam kZonedParams[] = {
    {"datetime", "A jdatetime: the wall-clock time.", false},
    {"tz", "A jtimezone value or a zone name.", false},
    {"disambiguation",
     "For a skipped or repeated wall-clock time: compatible (default), earlier, later or "
     "reject.",
     true}};
constexpr BuiltinParam kParseZonedParams[] = {
    {"value", "The text to read, such as 2024-03-10T12:00:00-04:00[America/New_York].", false},
    {"fmt", "A strptime-style format with a zone (%Z or %z); omitted or empty: RFC 9557.", true}};
constexpr BuiltinParam kInTzParams[] = {{"zoned", "A jzoned value.", false},
                                        {"tz", "A jtimezone value or a zone name.", false}};
constexpr BuiltinParam kZonedValue[] = {{"zoned", "A jzoned value.", false}};

// clang-format off
constexpr PackEntry kZoned[] = {
    {"TIMEZONE", "Zoned", kTimezoneParams, nullptr, "A jtimezone value from a zone name.", {},
     flat(TimezoneFn), kDatetimeFlags, "TIMEZONE: expected 1 string arg"},
    {"ZONED", "Zoned", kZonedParams, nullptr, "A wall-clock date-time placed in a time zone.", {},
     flat(ZonedFn), kDatetimeFlags, "ZONED: expected 2 or 3 args (datetime, tz, [disambiguation])"},
    {"TO_ZONED", "Zoned", kZonedParams, nullptr, "The same as ZONED.", {}, flat(ToZonedFn),
     kDatetimeFlags, "ZONED: expected 2 or 3 args (datetime, tz, [disambiguation])"},
    {"PARSE_ZONED", "Zoned", kParseZonedParams, nullptr, "Reads a jzoned from text.", {},
     flat(ParseZonedFn), kDatetimeFlags, "PARSE_ZONED: expected 1 or 2 string args (value, [fmt])"},
    {"IN_TZ", "Zoned", kInTzParams, nullptr, "The same instant in another time zone.", {},
     flat(InTzFn), kDatetimeFlags, "IN_TZ: expected 2 args (zoned, tz)"},
    {"TO_UTC", "Zoned", kZonedValue, nullptr, "The same instant in UTC.", {}, flat(ToUtcFn),
     kDatetimeFlags, "TO_UTC: expected 1 jzoned arg"},
};
// clang-format on

}  // namespace

GroupRows zone_rows() {
  // Only the zoned group is filled; the other groups stay empty spans, so this file adds no rows
  // to them.
  return {.zoned = kZoned};
}

}  // namespace tabrix::datetime
