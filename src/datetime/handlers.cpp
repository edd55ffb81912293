/*
 * Implements the six date/time type handlers over shared helpers in the anonymous namespace. A
 * typed-in text first passes a byte-shape test and then the full parser, and `claim` either packs
 * the parsed value or declines with nullopt. Display, edit text and number reads take the stored
 * data (or a plain cell's display text) and parse it again, falling back to the raw text where
 * that makes sense. Operators and comparisons answer only for operand pairs whose tags they
 * recognise and return nullopt for all others. The handlers hold no state.
 */
#include "datetime/handlers.h"

#include <cmath>

#include "core/ascii.h"
#include "core/operators.h"
#include "datetime/arithmetic.h"
#include "datetime/encoding.h"
#include "datetime/strftime.h"

namespace tabrix::datetime {
namespace {

// Byte-shape tests: cheap checks that a typed-in text may be a value of the type, run before
// any parsing so that ordinary texts and numbers cost nothing.
bool looks_zoned(std::string_view t) {
  // Needs date dashes at 4 and 7, a T at 10, at least 20 bytes and a bracketed zone at the end, so
  // "2024-03-10T12:00:00-04:00[America/New_York]" passes, while the same text without "[...]" does
  // not.
  return t.size() >= 20 && t[4] == '-' && t[7] == '-' && t[10] == 'T' &&
         t.find('[') != std::string_view::npos && t.back() == ']';
}

bool looks_datetime(std::string_view t) {
  if (t.size() < 16 || t[4] != '-' || t[7] != '-' || t[10] != 'T') return false;
  // Any bracket rejects the datetime shape, so a zoned-looking text that the zoned parser declined
  // does not fall through to the datetime parser.
  if (t.find('[') != std::string_view::npos) return false;
  // Only the year, month and day digits are checked here; the time part is left to parse_datetime.
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!is_ascii_digit(t[i])) return false;
  }
  return true;
}

bool looks_date(std::string_view t) {
  // Exactly YYYY-MM-DD, so "2024-3-10" (9 bytes) is declined before parsing.
  if (t.size() != 10) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    if (i == 4 || i == 7 ? t[i] != '-' : !is_ascii_digit(t[i])) return false;
  }
  return true;
}

bool looks_time(std::string_view t) {
  // From "09:30" (5 bytes) up to "09:30:00.123456789" (18 bytes), with a colon at index 2 and only
  // digits, colons and dots.
  if (t.size() < 5 || t.size() > 18 || t[2] != ':') return false;
  for (char c : t) {
    if (!is_ascii_digit(c) && c != ':' && c != '.') return false;
  }
  return true;
}

bool looks_span(std::string_view t) {
  if (t.empty()) return false;
  char c = t[0];
  // A leading sign, P or p is enough, so a text such as "-5" reaches parse_span, and a failed
  // parse there declines it.
  if (c == '+' || c == '-' || c == 'P' || c == 'p') return true;
  // Otherwise a leading digit needs a unit letter later on: "90m" passes, while "2024" has no such
  // letter and is declined.
  return is_ascii_digit(c) && t.find_first_of("dhmswy", 1) != std::string_view::npos;
}

// The canonical value of a parse, or a decline.
template <class T, class Pack>
std::optional<CustomValue> claim(const Result<T, Error>& parsed, Pack pack) {
  // A failed parse is a decline, not an error. On success the stored data comes from packing the
  // parsed value, not from the text as typed.
  if (!parsed) return std::nullopt;
  return pack(*parsed).as_custom();
}

// parse_with of the four temporal types: the literal rules without options, else the text
// against a strptime format, turned into the type by `convert`.
template <class Convert, class Pack>
std::optional<CustomValue> parse_with_format(const CustomTypeHandler& self, std::string_view text,
                                             std::string_view options, Convert convert, Pack pack) {
  // Without options the shape test runs as well; with a format it is skipped and only the format
  // decides.
  if (options.empty()) return self.parse_literal(text);
  auto fields = parse_fields(text, options);
  // A text that does not fit the format declines rather than reporting the parse error.
  if (!fields) return std::nullopt;
  return claim(convert(*fields), pack);
}

bool own_pair(const CellValue& l, const CellValue& r, std::string_view tag) {
  return has_tag(l, tag) && has_tag(r, tag);
}

// Compares two values of the handler's own tag after decoding both (left first); a decoding
// failure is the parser's text.
template <class T, class Decode, class Order>
CompareAnswer compare_decoded(ComparisonOperator op, const CellValue& l, const CellValue& r,
                              std::string_view tag, Decode decode, Order order) {
  // Declines unless both operands carry this tag, so a mixed pair such as jdate against jtime gets
  // no answer here.
  if (!own_pair(l, r, tag)) return std::nullopt;
  auto a = decode(l);
  // Both tags were checked already, so only the inner decoding result is tested; the left
  // operand's failure is reported first.
  if (!*a) return fail(a->error().message);
  auto b = decode(r);
  if (!*b) return fail(b->error().message);
  return order_satisfies(op, order(a->value(), b->value()));
}

template <class T>
int three_way(const T& a, const T& b) {
  // Reduces any ordering to -1, 0 or 1 for order_satisfies; for a pair the first member decides
  // and the second only breaks a tie.
  auto c = a <=> b;
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The "+" and "-" claims of a temporal type with spans: value + span, span + value,
// value - span.
using SpanOp = OpResult (*)(const CellValue&, const CellValue&);
BinaryOpAnswer temporal_with_span(BinaryOperator op, const CellValue& l, const CellValue& r,
                                  std::string_view tag, SpanOp plus, SpanOp minus) {
  // span + value is swapped so that `plus` always gets the temporal value first; span - value
  // matches no case and is declined.
  if (op == BinaryOperator::Add && has_tag(l, tag) && has_tag(r, kSpanTag)) return plus(l, r);
  if (op == BinaryOperator::Add && has_tag(l, kSpanTag) && has_tag(r, tag)) return plus(r, l);
  if (op == BinaryOperator::Sub && has_tag(l, tag) && has_tag(r, kSpanTag)) return minus(l, r);
  return std::nullopt;
}

constexpr std::string_view kTemporalTags[] = {kDateTag, kTimeTag, kDateTimeTag, kZonedTag};

// Whole days and the fraction of a day in `nanos`, without losing the day count's precision.
double days_of(Nanos nanos) {
  // Converting a large nanosecond count to double at once would lose its low digits; splitting
  // keeps the day count exact. 2.5 days gives days 2 and rest 43,200e9, so 2.5. Division truncates
  // toward zero, so -1.5 days gives -1 and -0.5, still -1.5.
  Nanos days = nanos / kNanosPerDay, rest = nanos % kNanosPerDay;
  return static_cast<double>(days) + static_cast<double>(rest) / static_cast<double>(kNanosPerDay);
}

std::string data_of(const CellValue& v) {
  // A non-custom cell gives its display text, so a plain text cell can be read by the same
  // parsers.
  return v.is_custom() ? v.as_custom().data : v.display();
}

}  // namespace

// --- jzoned ---

std::string ZonedHandler::type_tag() const {
  return std::string(kZonedTag);
}

std::optional<CustomValue> ZonedHandler::parse_literal(std::string_view text) const {
  if (!looks_zoned(text)) return std::nullopt;
  return claim(parse_zoned(text), pack_zoned);
}

std::optional<CustomValue> ZonedHandler::parse_with(std::string_view text,
                                                    std::string_view options) const {
  return parse_with_format(*this, text, options, fields_to_zoned, pack_zoned);
}

std::string ZonedHandler::display(const CellValue& value) const {
  std::string data = data_of(value);
  // Stored data that no longer parses is shown as it is, and so is a value whose formatting fails.
  auto z = parse_zoned(data);
  if (!z) return data;
  auto shown = format("%Y-%m-%d %H:%M:%S %Z", format_input(*z));
  return shown ? *shown : data;
}

std::string ZonedHandler::edit_repr(const CellValue& value) const {
  return data_of(value);
}

BinaryOpAnswer ZonedHandler::binary_op(BinaryOperator op, const CellValue& l,
                                       const CellValue& r) const {
  return temporal_with_span(op, l, r, kZonedTag, zoned_plus_span, zoned_minus_span);
}

CompareAnswer ZonedHandler::compare(ComparisonOperator op, const CellValue& l,
                                    const CellValue& r) const {
  return compare_decoded<Zoned>(
      op, l, r, kZonedTag, unpack_zoned, [](const Zoned& a, const Zoned& b) {
        // Ordered by instant alone, seconds first and then nanosecond; the zone plays no part, so
        // one moment seen in two zones compares equal.
        return three_way(std::pair{a.seconds, a.nanosecond}, std::pair{b.seconds, b.nanosecond});
      });
}

std::optional<double> ZonedHandler::as_number(const CellValue& value) const {
  auto z = parse_zoned(data_of(value));
  if (!z) return std::nullopt;
  // Whole seconds only; the nanosecond part is dropped.
  return static_cast<double>(z->seconds);
}

// --- jdatetime ---

std::string DateTimeHandler::type_tag() const {
  return std::string(kDateTimeTag);
}

std::optional<CustomValue> DateTimeHandler::parse_literal(std::string_view text) const {
  if (!looks_datetime(text)) return std::nullopt;
  return claim(parse_datetime(text), pack_datetime);
}

std::optional<CustomValue> DateTimeHandler::parse_with(std::string_view text,
                                                       std::string_view options) const {
  return parse_with_format(*this, text, options, fields_to_datetime, pack_datetime);
}

std::string DateTimeHandler::display(const CellValue& value) const {
  std::string data = data_of(value);
  // Only the first T is replaced: "2024-03-10T12:00:00" is shown as "2024-03-10 12:00:00".
  if (size_t t = data.find('T'); t != std::string::npos) data[t] = ' ';
  return data;
}

std::string DateTimeHandler::edit_repr(const CellValue& value) const {
  return data_of(value);
}

BinaryOpAnswer DateTimeHandler::binary_op(BinaryOperator op, const CellValue& l,
                                          const CellValue& r) const {
  return temporal_with_span(op, l, r, kDateTimeTag, dt_plus_span, dt_minus_span);
}

CompareAnswer DateTimeHandler::compare(ComparisonOperator op, const CellValue& l,
                                       const CellValue& r) const {
  return compare_decoded<DateTime>(op, l, r, kDateTimeTag, unpack_datetime, three_way<DateTime>);
}

std::optional<double> DateTimeHandler::as_number(const CellValue& value) const {
  auto dt = parse_datetime(data_of(value));
  if (!dt) return std::nullopt;
  // Includes the fraction of the day, so 1970-01-02T12:00:00 reads as 1.5.
  return days_of(nanos_since_epoch(*dt));
}

// --- jdate ---

std::string DateHandler::type_tag() const {
  return std::string(kDateTag);
}

std::optional<CustomValue> DateHandler::parse_literal(std::string_view text) const {
  if (!looks_date(text)) return std::nullopt;
  return claim(parse_date(text), pack_date);
}

std::optional<CustomValue> DateHandler::parse_with(std::string_view text,
                                                   std::string_view options) const {
  return parse_with_format(*this, text, options, fields_to_date, pack_date);
}

std::string DateHandler::display(const CellValue& value) const {
  return data_of(value);
}
std::string DateHandler::edit_repr(const CellValue& value) const {
  return data_of(value);
}

BinaryOpAnswer DateHandler::binary_op(BinaryOperator op, const CellValue& l,
                                      const CellValue& r) const {
  return temporal_with_span(op, l, r, kDateTag, date_plus_span, date_minus_span);
}

CompareAnswer DateHandler::compare(ComparisonOperator op, const CellValue& l,
                                   const CellValue& r) const {
  return compare_decoded<Date>(op, l, r, kDateTag, unpack_date, three_way<Date>);
}

std::optional<double> DateHandler::as_number(const CellValue& value) const {
  auto d = parse_date(data_of(value));
  if (!d) return std::nullopt;
  // A whole count, e.g. 1970-01-11 reads as 10.
  return static_cast<double>(days_from_epoch(*d));
}

// --- jtime ---

std::string TimeHandler::type_tag() const {
  return std::string(kTimeTag);
}

std::optional<CustomValue> TimeHandler::parse_literal(std::string_view text) const {
  if (!looks_time(text)) return std::nullopt;
  return claim(parse_time(text), pack_time);
}

std::optional<CustomValue> TimeHandler::parse_with(std::string_view text,
                                                   std::string_view options) const {
  return parse_with_format(*this, text, options, fields_to_time, pack_time);
}

std::string TimeHandler::display(const CellValue& value) const {
  return data_of(value);
}
std::string TimeHandler::edit_repr(const CellValue& value) const {
  return data_of(value);
}

BinaryOpAnswer TimeHandler::binary_op(BinaryOperator op, const CellValue& l,
                                      const CellValue& r) const {
  return temporal_with_span(op, l, r, kTimeTag, time_plus_span, time_minus_span);
}

CompareAnswer TimeHandler::compare(ComparisonOperator op, const CellValue& l,
                                   const CellValue& r) const {
  return compare_decoded<Time>(op, l, r, kTimeTag, unpack_time, three_way<Time>);
}

std::optional<double> TimeHandler::as_number(const CellValue& value) const {
  auto t = parse_time(data_of(value));
  if (!t) return std::nullopt;
  // 06:00 reads as 0.25 and 18:00 as 0.75.
  return static_cast<double>(nanos_of_day(*t)) / static_cast<double>(kNanosPerDay);
}

// --- jspan ---

std::string SpanHandler::type_tag() const {
  return std::string(kSpanTag);
}

std::optional<CustomValue> SpanHandler::parse_literal(std::string_view text) const {
  if (!looks_span(text)) return std::nullopt;
  return claim(parse_span(text), pack_span);
}

std::string SpanHandler::display(const CellValue& value) const {
  std::string data = data_of(value);
  auto s = parse_span(data);
  // The friendly form when the data parses, otherwise the raw data.
  return s ? format_friendly(*s) : data;
}

std::string SpanHandler::edit_repr(const CellValue& value) const {
  return data_of(value);
}

BinaryOpAnswer SpanHandler::binary_op(BinaryOperator op, const CellValue& l,
                                      const CellValue& r) const {
  bool l_span = has_tag(l, kSpanTag), r_span = has_tag(r, kSpanTag);
  switch (op) {
    case BinaryOperator::Sub:
      // Two values of the same temporal tag give a span; a mixed pair such as jdate - jtime is not
      // claimed.
      for (std::string_view tag : kTemporalTags) {
        if (own_pair(l, r, tag)) return temporal_minus_temporal(l, r);
      }
      // The bool tells span_combine to subtract; the Add case passes false.
      if (l_span && r_span) return span_combine(l, r, true);
      return std::nullopt;
    case BinaryOperator::Add:
      if (l_span && r_span) return span_combine(l, r, false);
      return std::nullopt;
    case BinaryOperator::Mul:
      // Exactly one operand must be a span, and it is always passed first, so 3 * span becomes
      // span_times_number(span, 3); span * span is declined.
      if (l_span && !r_span) return span_times_number(l, r);
      if (r_span && !l_span) return span_times_number(r, l);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

CompareAnswer SpanHandler::compare(ComparisonOperator op, const CellValue& l,
                                   const CellValue& r) const {
  return compare_decoded<Span>(op, l, r, kSpanTag, unpack_span, compare_spans);
}

// --- jtimezone ---

std::string TimeZoneHandler::type_tag() const {
  return std::string(kTimeZoneTag);
}
std::string TimeZoneHandler::display(const CellValue& value) const {
  return data_of(value);
}
std::string TimeZoneHandler::edit_repr(const CellValue& value) const {
  return data_of(value);
}

CompareAnswer TimeZoneHandler::compare(ComparisonOperator op, const CellValue& l,
                                       const CellValue& r) const {
  if (!own_pair(l, r, kTimeZoneTag)) return std::nullopt;
  // Zones have no order here, so <, >, <= and >= are declined.
  if (op != ComparisonOperator::Eq && op != ComparisonOperator::Ne) return std::nullopt;
  // 0 for identical stored texts and 1 otherwise, which order_satisfies turns into equal or
  // unequal; texts that differ compare unequal whatever zones they name.
  return order_satisfies(op, l.as_custom().data == r.as_custom().data ? 0 : 1);
}

std::vector<std::shared_ptr<const CustomTypeHandler>> make_handlers() {
  // One shared instance per handler, in the order the header gives for offering literals.
  return {std::make_shared<ZonedHandler>(), std::make_shared<DateTimeHandler>(),
          std::make_shared<DateHandler>(),  std::make_shared<TimeHandler>(),
          std::make_shared<SpanHandler>(),  std::make_shared<TimeZoneHandler>()};
}

}  // namespace tabrix::datetime
