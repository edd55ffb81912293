/*
 * Implements spans of ten units that share one sign. A fixed unit table gives each unit's name,
 * friendly designator, limit and fixed length. Span::with is the one step that enforces limits,
 * the shared sign and the seconds bound. Both text parsers collect counts in a Builder, which
 * rejects repeated units and then passes every count through Span::with; the formatters read
 * counts back through get. Arithmetic lays a span on a nanosecond timeline from midnight of a date
 * with shift, moving by calendar months first and fixed lengths after, and balance or add_spans
 * turn the distance back into units.
 */
#include "datetime/span.h"

#include <string>

#include "core/ascii.h"

namespace tabrix::datetime {
namespace {

// One row per unit. kUnits is indexed by the Unit value, so its rows must stay in the enum's
// order.
struct UnitInfo {
  std::string_view name;      // plural English name
  std::string_view friendly;  // designator of the friendly form
  // The largest magnitude the unit may hold; Span::with and Builder::build reject anything above
  // it.
  int64_t limit;
  Nanos nanos;  // length of one unit; 0 for years and months, whose length varies
};

constexpr Nanos kHour = Nanos(3600) * kNanosPerSecond;

const UnitInfo kUnits[kUnitCount] = {
    {"years", "y", 19'998, 0},
    {"months", "mo", 239'976, 0},
    {"weeks", "w", 1'043'497, 7 * Nanos(kNanosPerDay)},
    {"days", "d", 7'304'484, kNanosPerDay},
    {"hours", "h", 175'307'616, kHour},
    {"minutes", "m", 10'518'456'960, 60 * Nanos(kNanosPerSecond)},
    {"seconds", "s", 631'107'417'600, kNanosPerSecond},
    {"milliseconds", "ms", 631'107'417'600'999, 1'000'000},
    {"microseconds", "\xC2\xB5s", 631'107'417'600'999'999, 1'000},
    {"nanoseconds", "ns", INT64_MAX, 1},
};

// Indexes kUnits by the enum value; unit_at is its inverse, used by loops that walk units from
// Years down to Nanoseconds.
const UnitInfo& info(Unit u) {
  return kUnits[static_cast<int>(u)];
}
Unit unit_at(int i) {
  return static_cast<Unit>(i);
}

// Decimal text of a Nanos value. The magnitude is taken in unsigned __int128 so that negating the
// most negative value stays defined. Digits are prepended least significant first, so -305 builds
// 5, 05, 305 and returns -305.
std::string to_text(Nanos v) {
  if (v == 0) return "0";
  bool neg = v < 0;
  unsigned __int128 m = neg ? -static_cast<unsigned __int128>(v) : v;
  std::string s;
  while (m) {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  }
  return neg ? "-" + s : s;
}

// The Range error used by every limit check; the count is shown signed as given, the limit as the
// unsigned magnitude.
Error limit_error(Unit u, Nanos count) {
  return range_error(std::string(info(u).name) + " count " + to_text(count) +
                     " is out of range (limit " + std::to_string(info(u).limit) + ")");
}

// The words of the friendly form and the unit each names.
struct Word {
  std::string_view text;
  Unit unit;
};
// Matched exactly and case-sensitively against the lowercase word parse_friendly reads; m is
// minutes and mo is months.
constexpr Word kWords[] = {
    {"y", Unit::Years},
    {"yr", Unit::Years},
    {"yrs", Unit::Years},
    {"year", Unit::Years},
    {"years", Unit::Years},
    {"mo", Unit::Months},
    {"mos", Unit::Months},
    {"month", Unit::Months},
    {"months", Unit::Months},
    {"w", Unit::Weeks},
    {"wk", Unit::Weeks},
    {"wks", Unit::Weeks},
    {"week", Unit::Weeks},
    {"weeks", Unit::Weeks},
    {"d", Unit::Days},
    {"day", Unit::Days},
    {"days", Unit::Days},
    {"h", Unit::Hours},
    {"hr", Unit::Hours},
    {"hrs", Unit::Hours},
    {"hour", Unit::Hours},
    {"hours", Unit::Hours},
    {"m", Unit::Minutes},
    {"min", Unit::Minutes},
    {"mins", Unit::Minutes},
    {"minute", Unit::Minutes},
    {"minutes", Unit::Minutes},
    {"s", Unit::Seconds},
    {"sec", Unit::Seconds},
    {"secs", Unit::Seconds},
    {"second", Unit::Seconds},
    {"seconds", Unit::Seconds},
    {"ms", Unit::Milliseconds},
    {"msec", Unit::Milliseconds},
    {"millisecond", Unit::Milliseconds},
    {"milliseconds", Unit::Milliseconds},
    {"us", Unit::Microseconds},
    {"\xC2\xB5s", Unit::Microseconds},
    {"usec", Unit::Microseconds},
    {"microsecond", Unit::Microseconds},
    {"microseconds", Unit::Microseconds},
    {"ns", Unit::Nanoseconds},
    {"nsec", Unit::Nanoseconds},
    {"nanosecond", Unit::Nanoseconds},
    {"nanoseconds", Unit::Nanoseconds},
};

// Collects unit counts while parsing; each unit may be given once.
struct Builder {
  // The whole input, quoted in every syntax error.
  std::string_view text;
  // Magnitudes by unit index; the sign is applied only in build.
  std::array<Nanos, kUnitCount> counts{};
  // Set by add so that a unit given twice is rejected.
  std::array<bool, kUnitCount> seen{};

  Error bad(std::string_view why) const {
    return syntax_error("invalid span " + quote(text) + ": " + std::string(why));
  }
  // Records one unit's magnitude. A second add of the same unit fails, which rejects friendly text
  // such as 1h 2h.
  std::optional<Error> add(Unit u, Nanos count) {
    int i = static_cast<int>(u);
    if (seen[i]) return bad(std::string(info(u).name) + " given twice");
    seen[i] = true;
    counts[i] = count;
    return std::nullopt;
  }
  // Sets units from Years down through Span::with, negating each count when negative. The limit is
  // tested on the unsigned count first, so the error shows it as written; with then enforces the
  // shared sign and the seconds bound. Zero counts leave the sign unchanged.
  Result<Span, Error> build(bool negative) const {
    Span s;
    for (int i = 0; i < kUnitCount; ++i) {
      if (counts[i] > info(unit_at(i)).limit) return fail(limit_error(unit_at(i), counts[i]));
      auto next = s.with(unit_at(i), static_cast<int64_t>(negative ? -counts[i] : counts[i]));
      if (!next) return next;
      s = *next;
    }
    return s;
  }
};

// Reads digits at `pos` (at most 19, so the value fits 64 bits); none when there are none.
std::optional<Nanos> read_number(std::string_view s, size_t& pos) {
  // Stops at the first non-digit or after 30 digits and leaves pos just past what it read.
  size_t start = pos;
  Nanos v = 0;
  while (pos < s.size() && is_ascii_digit(s[pos]) && pos - start < 30)
    v = v * 10 + (s[pos++] - '0');
  if (pos == start) return std::nullopt;
  return v;
}

// Seconds with a fraction of nanoseconds, the fraction split into the sub-second units.
std::optional<Error> add_seconds(Builder& b, Nanos seconds, int64_t fraction) {
  if (auto e = b.add(Unit::Seconds, seconds)) return e;
  // Splits the fraction greedily from the largest unit: 123456789 ns gives 123 ms, then 456 us,
  // then 789 ns. All three units are added even when zero.
  for (Unit u : {Unit::Milliseconds, Unit::Microseconds, Unit::Nanoseconds}) {
    if (auto e = b.add(u, fraction / info(u).nanos)) return e;
    fraction %= info(u).nanos;
  }
  return std::nullopt;
}

// The seconds and sub-second units of a span together, in nanoseconds.
Nanos second_part(const std::array<int64_t, kUnitCount>& magnitude) {
  Nanos total = 0;
  for (int i = static_cast<int>(Unit::Seconds); i < kUnitCount; ++i)
    total += Nanos(magnitude[i]) * kUnits[i].nanos;
  return total;
}

// ISO 8601: sign "P" date-units ["T" time-units].
Result<Span, Error> parse_iso(std::string_view text, size_t pos, bool negative) {
  // The Builder quotes the whole text, sign included, in its errors.
  Builder b{text};
  static constexpr std::string_view kDateDesignators = "YMWD";
  static constexpr std::string_view kTimeDesignators = "HMS";
  bool in_time = false, any = false;
  size_t next_designator = 0;  // index into the current designator list: units go in order
  while (pos < text.size()) {
    // T switches to the clock designators and restarts the order. It may appear once and must be
    // followed by more text.
    if (text[pos] == 'T' || text[pos] == 't') {
      if (in_time) return fail(b.bad("'T' given twice"));
      in_time = true;
      next_designator = 0;
      if (++pos == text.size()) return fail(b.bad("expected a clock unit after 'T'"));
      continue;
    }
    auto number = read_number(text, pos);
    if (!number) return fail(b.bad("expected a number at position " + std::to_string(pos)));
    int64_t fraction = 0;
    bool has_fraction = false;
    // Either '.' or ',' starts a fraction. Up to nine digits are read, and a tenth digit is an
    // error rather than being dropped.
    if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
      has_fraction = true;
      size_t start = ++pos;
      while (pos < text.size() && is_ascii_digit(text[pos]) && pos - start < 9)
        fraction = fraction * 10 + (text[pos++] - '0');
      if (pos == start) return fail(b.bad("expected digits after the decimal point"));
      if (pos < text.size() && is_ascii_digit(text[pos]))
        return fail(b.bad("at most nine fraction digits"));
      // Scales by the digits missing from nine: .5 becomes 500000000.
      for (size_t n = pos - start; n < 9; ++n) fraction *= 10;
    }
    if (pos == text.size()) return fail(b.bad("expected a designator after the number"));
    char d = ascii_upper(text[pos]);
    ++pos;
    std::string_view list = in_time ? kTimeDesignators : kDateDesignators;
    // Searching from next_designator enforces order. In P1D2Y, D sets next_designator to 4, so Y
    // is not found from there, and it is reported out of order because it is in the list. A
    // repeated designator fails the same way.
    size_t at = list.find(d, next_designator);
    if (at == std::string_view::npos) {
      std::string shown(1, text[pos - 1]);
      return fail(list.find(d) != std::string_view::npos
                      ? b.bad("designator '" + shown + "' out of order")
                      : b.bad("unknown designator '" + shown + "'"));
    }
    next_designator = at + 1;
    // Checked only once the designator is known, so P1.5D reads its number and then fails here.
    if (has_fraction && !(in_time && d == 'S'))
      return fail(b.bad("a fraction is accepted on seconds only"));
    // The date designators YMWD sit at the enum positions of Years to Days, and HMS follow Hours,
    // so the list index maps straight to a unit.
    Unit u = in_time ? unit_at(static_cast<int>(Unit::Hours) + static_cast<int>(at))
                     : unit_at(static_cast<int>(at));
    // Seconds carry the fraction into the sub-second units.
    if (u == Unit::Seconds) {
      if (auto e = add_seconds(b, *number, fraction)) return fail(std::move(*e));
    } else if (auto e = b.add(u, *number)) {
      return fail(std::move(*e));
    }
    any = true;
  }
  // P alone, or a sign and P, names no unit.
  if (!any) return fail(b.bad("expected at least one unit after 'P'"));
  return b.build(negative);
}

// The friendly form: items of a number and a unit word, then an optional " ago".
Result<Span, Error> parse_friendly(std::string_view text, size_t pos, bool negative) {
  Builder b{text};
  bool any = false, ago = false;
  // Returns whether any space was skipped; that decides whether a comma or ago is well placed.
  auto skip_spaces = [&] {
    size_t start = pos;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    return pos > start;
  };
  while (pos < text.size()) {
    // Separators are read only between items: an optional comma, which must be followed by a
    // space, then any run of spaces. Items may also touch, so 2h30m reads as two items.
    if (any) {
      bool comma = pos < text.size() && text[pos] == ',';
      if (comma) ++pos;
      bool spaced = skip_spaces();
      if (comma && !spaced) return fail(b.bad("expected a space after ','"));
      // ago is accepted only after a space, never after a comma, and only as the whole rest of the
      // text. A leading minus together with ago is refused, not cancelled out.
      if (spaced && !comma && text.substr(pos) == "ago") {
        if (negative) return fail(b.bad("'ago' after a sign"));
        ago = true;
        pos = text.size();
        break;
      }
    }
    auto number = read_number(text, pos);
    if (!number) return fail(b.bad("expected a number at position " + std::to_string(pos)));
    skip_spaces();
    size_t start = pos;
    // A unit word is lowercase ASCII plus the bytes 0xC2 and 0xB5, so the multi-byte microseconds
    // word in kWords can be read. An uppercase letter ends the word, so 1H has an empty word and
    // fails.
    while (pos < text.size() &&
           (is_ascii_lower(text[pos]) || static_cast<unsigned char>(text[pos]) == 0xC2 ||
            static_cast<unsigned char>(text[pos]) == 0xB5))
      ++pos;
    std::string_view word = text.substr(start, pos - start);
    if (word.empty()) return fail(b.bad("expected a unit at position " + std::to_string(start)));
    const Word* found = nullptr;
    for (const Word& w : kWords) {
      if (w.text == word) found = &w;
    }
    if (!found) return fail(b.bad("unknown unit '" + std::string(word) + "'"));
    if (auto e = b.add(found->unit, *number)) return fail(std::move(*e));
    any = true;
  }
  if (!any) return fail(b.bad("expected a number and a unit"));
  // ago negates the result exactly as a leading minus does.
  return b.build(negative || ago);
}

// Lengths of calendar arithmetic on nanoseconds since 1970-01-01T00:00:00 (civil, every day
// 24 hours), unchecked: intermediate points may pass the supported dates.
Nanos shift_months(Nanos point, int64_t months) {
  // Splits the point into a day and a time of day with floor semantics: -1 ns is day -1 at one
  // nanosecond before midnight. The time of day is then carried over unchanged as the date moves
  // by months.
  Nanos day = point / kNanosPerDay;
  Nanos rest = point % kNanosPerDay;
  if (rest < 0) {
    rest += kNanosPerDay;
    --day;
  }
  return Nanos(add_months_to_day(static_cast<int64_t>(day), months)) * kNanosPerDay + rest;
}

Nanos shift(Nanos point, const Span& s) {
  // Years fold into months so both move the date in one step, before weeks and smaller units add
  // fixed lengths; P1M1D moves the date by a month and then adds 24 hours.
  int64_t months = s.get(Unit::Years) * 12 + s.get(Unit::Months);
  if (months != 0) point = shift_months(point, months);
  for (int i = static_cast<int>(Unit::Weeks); i < kUnitCount; ++i)
    point += Nanos(s.get(unit_at(i))) * info(unit_at(i)).nanos;
  return point;
}

}  // namespace

std::string_view unit_name(Unit unit) {
  return info(unit).name;
}
int64_t unit_limit(Unit unit) {
  return info(unit).limit;
}

int64_t Span::get(Unit unit) const {
  // Counts are stored as magnitudes and the single sign_ is applied on read, so every unit reports
  // the span's sign.
  return sign_ * magnitude_[static_cast<int>(unit)];
}

bool Span::has_calendar_units() const {
  // Indices 0 to 3 are years, months, weeks and days, in the enum's order.
  return magnitude_[0] || magnitude_[1] || magnitude_[2] || magnitude_[3];
}

Unit Span::largest_unit() const {
  // Scans from Years, the largest unit, so the first non-zero unit is the answer.
  for (int i = 0; i < kUnitCount; ++i) {
    if (magnitude_[i]) return unit_at(i);
  }
  return Unit::Nanoseconds;
}

Result<Span, Error> Span::with(Unit unit, int64_t count) const {
  int i = static_cast<int>(unit);
  Span out = *this;
  // Negating through uint64_t keeps INT64_MIN defined. Its magnitude 2^63 is above every limit,
  // including the nanoseconds limit INT64_MAX, so it fails here.
  uint64_t magnitude = count < 0 ? 0 - static_cast<uint64_t>(count) : count;
  if (magnitude > static_cast<uint64_t>(info(unit).limit)) return fail(limit_error(unit, count));
  out.magnitude_[i] = static_cast<int64_t>(magnitude);
  bool others = false;
  // others ignores the unit being replaced, so replacing the only non-zero unit may change the
  // sign.
  for (int k = 0; k < kUnitCount; ++k) others |= k != i && magnitude_[k] != 0;
  int s = count < 0 ? -1 : count > 0 ? 1 : 0;
  // A zero count never conflicts; a non-zero count must match sign_ whenever any other unit is
  // non-zero.
  if (s != 0 && others && s != sign_) {
    return fail(Error{Error::Kind::Invalid, "cannot set " + std::string(info(unit).name) + " to " +
                                                std::to_string(count) + " in a " +
                                                (sign_ < 0 ? "negative" : "positive") +
                                                " span: all units share one sign"});
  }
  // The ISO form writes seconds and sub-second units as one number of seconds; keeping
  // that number within the seconds limit lets every written text read back.
  if (unit >= Unit::Seconds &&
      second_part(out.magnitude_) >= Nanos(info(Unit::Seconds).limit + 1) * kNanosPerSecond) {
    return fail(range_error(std::string(info(unit).name) + " count " + std::to_string(count) +
                            " brings seconds and smaller units to " +
                            std::to_string(info(Unit::Seconds).limit + 1) + " s or more"));
  }
  // A zero count keeps the sign if other units remain, and makes the span zero otherwise.
  out.sign_ = s != 0 ? s : others ? sign_ : 0;
  return out;
}

Span Span::negated() const {
  // Only the sign flips; the zero span stays zero because -0 is 0.
  Span out = *this;
  out.sign_ = -sign_;
  return out;
}

Result<Span, Error> span_of(Unit unit, int64_t count) {
  return Span().with(unit, count);
}

std::string format_iso(const Span& span) {
  if (span.is_zero()) return "PT0S";
  std::string out = span.sign() < 0 ? "-P" : "P";
  auto put = [&](Unit u, char designator) {
    if (int64_t v = span.get(u)) {
      out += std::to_string(v < 0 ? -v : v);
      out += designator;
    }
  };
  put(Unit::Years, 'Y');
  put(Unit::Months, 'M');
  put(Unit::Weeks, 'W');
  put(Unit::Days, 'D');
  // Seconds and sub-second units are merged into one nanosecond total and written as whole seconds
  // followed by the remainder through append_fraction. For example, 1 s and 500 ms give 1500000000
  // ns, which is written as 1 followed by the fraction of 500000000.
  Nanos sub = 0;
  for (Unit u : {Unit::Seconds, Unit::Milliseconds, Unit::Microseconds, Unit::Nanoseconds})
    sub += Nanos(span.get(u)) * info(u).nanos;
  if (sub < 0) sub = -sub;
  // T is written only when some clock unit is non-zero, so a span of three days is written -P3D or
  // P3D with no T.
  if (span.get(Unit::Hours) || span.get(Unit::Minutes) || sub) {
    out += 'T';
    put(Unit::Hours, 'H');
    put(Unit::Minutes, 'M');
    if (sub) {
      out += to_text(sub / kNanosPerSecond);
      append_fraction(out, static_cast<uint32_t>(sub % kNanosPerSecond));
      out += 'S';
    }
  }
  return out;
}

std::string format_friendly(const Span& span) {
  if (span.is_zero()) return "0s";
  std::string out;
  // Writes units from the largest down, as magnitude and designator separated by single spaces. A
  // negative span of 1 day and 2 hours gives 1d 2h ago, which parse_friendly reads back.
  for (int i = 0; i < kUnitCount; ++i) {
    int64_t v = span.get(unit_at(i));
    if (v == 0) continue;
    if (!out.empty()) out += ' ';
    out += std::to_string(v < 0 ? -v : v);
    out += kUnits[i].friendly;
  }
  if (span.sign() < 0) out += " ago";
  return out;
}

Result<Span, Error> parse_span(std::string_view text) {
  size_t pos = 0;
  bool negative = false;
  // A leading sign is shared by both forms and is passed on as negative.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    pos = 1;
  }
  // P or p picks the ISO form. Any other text, including empty text, goes to the friendly parser,
  // which finds no item in empty text and fails.
  if (pos < text.size() && (text[pos] == 'P' || text[pos] == 'p'))
    return parse_iso(text, pos + 1, negative);
  return parse_friendly(text, pos, negative);
}

Nanos span_length(const Span& span, Date relative) {
  // Midnight of relative on the nanosecond timeline; the length is how far shift moves it.
  Nanos start = Nanos(days_from_epoch(relative)) * kNanosPerDay;
  return shift(start, span) - start;
}

int compare_spans(const Span& a, const Span& b) {
  // Both are measured from Date{}, so calendar units get one fixed length for the comparison.
  Nanos la = span_length(a, Date{}), lb = span_length(b, Date{});
  return la < lb ? -1 : la > lb ? 1 : 0;
}

Result<Span, Error> balance(Nanos nanos, Unit largest) {
  // Years and months have no fixed length, so balancing starts at weeks at most.
  if (largest < Unit::Weeks) largest = Unit::Weeks;
  bool negative = nanos < 0;
  Nanos rest = negative ? -nanos : nanos;
  Span out;
  // Peels units from the largest down by division and remainder. 5400 s in nanoseconds with
  // largest Hours gives 1 hour, then 30 minutes, then zeros.
  for (int i = static_cast<int>(largest); i < kUnitCount; ++i) {
    Unit u = unit_at(i);
    Nanos count = rest / info(u).nanos;
    rest %= info(u).nanos;
    if (count > info(u).limit) return fail(limit_error(u, negative ? -count : count));
    auto next = out.with(u, static_cast<int64_t>(negative ? -count : count));
    if (!next) return next;
    out = *next;
  }
  return out;
}

Result<Span, Error> add_spans(const Span& a, const Span& b, Date relative) {
  // min over the enum values picks the larger unit, since Years is 0.
  Unit largest = std::min(a.largest_unit(), b.largest_unit());
  Nanos start = Nanos(days_from_epoch(relative)) * kNanosPerDay;
  Nanos end = shift(shift(start, a), b);
  // When neither operand has years or months, the sum is a plain duration.
  if (largest > Unit::Months) return balance(end - start, largest);
  // Whole calendar months from the start, then the rest as days and clock units.
  int sign = end > start ? 1 : end < start ? -1 : 0;
  if (sign == 0) return Span();
  auto ymd_of = [](Nanos p) {
    Nanos day = p / kNanosPerDay;
    if (p % kNanosPerDay < 0) --day;
    return civil_from_days(static_cast<int64_t>(day));
  };
  YearMonthDay s = ymd_of(start), e = ymd_of(end);
  // Whole months are first estimated from the year and month numbers alone, then reduced by one if
  // the shifted point overshoots. From 2024-01-15 to 2024-03-10 the estimate of 2 lands on 03-15,
  // past the end. So 1 month is used, and 24 days remain.
  int64_t months = (e.year - s.year) * 12 + (e.month - s.month);
  Nanos mid = shift_months(start, months);
  if (sign > 0 && mid > end) mid = shift_months(start, --months);
  if (sign < 0 && mid < end) mid = shift_months(start, ++months);
  // The remainder is balanced starting at days, so weeks never appear here.
  auto out = balance(end - mid, Unit::Days);
  if (!out) return out;
  // Years are split off only when an operand has years: 14 months become 1 year 2 months then, and
  // stay 14 months otherwise. The months keep the sign of the sum, so with accepts them next to
  // the balanced units.
  int64_t years = largest == Unit::Years ? months / 12 : 0;
  months -= years * 12;
  for (auto [u, v] : {std::pair{Unit::Years, years}, std::pair{Unit::Months, months}}) {
    if (v == 0) continue;
    auto next = out->with(u, v);
    if (!next) return next;
    *out = *next;
  }
  return out;
}

Result<Span, Error> multiply_span(const Span& span, int64_t factor) {
  // A factor of INT64_MIN fails outright, even for the zero span.
  if (factor == INT64_MIN) {
    return fail(range_error("span factor " + std::to_string(factor) + " is out of range"));
  }
  Span out;
  for (int i = 0; i < kUnitCount; ++i) {
    // Products are taken in Nanos and tested against the limit on both sides before narrowing:
    // 10,000 years times 2 is 20,000, past 19,998, and fails. A zero factor gives the zero span.
    Nanos product = Nanos(span.get(unit_at(i))) * factor;
    if (product > info(unit_at(i)).limit || -product > info(unit_at(i)).limit)
      return fail(limit_error(unit_at(i), product));
    auto next = out.with(unit_at(i), static_cast<int64_t>(product));
    if (!next) return next;
    out = *next;
  }
  return out;
}

}  // namespace tabrix::datetime
