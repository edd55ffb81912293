/*
 * Formats date and time values and parses text against strftime-style formats. One table,
 * kConversions, gives each conversion its writer, its reader and what it needs from the value.
 * walk splits a format into literal characters and conversions, expanding %D %F %T %R, and both
 * Formatter and Matcher drive their work through it. Formatting checks that the input carries a
 * date, a time or an offset before each writer runs. Parsing fills a ParsedFields record through
 * parse_fields, which must consume the whole text; fields_to_date, fields_to_time,
 * fields_to_datetime and fields_to_zoned then build and cross-check values from it.
 */
#include "datetime/strftime.h"

#include <array>
#include <string>

#include "core/ascii.h"

namespace tabrix::datetime {
namespace {

// Monday comes first, so index plus one is the ISO weekday 1 to 7 held in ParsedFields.
constexpr std::array<std::string_view, 7> kWeekdays = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
constexpr std::array<std::string_view, 12> kMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Conversions that stand for a sequence of others.
std::string_view expansion(char c) {
  // Each expansion is walked again with the same callbacks, so its literals such as '/' and ':'
  // are written or matched like format literals.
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

// Rounds toward negative infinity where C++ division truncates: floor_div(-1, 100) is -1, not 0.
// So year -1 gives century -1 and two-digit year 99.
int64_t floor_div(int64_t a, int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// The width counts digits only, with the sign in front: padded(-5, 4) is -0005 and padded(7, 2, '
// ') is a space then 7. Longer values are never cut.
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
    // A ':' or '.' after '%' makes a three-character conversion. A lone '%', '%:' or '%.' at the
    // end fails before any table lookup.
    size_t len = i + 1 < fmt.size() && (fmt[i + 1] == ':' || fmt[i + 1] == '.') ? 3 : 2;
    if (i + len > fmt.size())
      return Error{kind, "format " + quote(whole) + " ends inside a conversion"};
    std::string_view conv = fmt.substr(i, len);
    // Moves onto the conversion's last character; the loop's ++i steps past it.
    i += len - 1;
    // Only %:z and %.f exist in the three-character form, so any other fails here with `kind`.
    // Two-character conversions are judged by the conversion callback.
    if (len == 3 && conv != "%:z" && conv != "%.f")
      return Error{kind, "unknown conversion " + std::string(conv) + " in format " + quote(whole)};
    std::string_view sub = len == 2 ? expansion(conv[1]) : std::string_view();
    // An expansion recurses with `whole` unchanged, so messages still quote the format the caller
    // gave.
    auto e = sub.empty() ? conversion(conv) : walk(whole, sub, kind, literal, conversion);
    if (e) return e;
  }
  return std::nullopt;
}

// ---- parsing state ----

bool is_space(char c) {
  // Only these four characters count as whitespace; a form feed, for example, is an ordinary
  // literal.
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The parsing cursor: pos advances through text as the format is walked, and f gathers every field
// read. A field read twice keeps the later value.
struct Matcher {
  std::string_view text, format;
  size_t pos = 0;
  ParsedFields f{};

  // Uses the current pos, so the message points where reading stopped.
  Error fail_at(std::string_view conv, std::string_view what) const {
    return syntax_error("text " + quote(text) + " does not match format " + quote(format) +
                        ": expected " + std::string(what) +
                        (conv.empty() ? "" : " for " + std::string(conv)) + " at position " +
                        std::to_string(pos));
  }

  // No error when `read` holds a value, else the failure expecting `what` for `conv`.
  template <class T>
  std::optional<Error> want(const std::optional<T>& read, std::string_view conv,
                            std::string_view what) const {
    if (!read) return fail_at(conv, what);
    return std::nullopt;
  }

  // 1..max digits (exactly `max` when `exact`).
  std::optional<int64_t> number(int max, bool exact = false) {
    // Reads at most max digits, so %m on 123 takes 12 and leaves 3. On failure pos is restored so
    // the error points where the number should start. exact is used by %y, so that a lone 7 is
    // refused.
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
    // Every full name is tried before any three-letter form, so Monday consumes six characters
    // rather than matching Mon and leaving day behind. Names of two letters, such as AM, are
    // simply tried twice.
    for (size_t full : {1, 0}) {
      for (size_t i = 0; i < names.size(); ++i) {
        std::string_view n = full ? names[i] : names[i].substr(0, 3);
        // Skips names longer than the remaining text, so the comparison never reads past the end.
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
    // Z or z is offset zero. Otherwise a run of at most nine characters, an optional sign then
    // digits and colons, goes to parse_utc_offset, and pos moves only if that succeeds.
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

  // Skips any run of whitespace, including none.
  void skip_space() {
    while (pos < text.size() && is_space(text[pos])) ++pos;
  }

  std::optional<Error> take(std::string_view conv);
  std::optional<Error> run();
};

// ---- the conversions: one table drives formatting and parsing ----

// What formatting a conversion needs the value to carry.
enum class Needs : uint8_t { Nothing, Date, Time, Offset };

// Writes the conversion for a value that carries what it needs.
using Put = void (*)(const FormatInput& in, std::string& out);
// Reads the conversion at the matcher's position into its fields; fails with the matcher's
// error naming `conv`.
using Take = std::optional<Error> (*)(Matcher& m, std::string_view conv);

struct Conversion {
  std::string_view text;  // "%Y", "%:z", "%.f"
  Needs needs;
  Put put;
  Take take;  // null: a conversion that formats only (%G, %V)
};

const Date& date_of(const FormatInput& in) {
  return *in.date;
}
const Time& time_of(const FormatInput& in) {
  return *in.time;
}

std::optional<Error> take_year(Matcher& m, std::string_view conv) {
  // A signed year may have up to six digits, an unsigned one at most four: -0044 gives -44, and
  // 12345 under %Y reads 1234 and leaves 5.
  int64_t sign = 1;
  bool signed_year = m.pos < m.text.size() && (m.text[m.pos] == '-' || m.text[m.pos] == '+');
  if (signed_year) sign = m.text[m.pos++] == '-' ? -1 : 1;
  auto v = m.number(signed_year ? 6 : 4);
  if (!v) return m.fail_at(conv, "a year");
  m.f.year = sign * *v;
  return std::nullopt;
}

std::optional<Error> take_century(Matcher& m, std::string_view conv) {
  auto v = m.number(2);
  if (!v) return m.fail_at(conv, "a century");
  // Folds in a two-digit year only if %y came earlier in the format: with 24 already read, century
  // 20 gives 2024, otherwise 2000.
  m.f.year = *v * 100 + (m.f.year2 ? *m.f.year2 : 0);
  return std::nullopt;
}

// %f and %.f: 1 to 9 digits, scaled to nanoseconds; %.f takes nothing without its ".".
std::optional<Error> take_fraction(Matcher& m, std::string_view conv) {
  if (conv == "%.f") {
    // %.f is optional as a whole: with no '.' at the position it reads nothing, succeeds and
    // leaves nanosecond unset.
    if (m.pos >= m.text.size() || m.text[m.pos] != '.') return std::nullopt;
    ++m.pos;
  }
  size_t start = m.pos;
  auto v = m.number(9);
  if (!v) return m.fail_at(conv, "fraction digits");
  int64_t nanos = *v;
  // Scales by the digits missing from nine: 5 becomes 500000000 and 123 becomes 123000000.
  for (size_t n = m.pos - start; n < 9; ++n) nanos *= 10;
  m.f.nanosecond = static_cast<uint32_t>(nanos);
  return std::nullopt;
}

std::optional<Error> take_weekday_name(Matcher& m, std::string_view conv) {
  auto v = m.name(kWeekdays);
  if (!v) return m.fail_at(conv, "a weekday name");
  // Stores the ISO weekday, Monday being 1.
  m.f.weekday = *v + 1;
  return std::nullopt;
}

std::optional<Error> take_month_name(Matcher& m, std::string_view conv) {
  auto v = m.name(kMonths);
  if (!v) return m.fail_at(conv, "a month name");
  m.f.month = *v + 1;
  return std::nullopt;
}

std::optional<Error> take_zone_name(Matcher& m, std::string_view conv) {
  size_t start = m.pos;
  auto in_name = [](char c) {
    // Letters, digits and _ / + - make up a name, so Europe/Paris or Etc/GMT+5 is read whole.
    // parse_timezone judges the name later, in fields_to_zoned.
    return is_ascii_alnum(c) || c == '_' || c == '/' || c == '+' || c == '-';
  };
  while (m.pos < m.text.size() && in_name(m.text[m.pos])) ++m.pos;
  if (m.pos == start) return m.fail_at(conv, "a time zone name");
  m.f.zone = std::string(m.text.substr(start, m.pos - start));
  return std::nullopt;
}

void put_offset_hhmm(const FormatInput& in, std::string& out) {
  std::string hhmm = offset_text_hhmm(in.offset->seconds);
  // Drops the character at index 3 of what %:z writes, giving the same offset without its
  // separator.
  out += hhmm.substr(0, 3) + hhmm.substr(4);
}

std::optional<Error> take_offset(Matcher& m, std::string_view conv) {
  // An unreadable offset leaves the field empty and fails, naming the conversion.
  return m.want(m.f.offset = m.offset(), conv, "a UTC offset");
}

std::optional<Error> take_space(Matcher& m, std::string_view) {
  // %n and %t accept any run of whitespace in the text, including none.
  m.skip_space();
  return std::nullopt;
}

// clang-format off
constexpr Conversion kConversions[] = {
    {"%Y", Needs::Date,
     [](const FormatInput& in, std::string& out) { out += padded(date_of(in).year, 4); },
     take_year},
    {"%C", Needs::Date,
     [](const FormatInput& in, std::string& out) {
       // Floor division keeps negative years consistent between %C and %y.
       out += padded(floor_div(date_of(in).year, 100), 2);
     },
     take_century},
    {"%y", Needs::Date,
     [](const FormatInput& in, std::string& out) {
       int64_t year = date_of(in).year;
       // The year modulo 100, taken as non-negative: 2024 gives 24 and -1 gives 99.
       out += padded(year - floor_div(year, 100) * 100, 2);
     },
     [](Matcher& m, std::string_view conv) {
       // Exactly two digits go to year2, which fields_to_date widens only when no full year was
       // read.
       return m.want(m.f.year2 = m.number(2, true), conv, "a two-digit year");
     }},
    {"%m", Needs::Date,
     [](const FormatInput& in, std::string& out) { out += padded(date_of(in).month, 2); },
     [](Matcher& m, std::string_view conv) {
       return m.want(m.f.month = m.number(2), conv, "a month");
     }},
    {"%d", Needs::Date,
     [](const FormatInput& in, std::string& out) { out += padded(date_of(in).day, 2); },
     [](Matcher& m, std::string_view conv) {
       return m.want(m.f.day = m.number(2), conv, "a day");
     }},
    {"%e", Needs::Date,
     [](const FormatInput& in, std::string& out) { out += padded(date_of(in).day, 2, ' '); },
     [](Matcher& m, std::string_view conv) {
       // One padding space is allowed before the day, matching what the %e writer produces for
       // days below 10.
       if (m.pos < m.text.size() && m.text[m.pos] == ' ') ++m.pos;
       return m.want(m.f.day = m.number(2), conv, "a day");
     }},
    {"%j", Needs::Date,
     [](const FormatInput& in, std::string& out) { out += padded(day_of_year(date_of(in)), 3); },
     [](Matcher& m, std::string_view conv) {
       // The range is checked later, in fields_to_date, against the year's length.
       return m.want(m.f.day_of_year = m.number(3), conv, "a day of the year");
     }},
    {"%a", Needs::Date,
     [](const FormatInput& in, std::string& out) {
       // iso_weekday counts from Monday as 1, matching kWeekdays' order.
       out += kWeekdays[iso_weekday(date_of(in)) - 1].substr(0, 3);
     },
     take_weekday_name},
    {"%A", Needs::Date,
     [](const FormatInput& in, std::string& out) {
       out += kWeekdays[iso_weekday(date_of(in)) - 1];
     },
     take_weekday_name},
    {"%b", Needs::Date,
     [](const FormatInput& in, std::string& out) {
       out += kMonths[date_of(in).month - 1].substr(0, 3);
     },
     take_month_name},
    {"%h", Needs::Date,
     [](const FormatInput& in, std::string& out) {
       out += kMonths[date_of(in).month - 1].substr(0, 3);
     },
     take_month_name},
    {"%B", Needs::Date,
     [](const FormatInput& in, std::string& out) { out += kMonths[date_of(in).month - 1]; },
     take_month_name},
    {"%u", Needs::Date,
     [](const FormatInput& in, std::string& out) {
       out += std::to_string(iso_weekday(date_of(in)));
     },
     [](Matcher& m, std::string_view conv) -> std::optional<Error> {
       auto v = m.number(1);
       if (!v || *v < 1 || *v > 7) return m.fail_at(conv, "a weekday number 1-7");
       m.f.weekday = static_cast<int>(*v);
       return std::nullopt;
     }},
    {"%w", Needs::Date,
     [](const FormatInput& in, std::string& out) {
       // Sunday prints as 0 here, since ISO 7 modulo 7 is 0.
       out += std::to_string(iso_weekday(date_of(in)) % 7);
     },
     [](Matcher& m, std::string_view conv) -> std::optional<Error> {
       auto v = m.number(1);
       if (!v || *v > 6) return m.fail_at(conv, "a weekday number 0-6");
       // 0 means Sunday and is stored as ISO 7; %u, %w and the weekday names all leave f.weekday
       // in 1 to 7.
       m.f.weekday = *v == 0 ? 7 : static_cast<int>(*v);
       return std::nullopt;
     }},
    {"%G", Needs::Date,
     [](const FormatInput& in, std::string& out) {
       // Formatting only: the reader is null, so Matcher::take reports %G and %V as unknown in a
       // parse format.
       out += padded(iso_week(date_of(in)).year, 4);
     },
     nullptr},
    {"%V", Needs::Date,
     [](const FormatInput& in, std::string& out) {
       out += padded(iso_week(date_of(in)).week, 2);
     },
     nullptr},
    {"%H", Needs::Time,
     [](const FormatInput& in, std::string& out) { out += padded(time_of(in).hour, 2); },
     [](Matcher& m, std::string_view conv) {
       return m.want(m.f.hour = m.number(2), conv, "an hour");
     }},
    {"%I", Needs::Time,
     [](const FormatInput& in, std::string& out) {
       // Hours 0 and 12 print as 12, and 13 prints as 01.
       int hour = time_of(in).hour % 12;
       out += padded(hour == 0 ? 12 : hour, 2);
     },
     [](Matcher& m, std::string_view conv) {
       // Shares f.hour with %H. fields_to_time maps it through %p; without %p the value is used as
       // read.
       return m.want(m.f.hour = m.number(2), conv, "an hour");
     }},
    {"%M", Needs::Time,
     [](const FormatInput& in, std::string& out) { out += padded(time_of(in).minute, 2); },
     [](Matcher& m, std::string_view conv) {
       return m.want(m.f.minute = m.number(2), conv, "a minute");
     }},
    {"%S", Needs::Time,
     [](const FormatInput& in, std::string& out) { out += padded(time_of(in).second, 2); },
     [](Matcher& m, std::string_view conv) {
       return m.want(m.f.second = m.number(2), conv, "a second");
     }},
    {"%f", Needs::Time,
     [](const FormatInput& in, std::string& out) { out += padded(time_of(in).nanosecond, 9); },
     take_fraction},
    {"%.f", Needs::Time,
     [](const FormatInput& in, std::string& out) { append_fraction(out, time_of(in).nanosecond); },
     take_fraction},
    {"%p", Needs::Time,
     [](const FormatInput& in, std::string& out) { out += time_of(in).hour < 12 ? "AM" : "PM"; },
     [](Matcher& m, std::string_view conv) -> std::optional<Error> {
       static constexpr std::array<std::string_view, 2> kHalves = {"AM", "PM"};
       auto v = m.name(kHalves);
       if (!v) return m.fail_at(conv, "AM or PM");
       // Matching ignores case, so pm and Pm read as PM.
       m.f.pm = *v == 1;
       return std::nullopt;
     }},
    {"%z", Needs::Offset, put_offset_hhmm, take_offset},
    {"%:z", Needs::Offset,
     [](const FormatInput& in, std::string& out) { out += offset_text_hhmm(in.offset->seconds); },
     take_offset},
    {"%Z", Needs::Offset,
     [](const FormatInput& in, std::string& out) { out += in.offset->abbreviation; },
     take_zone_name},
    {"%n", Needs::Nothing, [](const FormatInput&, std::string& out) { out += '\n'; }, take_space},
    {"%t", Needs::Nothing, [](const FormatInput&, std::string& out) { out += '\t'; }, take_space},
    {"%%", Needs::Nothing, [](const FormatInput&, std::string& out) { out += '%'; },
     [](Matcher& m, std::string_view conv) -> std::optional<Error> {
       // %% must meet a literal percent sign in the text.
       if (m.pos < m.text.size() && m.text[m.pos] == '%') {
         ++m.pos;
         return std::nullopt;
       }
       return m.fail_at(conv, "'%'");
     }},
};
// clang-format on

// The table's row for `conv`; null for an unknown conversion. Cannot fail.
const Conversion* find_conversion(std::string_view conv) {
  // A linear search; each conversion text appears once in the table.
  for (const Conversion& c : kConversions)
    if (c.text == conv) return &c;
  return nullptr;
}

// ---- formatting ----

struct Formatter {
  const FormatInput& in;
  std::string_view format_text;
  std::string out;

  // Whether the value carries what `needs` names; the failure names `conv` otherwise.
  std::optional<Error> check(Needs needs, std::string_view conv) const {
    struct Need {
      bool has;
      std::string_view what;
    };
    // Needs::Nothing keeps has true, so %n, %t and %% never fail the check.
    Need need = {true, {}};
    switch (needs) {
      case Needs::Date:
        need = {in.date.has_value(), "a date"};
        break;
      case Needs::Time:
        need = {in.time.has_value(), "a time of day"};
        break;
      case Needs::Offset:
        need = {in.offset.has_value(), "a time zone"};
        break;
      case Needs::Nothing:
        break;
    }
    if (need.has) return std::nullopt;
    return format_error(std::string(conv) + " needs " + std::string(need.what) +
                        ", which the value does not carry");
  }

  // Writes one conversion; `conv` is its text ("%Y", "%:z") for messages.
  std::optional<Error> put(std::string_view conv) {
    const Conversion* c = find_conversion(conv);
    // Two-character conversions missing from the table, such as %Q, fail here with a Format error.
    if (!c)
      return format_error("unknown conversion " + std::string(conv) + " in format " +
                          quote(format_text));
    // The need is checked before writing, so a date-only value fails at %H with a message naming
    // %H.
    if (auto e = check(c->needs, conv)) return e;
    c->put(in, out);
    return std::nullopt;
  }

  std::optional<Error> run(std::string_view fmt) {
    return walk(
        fmt, fmt, Error::Kind::Format,
        [&](std::string_view piece, size_t i) -> std::optional<Error> {
          // Literals are copied unchanged, including those that come from an expansion.
          out += piece[i];
          return std::nullopt;
        },
        [&](std::string_view conv) { return put(conv); });
  }
};

// ---- parsing ----

std::optional<Error> Matcher::take(std::string_view conv) {
  const Conversion* c = find_conversion(conv);
  // Format-only conversions count as unknown when parsing.
  if (!c || !c->take)
    return syntax_error("unknown conversion " + std::string(conv) + " in format " + quote(format));
  return c->take(*this, conv);
}

std::optional<Error> Matcher::run() {
  return walk(
      format, format, Error::Kind::Syntax,
      [&](std::string_view piece, size_t i) -> std::optional<Error> {
        // Any whitespace in the format matches any run of whitespace in the text, including none.
        // Other literals must match exactly, case included.
        if (is_space(piece[i])) {
          skip_space();
        } else if (pos < text.size() && text[pos] == piece[i]) {
          ++pos;
        } else {
          return fail_at("", quote(piece.substr(i, 1)));
        }
        return std::nullopt;
      },
      [&](std::string_view conv) { return take(conv); });
}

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
  // The civil date and time come from the zoned value, along with its offset and zone for %z, %:z
  // and %Z.
  DateTime dt = z.civil();
  return {dt.date, dt.time, z.offset(), z.zone};
}

Result<std::string, Error> format(std::string_view fmt, const FormatInput& input) {
  // Output builds up in the Formatter and is discarded on the first error.
  Formatter f{input, fmt, {}};
  if (auto e = f.run(fmt)) return fail(std::move(*e));
  return std::move(f.out);
}

Result<ParsedFields, Error> parse_fields(std::string_view text, std::string_view fmt) {
  Matcher m{text, fmt};
  if (auto e = m.run()) return fail(std::move(*e));
  // Text left over after the format is walked is an error, so trailing characters are never
  // ignored.
  if (m.pos != text.size()) return fail(m.fail_at("", "end of text"));
  return std::move(m.f);
}

Result<Date, Error> fields_to_date(const ParsedFields& f) {
  std::optional<int64_t> year = f.year;
  // Two-digit years pivot at 69: 68 gives 2068 and 69 gives 1969. A year read by %Y or %C takes
  // precedence.
  if (!year && f.year2) year = *f.year2 + (*f.year2 < 69 ? 2000 : 1900);
  if (!year) return fail(missing("a year"));
  // Starts as the missing-fields failure, so a month without a day, or a day of the year mixed
  // with a month or day, ends there.
  Result<Date, Error> date = fail(missing("a month and a day, or a day of the year"));
  if (f.month && f.day) {
    date = make_date(*year, *f.month, *f.day);
  } else if (f.day_of_year && !f.month && !f.day) {
    int length = is_leap_year(*year) ? 366 : 365;
    // Checked against the year's length, so 366 is accepted only in a leap year.
    if (*f.day_of_year < 1 || *f.day_of_year > length) {
      return fail(range_error("day of the year " + std::to_string(*f.day_of_year) +
                              " is out of range (1.." + std::to_string(length) + ")"));
    }
    auto first = make_date(*year, 1, 1);
    if (!first) return first;
    // Counts days from January 1: day 60 of 2024 is February 29.
    date = date_from_days(days_from_epoch(*first) + *f.day_of_year - 1);
  }
  // A parsed weekday must agree with the date; it never chooses the date.
  if (date && f.weekday && iso_weekday(*date) != *f.weekday) {
    return fail(syntax_error("weekday " + std::string(kWeekdays[*f.weekday - 1]) +
                             " does not match " + format_date(*date)));
  }
  return date;
}

Result<Time, Error> fields_to_time(const ParsedFields& f) {
  // Missing time fields default to zero, so a date-only format yields midnight.
  int64_t hour = f.hour.value_or(0);
  if (f.pm) {
    // With %p the hour must be present and within 1 to 12. 12 AM becomes 0, 12 PM stays 12, and 1
    // PM becomes 13.
    if (!f.hour || hour < 1 || hour > 12)
      return fail(
          range_error("hour " + std::to_string(hour) + " is out of range for AM/PM (1..12)"));
    hour = hour % 12 + (*f.pm ? 12 : 0);
  }
  return make_time(hour, f.minute.value_or(0), f.second.value_or(0), f.nanosecond.value_or(0));
}

Result<DateTime, Error> fields_to_datetime(const ParsedFields& f) {
  // Date errors are reported before time errors.
  auto date = fields_to_date(f);
  if (!date) return fail(std::move(date.error()));
  auto time = fields_to_time(f);
  if (!time) return fail(std::move(time.error()));
  return DateTime{*date, *time};
}

Result<Zoned, Error> fields_to_zoned(const ParsedFields& f) {
  auto dt = fields_to_datetime(f);
  if (!dt) return fail(std::move(dt.error()));
  // Without a zone name an offset is required, and the result sits in a fixed zone of that offset.
  if (!f.zone) {
    if (!f.offset) return fail(missing("a UTC offset or a time zone"));
    // The nanosecond is passed alongside the instant from instant_of.
    return zoned_at(instant_of(*dt, *f.offset), dt->time.nanosecond, TimeZone::fixed(*f.offset));
  }
  auto zone = parse_timezone(*f.zone);
  if (!zone) return fail(std::move(zone.error()));
  // A zone name without an offset resolves the civil time with Disambiguation::Compatible.
  if (!f.offset) return make_zoned(*dt, *zone, Disambiguation::Compatible);
  int64_t at = instant_of(*dt, *f.offset);
  // With both present, the offset must be the zone's offset at that instant. Text naming a zone
  // and a contradicting offset is refused, not adjusted.
  if (zone->offset_at(at).seconds != *f.offset) {
    return fail(syntax_error("offset " + offset_text_full(*f.offset) + " is not the offset of " +
                             *f.zone + " at " + format_datetime(*dt)));
  }
  return zoned_at(at, dt->time.nanosecond, *zone);
}

}  // namespace tabrix::datetime
