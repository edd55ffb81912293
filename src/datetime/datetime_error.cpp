#include "datetime/datetime_error.h"

namespace tabrix::datetime {

std::string quote(std::string_view text) {
  constexpr size_t kLimit = 64;
  if (text.size() <= kLimit) return "'" + std::string(text) + "'";
  size_t cut = kLimit;
  // Back up over UTF-8 continuation bytes so the message stays valid UTF-8.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return "'" + std::string(text.substr(0, cut)) + "...'";
}

FormulaError map_datetime_err(const Error& error) {
  if (error.is_range()) return FormulaError::value("out of range: " + error.message);
  return FormulaError::value(error.message);
}

}  // namespace tabrix::datetime
