// Reading the arguments of a pack's formula function. A Flat function (core/function_decl.h)
// receives its arguments as one flat list and fails with a Value error whose detail begins
// with its own name, "URL_HOST: arg #1 must be text" (displayed "#VALUE! URL_HOST: arg #1 must
// be text"). These helpers count argument positions from 1, as the messages do, and word the
// failures every pack shares alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.h"
#include "core/value.h"

namespace tabrix {

// What a Flat implementation receives and returns.
using FunctionArgs = std::vector<CellValue>;
using FunctionResult = Result<CellValue, FormulaError>;

// The Value error with detail "{name}: {message}". Cannot fail.
Failure<FormulaError> function_error(std::string_view name, std::string_view message);

// Argument `index` (1-based); null when there are fewer arguments or `index` is 0. Cannot
// fail.
const CellValue* arg_at(const FunctionArgs& args, size_t index);

// The text of argument `index` (1-based), which must be a String; anything else, a missing
// argument included, fails with "{name}: arg #{index} must be text".
Result<std::string_view, FormulaError> arg_text(const FunctionArgs& args, size_t index,
                                                std::string_view name);
// The numeric reading (`CellValue::as_number`) of argument `index` (1-based). Fails with
// "{name}: missing arg #{index}" when there is no such argument, and with
// "{name}: arg #{index} must be a number" when the value has no numeric reading.
Result<double, FormulaError> arg_number(const FunctionArgs& args, size_t index,
                                        std::string_view name);

}  // namespace tabrix
