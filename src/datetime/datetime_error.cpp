#include "datetime/datetime_error.h"

namespace tabrix::datetime {

FormulaError map_datetime_err(const Error& error) {
  if (error.is_range()) return FormulaError::value("out of range: " + error.message);
  return FormulaError::value(error.message);
}

}  // namespace tabrix::datetime
