// The failures of the date/time layer. Every parser, constructor and arithmetic operation of
// src/datetime reports an `Error` instead of throwing: a kind, which says whether the input
// was well-formed but outside a supported range, and a text that names the input and what
// was wrong with it. The texts reach users unchanged and are kept stable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/value.h"

namespace tabrix::datetime {

struct Error {
  enum class Kind : uint8_t {
    Range,      // a well-formed value outside its range: month 13, 2023-02-30, year 10000,
                // a span unit past its limit, a result past the supported dates
    Syntax,     // text that does not follow the expected form
    Zone,       // a time zone name the database does not know
    Ambiguous,  // a civil time that falls in a gap or fold and was asked to be unique
    Format,     // a strftime conversion the value cannot supply, or a malformed one
    Invalid,    // a combination a value cannot hold: span units of both signs
  };
  Kind kind;
  std::string message;

  bool is_range() const { return kind == Kind::Range; }
  bool operator==(const Error&) const = default;
};

// Shorthands for building errors. Cannot fail.
inline Error range_error(std::string m) {
  return {Error::Kind::Range, std::move(m)};
}
inline Error syntax_error(std::string m) {
  return {Error::Kind::Syntax, std::move(m)};
}

// `text` in single quotes for messages, cut after 64 bytes (at a character boundary) with
// "..." so that a huge input makes a short message. Cannot fail.
std::string quote(std::string_view text);

// The pack functions' reading of a library failure: `Value` with detail "out of range: " +
// message for range failures, the message alone otherwise. Cannot fail.
FormulaError map_datetime_err(const Error& error);

}  // namespace tabrix::datetime
