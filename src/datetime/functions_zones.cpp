// TIMEZONE, ZONED / TO_ZONED, IN_TZ and TO_UTC.
#include "core/ascii.h"
#include "core/unicode.h"
#include "datetime/functions_args.h"
#include "datetime/functions_impl.h"

namespace tabrix::datetime {
namespace {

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
  if (!arg || arg->is_empty()) return Disambiguation::Compatible;
  if (!arg->is_string()) return value_failure("ZONED: disambiguation must be a string or omitted");
  std::string lower = arg->as_string();
  for (char& c : lower) c = ascii_lower(c);
  if (lower.empty()) return Disambiguation::Compatible;
  for (const Choice& choice : kChoices)
    if (choice.text == lower) return choice.how;
  return value_failure(
      cat("ZONED: disambiguation must be 'compatible', 'earlier', 'later', or 'reject' (got ",
          quoted_form(lower), ")"));
}

// The zoned value `z` moved to `zone`, the instant unchanged.
CallResult moved(const Zoned& z, const TimeZone& zone) {
  auto out = zoned_at(z.seconds, z.nanosecond, zone);
  if (!out) return mapped_failure(out.error());
  return pack_zoned(*out);
}

}  // namespace

CallResult TimezoneFn(const Args& args, const FunctionEntry& self) {
  if (!args[0].is_string()) return value_failure(cat(self.name, ": arg must be a string"));
  auto zone = parse_timezone(args[0].as_string());
  if (!zone) return value_failure(cat(self.name, ": ", zone.error().message));
  return pack_timezone(*zone);
}

CallResult ZonedFn(const Args& args, const FunctionEntry&) {
  // TO_ZONED is the same operation and speaks as ZONED.
  constexpr std::string_view kName = "ZONED";
  auto datetime = unpack_datetime(args[0]);
  if (!datetime) return value_failure(cat(kName, ": arg #1 must be a ", kDateTimeTag, " value"));
  auto dt = decoded(std::move(datetime));
  if (!dt) return fail(std::move(dt.error()));
  auto zone = arg_timezone(args, kName);
  if (!zone) return fail(std::move(zone.error()));
  auto how = arg_disambiguation(args);
  if (!how) return fail(std::move(how.error()));
  auto zoned = make_zoned(*dt, *zone, *how);
  if (!zoned) {
    if (zoned.error().kind == Error::Kind::Ambiguous)
      return value_failure(cat(kName, ": ambiguous local time (", zoned.error().message, ")"));
    return mapped_failure(zoned.error());
  }
  return pack_zoned(*zoned);
}

CallResult ToZonedFn(const Args& args, const FunctionEntry& self) {
  return ZonedFn(args, self);
}

CallResult InTzFn(const Args& args, const FunctionEntry& self) {
  auto zoned = arg_zoned(args, self.name);
  if (!zoned) return fail(std::move(zoned.error()));
  auto zone = arg_timezone(args, self.name);
  if (!zone) return fail(std::move(zone.error()));
  return moved(*zoned, *zone);
}

CallResult ToUtcFn(const Args& args, const FunctionEntry& self) {
  auto zoned = arg_zoned(args, self.name);
  if (!zoned) return fail(std::move(zoned.error()));
  return moved(*zoned, TimeZone::utc());
}

}  // namespace tabrix::datetime
