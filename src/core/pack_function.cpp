#include "core/pack_function.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tabrix {

size_t PackEntry::min_args() const {
  size_t n = 0;
  for (const BuiltinParam& p : params)
    if (!p.optional) ++n;
  return n + (variadic && !variadic->optional ? 1 : 0);
}

size_t PackEntry::max_args() const {
  return variadic ? SIZE_MAX : params.size();
}

namespace {

// "expected 1 arg", "expected 2 to 3 args", "expected at least 1 arg".
std::string arity_text(const PackEntry& entry) {
  const size_t lo = entry.min_args(), hi = entry.max_args();
  std::string out(entry.name);
  out += ": expected ";
  if (hi == SIZE_MAX)
    out += "at least ";
  else if (hi != lo)
    out += std::to_string(lo) + " to ";
  out += std::to_string(hi == SIZE_MAX || hi == lo ? lo : hi);
  out += (hi == SIZE_MAX ? lo : hi) == 1 ? " arg" : " args";
  return out;
}

}  // namespace

Result<ArrayValue, FormulaError> call_pack_entry(const PackEntry& entry,
                                                 std::span<const ArrayValue> args,
                                                 const Registry& registry) {
  if (args.size() < entry.min_args() || args.size() > entry.max_args())
    return fail(FormulaError::value(arity_text(entry)));
  return entry.impl(args, registry);
}

Result<CellValue, std::string> PackFunction::call(const std::vector<CellValue>& args) const {
  std::vector<ArrayValue> arrays;
  arrays.reserve(args.size());
  for (const CellValue& v : args) arrays.push_back(ArrayValue::scalar(v));
  auto r = call_pack_entry(entry_, arrays, Registry());
  if (!r) return fail(r.error().display());
  return r->first();
}

}  // namespace tabrix
