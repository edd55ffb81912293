/*
 * Helpers that read a Flat function's 1-based arguments and turn a bad one into a Value failure
 * worded from the function name and the position. arg_text and arg_number both look the argument
 * up through arg_at, so a missing argument is detected in one place.
 */
#include "core/pack_args.h"

namespace tabrix {
namespace {

std::string arg_message(size_t index, std::string_view what) {
  std::string out = "arg #" + std::to_string(index);
  out += what;
  return out;
}

}  // namespace

Failure<FormulaError> function_error(std::string_view name, std::string_view message) {
  std::string detail(name);
  detail += ": ";
  detail += message;
  return fail(FormulaError::value(std::move(detail)));
}

const CellValue* arg_at(const FunctionArgs& args, size_t index) {
  // Index 0 is rejected before the subtraction can wrap around; with 3 arguments, index 3 gives
  // args[2] and index 4 gives null.
  return index == 0 || index > args.size() ? nullptr : &args[index - 1];
}

Result<std::string_view, FormulaError> arg_text(const FunctionArgs& args, size_t index,
                                                std::string_view name) {
  const CellValue* arg = arg_at(args, index);
  if (arg == nullptr || !arg->is_string())
    return function_error(name, arg_message(index, " must be text"));
  return std::string_view(arg->as_string());
}

Result<double, FormulaError> arg_number(const FunctionArgs& args, size_t index,
                                        std::string_view name) {
  const CellValue* arg = arg_at(args, index);
  // An empty suffix gives "arg #2", so the detail reads "missing arg #2".
  if (arg == nullptr) return function_error(name, "missing " + arg_message(index, ""));
  auto number = arg->as_number();
  if (!number) return function_error(name, arg_message(index, " must be a number"));
  return *number;
}

}  // namespace tabrix
