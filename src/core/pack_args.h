// Reading the arguments of a pack's formula function. A custom function receives its
// arguments as one flat list and reports a failure as the display text of a Value error that
// begins with its own name, "#VALUE! URL_HOST: arg #1 must be text", which the evaluator reads back
// into that error. These helpers count argument positions from 1, as the messages do, and
// word the failures every pack shares alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.h"
#include "core/value.h"

namespace tabrix {

// What `CustomFunction::call` receives and returns.
using FunctionArgs = std::vector<CellValue>;
using FunctionResult = Result<CellValue, std::string>;

// The failure "#VALUE! {name}: {message}". Cannot fail.
Failure<std::string> function_error(std::string_view name, std::string_view message);

// Argument `index` (1-based); null when there are fewer arguments or `index` is 0. Cannot
// fail.
const CellValue* arg_at(const FunctionArgs& args, size_t index);

// The text of argument `index` (1-based), which must be a String; anything else, a missing
// argument included, fails with "{name}: arg #{index} must be text".
Result<std::string_view, std::string> arg_text(const FunctionArgs& args, size_t index,
                                               std::string_view name);
// The numeric reading (`CellValue::as_number`) of argument `index` (1-based). Fails with
// "{name}: missing arg #{index}" when there is no such argument, and with
// "{name}: arg #{index} must be a number" when the value has no numeric reading.
Result<double, std::string> arg_number(const FunctionArgs& args, size_t index,
                                       std::string_view name);

}  // namespace tabrix
