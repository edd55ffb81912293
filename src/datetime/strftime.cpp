#include "datetime/strftime.h"

#include <array>
#include <string>

#include "core/ascii.h"

namespace tabrix::datetime {
namespace {

constexpr std::array<std::string_view, 7> kWeekdays = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
constexpr std::array<std::string_view, 12> kMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Conversions that stand for a sequence of others.
std::string_view expansion(char c) {
  switch (c) {
    case 'D':
      return "%m/%d/%y";
    case 'F':
      return "%Y-%m-%d";
    case 'T':
      return "%H:%M:%S";
    case 'R':
      return "%H:%M";
    default:
      return {};
  }
}

int64_t floor_div(int64_t a, int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

std::string padded(int64_t v, int width, char fill = '0') {
  std::string digits = std::to_string(v < 0 ? -v : v);
  std::string out = v < 0 ? "-" : "";
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), fill);
  return out + digits;
}

Error format_error(std::string message) {
  return {Error::Kind::Format, std::move(message)};
}

// Walks a format: `literal(i)` for each plain character at index i of the piece being
// walked, `conversion(conv)` for each conversion ("%Y", "%:z", "%.f"), with %D %F %T %R
// expanded. A conversion cut off at the end or unknown in its three-character form fails
// with an error of `kind` naming the whole format.
template <class Literal, class Conversion>
std::optional<Error> walk(std::string_view whole, std::string_view fmt, Error::Kind kind,
                          Literal literal, Conversion conversion) {
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%') {
      if (auto e = literal(fmt, i)) return e;
      continue;
    }
    size_t len = i + 1 < fmt.size() && (fmt[i + 1] == ':' || fmt[i + 1] == '.') ? 3 : 2;
    if (i + len > fmt.size())
      return Error{kind, "format " + quote(whole) + " ends inside a conversion"};
    std::string_view conv = fmt.substr(i, len);
    i += len - 1;
    if (len == 3 && conv != "%:z" && conv != "%.f")
      return Error{kind, "unknown conversion " + std::string(conv) + " in format " + quote(whole)};
    std::string_view sub = len == 2 ? expansion(conv[1]) : std::string_view();
    auto e = sub.empty() ? conversion(conv) : walk(whole, sub, kind, literal, conversion);
    if (e) return e;
  }
  return std::nullopt;
}

// ---- formatting ----

struct Formatter {
  const FormatInput& in;
  std::string_view format_text;
  std::string out;

  std::optional<Error> need(bool has, std::string_view conv, std::string_view what) {
    if (has) return std::nullopt;
    return format_error(std::string(conv) + " needs " + std::string(what) +
                        ", which the value does not carry");
  }

  // Writes one conversion; `conv` is its text ("%Y", "%:z") for messages.
  std::optional<Error> put(std::string_view conv) {
    char c = conv.back();
    if (conv == "%:z" || conv == "%.f") c = conv[1];
    static constexpr std::string_view kDateConvs = "YCymdejaAbhBuwGV";
    static constexpr std::string_view kTimeConvs = "HIMSfp.";
    if (kDateConvs.find(c) != std::string_view::npos) {
      if (auto e = need(in.date.has_value(), conv, "a date")) return e;
    } else if (kTimeConvs.find(c) != std::string_view::npos) {
      if (auto e = need(in.time.has_value(), conv, "a time of day")) return e;
    } else if (c == 'z' || c == ':' || c == 'Z') {
      if (auto e = need(in.offset.has_value(), conv, "a time zone")) return e;
    }
    const Date d = in.date.value_or(Date{});
    const Time t = in.time.value_or(Time{});
    switch (c) {
      case 'Y':
        out += padded(d.year, 4);
        break;
      case 'C':
        out += padded(floor_div(d.year, 100), 2);
        break;
      case 'y':
        out += padded(d.year - floor_div(d.year, 100) * 100, 2);
        break;
      case 'm':
        out += padded(d.month, 2);
        break;
      case 'd':
        out += padded(d.day, 2);
        break;
      case 'e':
        out += padded(d.day, 2, ' ');
        break;
      case 'j':
        out += padded(day_of_year(d), 3);
        break;
      case 'a':
        out += kWeekdays[iso_weekday(d) - 1].substr(0, 3);
        break;
      case 'A':
        out += kWeekdays[iso_weekday(d) - 1];
        break;
      case 'b':
      case 'h':
        out += kMonths[d.month - 1].substr(0, 3);
        break;
      case 'B':
        out += kMonths[d.month - 1];
        break;
      case 'u':
        out += std::to_string(iso_weekday(d));
        break;
      case 'w':
        out += std::to_string(iso_weekday(d) % 7);
        break;
      case 'G':
        out += padded(iso_week(d).year, 4);
        break;
      case 'V':
        out += padded(iso_week(d).week, 2);
        break;
      case 'H':
        out += padded(t.hour, 2);
        break;
      case 'I':
        out += padded(t.hour % 12 == 0 ? 12 : t.hour % 12, 2);
        break;
      case 'M':
        out += padded(t.minute, 2);
        break;
      case 'S':
        out += padded(t.second, 2);
        break;
      case 'f':
        out += padded(t.nanosecond, 9);
        break;
      case '.':
        append_fraction(out, t.nanosecond);
        break;
      case 'p':
        out += t.hour < 12 ? "AM" : "PM";
        break;
      case 'z': {
        std::string hhmm = offset_text_hhmm(in.offset->seconds);
        out += hhmm.substr(0, 3) + hhmm.substr(4);
        break;
      }
      case ':':
        out += offset_text_hhmm(in.offset->seconds);
        break;
      case 'Z':
        out += in.offset->abbreviation;
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case '%':
        out += '%';
        break;
      default:
        return format_error("unknown conversion " + std::string(conv) + " in format " +
                            quote(format_text));
    }
    return std::nullopt;
  }

  std::optional<Error> run(std::string_view fmt) {
    return walk(
        fmt, fmt, Error::Kind::Format,
        [&](std::string_view piece, size_t i) -> std::optional<Error> {
          out += piece[i];
          return std::nullopt;
        },
        [&](std::string_view conv) { return put(conv); });
  }
};

// ---- parsing ----

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
struct Matcher {
  std::string_view text, format;
  size_t pos = 0;
  ParsedFields f{};

  Error fail_at(std::string_view conv, std::string_view what) const {
    return syntax_error("text " + quote(text) + " does not match format " + quote(format) +
                        ": expected " + std::string(what) +
                        (conv.empty() ? "" : " for " + std::string(conv)) + " at position " +
                        std::to_string(pos));
  }

  // 1..max digits (exactly `max` when `exact`).
  std::optional<int64_t> number(int max, bool exact = false) {
    size_t start = pos;
    int64_t v = 0;
    while (pos < text.size() && pos - start < static_cast<size_t>(max) && is_ascii_digit(text[pos]))
      v = v * 10 + (text[pos++] - '0');
    size_t n = pos - start;
    if (n == 0 || (exact && n != static_cast<size_t>(max))) {
      pos = start;
      return std::nullopt;
    }
    return v;
  }

  // A name from `names`, full or its first three letters, in any case; its index.
  std::optional<int> name(const auto& names) {
    for (size_t full : {1, 0}) {
      for (size_t i = 0; i < names.size(); ++i) {
        std::string_view n = full ? names[i] : names[i].substr(0, 3);
        if (text.size() - pos < n.size()) continue;
        bool same = true;
        for (size_t k = 0; k < n.size() && same; ++k)
          same = ascii_lower(text[pos + k]) == ascii_lower(n[k]);
        if (same) {
          pos += n.size();
          return static_cast<int>(i);
        }
      }
    }
    return std::nullopt;
  }

  std::optional<int32_t> offset() {
    if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
      ++pos;
      return 0;
    }
    size_t end = pos;
    if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
    while (end < text.size() && end - pos < 9 && (is_ascii_digit(text[end]) || text[end] == ':'))
      ++end;
    auto parsed = parse_utc_offset(text.substr(pos, end - pos));
    if (!parsed) return std::nullopt;
    pos = end;
    return *parsed;
  }

  std::optional<Error> take(std::string_view conv) {
    char c = conv[1];
    auto want = [&](auto v, std::string_view what) -> std::optional<Error> {
      if (!v) return fail_at(conv, what);
      return std::nullopt;
    };
    switch (c) {
      case 'Y': {
        int64_t sign = 1;
        bool signed_year = pos < text.size() && (text[pos] == '-' || text[pos] == '+');
        if (signed_year) sign = text[pos++] == '-' ? -1 : 1;
        auto v = number(signed_year ? 6 : 4);
        if (!v) return fail_at(conv, "a year");
        f.year = sign * *v;
        return std::nullopt;
      }
      case 'C': {
        auto v = number(2);
        if (!v) return fail_at(conv, "a century");
        f.year = *v * 100 + (f.year2 ? *f.year2 : 0);
        return std::nullopt;
      }
      case 'y': {
        auto v = number(2, true);
        if (!v) return fail_at(conv, "a two-digit year");
        f.year2 = *v;
        return std::nullopt;
      }
      case 'm':
        return want(f.month = number(2), "a month");
      case 'd':
        return want(f.day = number(2), "a day");
      case 'e':
        if (pos < text.size() && text[pos] == ' ') ++pos;
        return want(f.day = number(2), "a day");
      case 'j':
        return want(f.day_of_year = number(3), "a day of the year");
      case 'H':
        return want(f.hour = number(2), "an hour");
      case 'I':
        return want(f.hour = number(2), "an hour");
      case 'M':
        return want(f.minute = number(2), "a minute");
      case 'S':
        return want(f.second = number(2), "a second");
      case 'f':
      case '.': {
        if (c == '.') {
          if (pos >= text.size() || text[pos] != '.') return std::nullopt;
          ++pos;
        }
        size_t start = pos;
        auto v = number(9);
        if (!v) return fail_at(conv, "fraction digits");
        int64_t nanos = *v;
        for (size_t n = pos - start; n < 9; ++n) nanos *= 10;
        f.nanosecond = static_cast<uint32_t>(nanos);
        return std::nullopt;
      }
      case 'p': {
        static constexpr std::array<std::string_view, 2> kHalves = {"AM", "PM"};
        auto v = name(kHalves);
        if (!v) return fail_at(conv, "AM or PM");
        f.pm = *v == 1;
        return std::nullopt;
      }
      case 'a':
      case 'A': {
        auto v = name(kWeekdays);
        if (!v) return fail_at(conv, "a weekday name");
        f.weekday = *v + 1;
        return std::nullopt;
      }
      case 'b':
      case 'h':
      case 'B': {
        auto v = name(kMonths);
        if (!v) return fail_at(conv, "a month name");
        f.month = *v + 1;
        return std::nullopt;
      }
      case 'u': {
        auto v = number(1);
        if (!v || *v < 1 || *v > 7) return fail_at(conv, "a weekday number 1-7");
        f.weekday = static_cast<int>(*v);
        return std::nullopt;
      }
      case 'w': {
        auto v = number(1);
        if (!v || *v > 6) return fail_at(conv, "a weekday number 0-6");
        f.weekday = *v == 0 ? 7 : static_cast<int>(*v);
        return std::nullopt;
      }
      case 'z':
      case ':':
        return want(f.offset = offset(), "a UTC offset");
      case 'Z': {
        size_t start = pos;
        while (pos < text.size() && (is_ascii_alnum(text[pos]) || text[pos] == '_' ||
                                     text[pos] == '/' || text[pos] == '+' || text[pos] == '-'))
          ++pos;
        if (pos == start) return fail_at(conv, "a time zone name");
        f.zone = std::string(text.substr(start, pos - start));
        return std::nullopt;
      }
      case 'n':
      case 't':
        while (pos < text.size() && is_space(text[pos])) ++pos;
        return std::nullopt;
      case '%':
        if (pos < text.size() && text[pos] == '%') {
          ++pos;
          return std::nullopt;
        }
        return fail_at(conv, "'%'");
      default:
        return syntax_error("unknown conversion " + std::string(conv) + " in format " +
                            quote(format));
    }
  }

  std::optional<Error> run() {
    return walk(
        format, format, Error::Kind::Syntax,
        [&](std::string_view piece, size_t i) -> std::optional<Error> {
          if (is_space(piece[i])) {
            while (pos < text.size() && is_space(text[pos])) ++pos;
          } else if (pos < text.size() && text[pos] == piece[i]) {
            ++pos;
          } else {
            return fail_at("", quote(piece.substr(i, 1)));
          }
          return std::nullopt;
        },
        [&](std::string_view conv) { return take(conv); });
  }
};

Error missing(std::string_view what) {
  return syntax_error("the parsed fields lack " + std::string(what));
}

}  // namespace

FormatInput format_input(Date date) {
  return {date, {}, {}, {}};
}
FormatInput format_input(Time time) {
  return {{}, time, {}, {}};
}
FormatInput format_input(const DateTime& dt) {
  return {dt.date, dt.time, {}, {}};
}
FormatInput format_input(const Zoned& z) {
  DateTime dt = z.civil();
  return {dt.date, dt.time, z.offset(), z.zone};
}

Result<std::string, Error> format(std::string_view fmt, const FormatInput& input) {
  Formatter f{input, fmt, {}};
  if (auto e = f.run(fmt)) return fail(std::move(*e));
  return std::move(f.out);
}

Result<ParsedFields, Error> parse_fields(std::string_view text, std::string_view fmt) {
  Matcher m{text, fmt};
  if (auto e = m.run()) return fail(std::move(*e));
  if (m.pos != text.size()) return fail(m.fail_at("", "end of text"));
  return std::move(m.f);
}

Result<Date, Error> fields_to_date(const ParsedFields& f) {
  std::optional<int64_t> year = f.year;
  if (!year && f.year2) year = *f.year2 + (*f.year2 < 69 ? 2000 : 1900);
  if (!year) return fail(missing("a year"));
  Result<Date, Error> date = fail(missing("a month and a day, or a day of the year"));
  if (f.month && f.day) {
    date = make_date(*year, *f.month, *f.day);
  } else if (f.day_of_year && !f.month && !f.day) {
    int length = is_leap_year(*year) ? 366 : 365;
    if (*f.day_of_year < 1 || *f.day_of_year > length) {
      return fail(range_error("day of the year " + std::to_string(*f.day_of_year) +
                              " is out of range (1.." + std::to_string(length) + ")"));
    }
    auto first = make_date(*year, 1, 1);
    if (!first) return first;
    date = date_from_days(days_from_epoch(*first) + *f.day_of_year - 1);
  }
  if (date && f.weekday && iso_weekday(*date) != *f.weekday) {
    return fail(syntax_error("weekday " + std::string(kWeekdays[*f.weekday - 1]) +
                             " does not match " + format_date(*date)));
  }
  return date;
}

Result<Time, Error> fields_to_time(const ParsedFields& f) {
  int64_t hour = f.hour.value_or(0);
  if (f.pm) {
    if (!f.hour || hour < 1 || hour > 12)
      return fail(
          range_error("hour " + std::to_string(hour) + " is out of range for AM/PM (1..12)"));
    hour = hour % 12 + (*f.pm ? 12 : 0);
  }
  return make_time(hour, f.minute.value_or(0), f.second.value_or(0), f.nanosecond.value_or(0));
}

Result<DateTime, Error> fields_to_datetime(const ParsedFields& f) {
  auto date = fields_to_date(f);
  if (!date) return fail(std::move(date.error()));
  auto time = fields_to_time(f);
  if (!time) return fail(std::move(time.error()));
  return DateTime{*date, *time};
}

Result<Zoned, Error> fields_to_zoned(const ParsedFields& f) {
  auto dt = fields_to_datetime(f);
  if (!dt) return fail(std::move(dt.error()));
  if (!f.zone) {
    if (!f.offset) return fail(missing("a UTC offset or a time zone"));
    return zoned_at(instant_of(*dt, *f.offset), dt->time.nanosecond, TimeZone::fixed(*f.offset));
  }
  auto zone = parse_timezone(*f.zone);
  if (!zone) return fail(std::move(zone.error()));
  if (!f.offset) return make_zoned(*dt, *zone, Disambiguation::Compatible);
  int64_t at = instant_of(*dt, *f.offset);
  if (zone->offset_at(at).seconds != *f.offset) {
    return fail(syntax_error("offset " + offset_text_full(*f.offset) + " is not the offset of " +
                             *f.zone + " at " + format_datetime(*dt)));
  }
  return zoned_at(at, dt->time.nanosecond, *zone);
}

}  // namespace tabrix::datetime
