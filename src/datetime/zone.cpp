/*
 * Implements the four TimeZone kinds on top of cctz. UTC, fixed and unknown zones answer from
 * their own fields, while database zones hold a shared cctz zone in Rules and pass offset_at and
 * lookup to it. load_zone checks a name against the zone directory before cctz sees it and keeps
 * loaded rules in a process-wide map keyed by TZDIR and name. local_zone and parse_timezone both
 * end in load_zone whenever they arrive at a name. The offset_text_* functions write offsets in
 * the forms used by zoned texts, messages and fixed-zone abbreviations.
 */
#include "datetime/zone.h"

#include <cctz/civil_time.h>
#include <cctz/time_zone.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "core/ascii.h"

namespace tabrix::datetime {

struct TimeZone::Rules {
  cctz::time_zone tz;
};

namespace {

// parse_timezone accepts an offset form only when its total is below this. For example "+25:59" is
// 93540 s and passes, while "+26" is 93600 s and falls through to load_zone.
constexpr int32_t kMaxOffset = 26 * 3600;  // exclusive

cctz::time_point<cctz::seconds> to_point(int64_t unix_seconds) {
  return cctz::time_point<cctz::seconds>(cctz::seconds(unix_seconds));
}
int64_t from_point(cctz::time_point<cctz::seconds> tp) {
  return tp.time_since_epoch().count();
}

// Adding a count of local seconds to this civil epoch turns wall-clock seconds, counted like Unix
// time, into a cctz civil_second for lookup.
const cctz::civil_second kEpoch(1970, 1, 1, 0, 0, 0);

std::string unknown_zone_text(std::string_view name) {
  return "unknown time zone " + quote(name);
}

// A name cctz may look up: path components of letters, digits and "_+-." that are not "."
// or "..", naming a file under the zone directory. Anything else never reaches cctz, whose
// cache keeps every name it was asked for, found or not.
bool is_database_name(std::string_view name) {
  // Names beginning "Fixed/" and names over 255 characters are refused before any path check.
  if (name.empty() || name.size() > 255 || name.substr(0, 6) == "Fixed/") return false;
  size_t start = 0;
  // The loop runs once past the last slash, so a leading or trailing slash yields an empty part
  // and fails. This means absolute paths such as "/etc/x" and names such as "Europe/" never pass.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (char c : part) {
      bool ok = is_ascii_alnum(c) || c == '_' || c == '+' || c == '-' || c == '.';
      if (!ok) return false;
    }
    start = end + 1;
  }
  // An unset or empty TZDIR falls back to the default directory. stat follows symlinks, and
  // S_ISREG refuses directories, so "Europe" alone fails.
  const char* dir = std::getenv("TZDIR");
  std::string path = (dir && *dir ? std::string(dir) : std::string("/usr/share/zoneinfo")) + "/" +
                     std::string(name);
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The IANA name inside a path to a zone file ("/usr/share/zoneinfo/Europe/Paris" ->
// "Europe/Paris"); empty when the path shows none.
std::string name_from_path(const std::string& path) {
  static constexpr std::string_view kMarker = "zoneinfo/";
  // rfind makes the last "zoneinfo/" in the path count, for trees nested under another zoneinfo
  // directory.
  size_t at = path.rfind(kMarker);
  if (at == std::string::npos) return {};
  std::string name = path.substr(at + kMarker.size());
  // Debian keeps "posix/" and "right/" copies of the database; their names are the same.
  for (std::string_view prefix : {"posix/", "right/"}) {
    if (name.compare(0, prefix.size(), prefix) == 0) name.erase(0, prefix.size());
  }
  // The stripped name must itself pass is_database_name, so it must exist as a file under the
  // current zone directory; otherwise the result is empty.
  return is_database_name(name) ? name : std::string();
}

// Reads a field of parse_timezone's offset forms: one optional "+", then one or more digits.
std::optional<int64_t> offset_field(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string two_digits(int64_t v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

}  // namespace

TimeZone::TimeZone() = default;

TimeZone TimeZone::fixed(int32_t seconds) {
  TimeZone z;
  // Zero returns the default UTC zone, so fixed(0) == utc() holds. Other offsets clear the name,
  // so name() is empty for Fixed.
  if (seconds == 0) return z;
  z.kind_ = Kind::Fixed;
  z.fixed_ = seconds;
  z.name_.clear();
  return z;
}

TimeZone TimeZone::unknown() {
  TimeZone z;
  z.kind_ = Kind::Unknown;
  z.name_.clear();
  return z;
}

ZoneOffset TimeZone::offset_at(int64_t unix_seconds) const {
  switch (kind_) {
    case Kind::Utc:
      return {0, false, "UTC"};
    case Kind::Fixed:
      return {fixed_, false, offset_text_compact(fixed_)};
    case Kind::Unknown:
      // The unknown zone behaves as offset zero but is abbreviated "+00" rather than "UTC".
      return {0, false, "+00"};
    case Kind::Database:
      break;
  }
  // Only Database zones reach this point, and they alone have rules_ set, by load_zone or
  // local_zone.
  auto al = rules_->tz.lookup(to_point(unix_seconds));
  return {al.offset, al.is_dst, al.abbr};
}

CivilLookup TimeZone::lookup(int64_t local_seconds) const {
  if (kind_ != Kind::Database) {
    // fixed_ is zero for Utc and Unknown, so all three non-database kinds map directly. For
    // example, fixed +3600 at local 7200 gives instant 3600.
    int64_t at = local_seconds - fixed_;
    return {CivilLookup::Kind::Unique, at, at, fixed_, fixed_};
  }
  auto cl = rules_->tz.lookup(kEpoch + local_seconds);
  int64_t pre = from_point(cl.pre), post = from_point(cl.post);
  if (cl.kind == cctz::time_zone::civil_lookup::UNIQUE) {
    // The offset is read at the instant itself, so it comes from the same cctz lookup path as
    // offset_at.
    int32_t offset = offset_at(pre).seconds;
    return {CivilLookup::Kind::Unique, pre, pre, offset, offset};
  }
  int64_t trans = from_point(cl.trans);
  CivilLookup out;
  out.kind = cl.kind == cctz::time_zone::civil_lookup::SKIPPED ? CivilLookup::Kind::Skipped
                                                               : CivilLookup::Kind::Repeated;
  // The candidates are sorted so earlier <= later whichever of cctz's pre and post is larger; in a
  // gap they come out reversed.
  out.earlier = std::min(pre, post);
  out.later = std::max(pre, post);
  // The offsets are read one second before the transition and at it.
  out.offset_before = offset_at(trans - 1).seconds;
  out.offset_after = offset_at(trans).seconds;
  return out;
}

bool TimeZone::operator==(const TimeZone& other) const {
  if (kind_ != other.kind_) return false;
  if (kind_ == Kind::Fixed) return fixed_ == other.fixed_;
  // Database zones without a name, such as a local zone read by path, compare by their cctz zone.
  // Named zones compare by name, so a named zone never equals an unnamed one. Utc and Unknown fall
  // through to the name comparison.
  if (kind_ == Kind::Database && name_.empty() && other.name_.empty())
    return rules_->tz == other.rules_->tz;
  return name_ == other.name_;
}

Result<TimeZone, Error> load_zone(std::string_view name) {
  // "UTC" gives the Utc kind rather than a Database zone, so load_zone("UTC") == utc().
  if (name == "UTC") return TimeZone::utc();
  // Zones loaded before, by zone directory and name: decoding a zoned value then costs one map
  // lookup instead of a file-system check and cctz's locked lookup. Only names that loaded are
  // kept, so the map stays within the database's size.
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const TimeZone::Rules>, std::less<>> loaded;
  const char* dir = std::getenv("TZDIR");
  // TZDIR is part of the key, so changing it at run time never reuses rules from another
  // directory. Stored names pass is_database_name, which allows no NUL, so the two parts cannot
  // run together.
  std::string key = std::string(dir ? dir : "") + '\0' + std::string(name);
  std::shared_ptr<const TimeZone::Rules> rules;
  {
    std::lock_guard lock(mutex);
    // The lock is held only for the map access; the file check and cctz load happen outside it.
    // Two threads may load the same name at once. emplace then keeps the first entry, and the
    // second thread's rules serve only its own result.
    if (auto it = loaded.find(key); it != loaded.end()) rules = it->second;
  }
  if (!rules) {
    cctz::time_zone tz;
    // is_database_name runs first, so a rejected name is never handed to cctz.
    if (!is_database_name(name) || !cctz::load_time_zone(std::string(name), &tz))
      return fail(Error{Error::Kind::Zone, unknown_zone_text(name)});
    rules = std::make_shared<const TimeZone::Rules>(TimeZone::Rules{tz});
    std::lock_guard lock(mutex);
    loaded.emplace(std::move(key), rules);
  }
  TimeZone z;
  z.kind_ = TimeZone::Kind::Database;
  z.name_ = std::string(name);
  z.rules_ = std::move(rules);
  return z;
}

TimeZone local_zone() {
  const char* env = std::getenv("TZ");
  std::string spec;
  if (env) {
    spec = env;
    if (!spec.empty() && spec[0] == ':') spec.erase(0, 1);
    // TZ=":" also reaches this point after the colon is stripped.
    if (spec.empty()) return TimeZone::utc();  // TZ="" means UTC to the C library too
    if (spec[0] != '/') {
      auto named = load_zone(spec);
      // A TZ name that fails to load gives the unknown zone. /etc/localtime is not tried in that
      // case.
      return named ? std::move(*named) : TimeZone::unknown();
    }
  } else {
    spec = "/etc/localtime";
  }
  // A path: its IANA name when the file (after symlinks) lies in a zoneinfo tree.
  if (char* real = ::realpath(spec.c_str(), nullptr)) {
    std::string resolved = real;
    std::free(real);
    std::string name = name_from_path(resolved);
    if (!name.empty()) {
      // When the derived name does not load, the resolved file itself is tried.
      if (auto named = load_zone(name)) return std::move(*named);
    }
    cctz::time_zone tz;
    if (cctz::load_time_zone(resolved, &tz)) {
      TimeZone z;
      z.kind_ = TimeZone::Kind::Database;
      z.name_.clear();
      // The name stays empty, so operator== compares this zone by its cctz rules.
      z.rules_ = std::make_shared<const TimeZone::Rules>(TimeZone::Rules{tz});
      return z;
    }
  }
  return TimeZone::unknown();
}

Result<TimeZone, Error> parse_timezone(std::string_view text) {
  // "Z" and "UTC" are checked before the offset forms.
  if (text == "Z" || text == "UTC") return TimeZone::utc();
  size_t n = text.size();
  // Only lengths 3, 5, or 6 with ':' at index 3 are offsets. For "+05:30" the minutes come from
  // index 4, and for "+0530" from index 3. Minutes are not capped, so "+0199" gives 3600 + 5940 =
  // 9540 s.
  bool offset_form = n > 0 && (text[0] == '+' || text[0] == '-') &&
                     (n == 3 || n == 5 || (n == 6 && text[3] == ':'));
  if (offset_form) {
    auto hours = offset_field(text.substr(1, 2));
    auto minutes = n == 3 ? std::optional<int64_t>(0)
                          : offset_field(n == 5 ? text.substr(3, 2) : text.substr(4, 2));
    if (hours && minutes) {
      int64_t seconds = *hours * 3600 + *minutes * 60;
      if (seconds < kMaxOffset) {
        // "-00" gives fixed(0), which is UTC.
        return TimeZone::fixed(static_cast<int32_t>(text[0] == '-' ? -seconds : seconds));
      }
    }
  }
  // Texts that fail the offset checks, such as "+99", are looked up as names, so the error
  // reported is load_zone's.
  return load_zone(text);
}

Result<int32_t, Error> parse_utc_offset(std::string_view text) {
  auto bad = [&] { return fail(syntax_error("invalid UTC offset " + quote(text))); };
  if (text.size() < 3 || (text[0] != '+' && text[0] != '-')) return bad();
  int64_t fields[3] = {0, 0, 0};
  size_t pos = 1;
  // Whether the text uses colons is decided by index 3. A later field must then follow a ':' when
  // colons are used and must not follow one otherwise, so mixed texts like "+0530:00" fail.
  bool colons = text.size() > 3 && text[3] == ':';
  for (int i = 0; i < 3 && pos < text.size(); ++i) {
    if (i > 0 && colons && text[pos++] != ':') return bad();
    if (i > 0 && !colons && text[pos] == ':') return bad();
    // Odd lengths fail here; for example "+053" leaves one character for the minutes.
    if (text.size() - pos < 2) return bad();
    for (int k = 0; k < 2; ++k) {
      char c = text[pos + k];
      if (c < '0' || c > '9') return bad();
      fields[i] = fields[i] * 10 + (c - '0');
    }
    pos += 2;
  }
  // Trailing characters fail, as do hours of 26 or more. For example "+05:30" gives 5*3600 + 30*60
  // = 19800.
  if (pos != text.size() || fields[0] >= 26 || fields[1] >= 60 || fields[2] >= 60) return bad();
  int32_t seconds = static_cast<int32_t>(fields[0] * 3600 + fields[1] * 60 + fields[2]);
  return text[0] == '-' ? -seconds : seconds;
}

std::string offset_text_hhmm(int32_t seconds) {
  // The magnitude is taken in 64 bits, so negating the smallest int32 cannot overflow.
  int64_t a = seconds < 0 ? -int64_t(seconds) : seconds;
  return (seconds < 0 ? "-" : "+") + two_digits(a / 3600) + ":" + two_digits(a / 60 % 60);
}

std::string offset_text_rounded(int32_t seconds) {
  int64_t a = seconds < 0 ? -int64_t(seconds) : seconds;
  // The magnitude is rounded half up to whole minutes, so 90 s gives "+00:02". Anything under 30 s
  // gives "+00:00" even when negative, so "-00:00" never appears.
  int64_t minutes = (a + 30) / 60;
  if (minutes == 0) return "+00:00";
  return (seconds < 0 ? "-" : "+") + two_digits(minutes / 60) + ":" + two_digits(minutes % 60);
}

std::string offset_text_full(int32_t seconds) {
  int64_t a = seconds < 0 ? -int64_t(seconds) : seconds;
  std::string out = offset_text_hhmm(seconds);
  // Seconds are appended only when present; for example 19815 gives "+05:30:15".
  if (a % 60 != 0) out += ":" + two_digits(a % 60);
  return out;
}

std::string offset_text_compact(int32_t seconds) {
  int64_t a = seconds < 0 ? -int64_t(seconds) : seconds;
  std::string out = (seconds < 0 ? "-" : "+") + two_digits(a / 3600);
  // 3600 gives "+01", 19800 gives "+05:30", and 3615 gives "+01:00:15", because the minutes appear
  // whenever the offset is not whole hours.
  if (a % 3600 != 0) out += ":" + two_digits(a / 60 % 60);
  if (a % 60 != 0) out += ":" + two_digits(a % 60);
  return out;
}

}  // namespace tabrix::datetime
