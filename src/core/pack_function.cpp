/*
 * Runs a pack entry according to its calling shape. A Flat entry gets every argument value
 * flattened into one list and is count-checked on that list. Aggregate, Elementwise and
 * array-returning entries are count-checked on the number of argument arrays. PackFunction::call
 * adapts a plain value list to this path and turns failures into display text.
 */
#include "core/pack_function.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tabrix {

size_t PackEntry::min_args() const {
  size_t n = 0;
  for (const BuiltinParam& p : params)
    if (!p.optional) ++n;
  // A required variadic parameter adds one to the minimum: two required parameters, one optional
  // one and a required variadic give 3.
  return n + (variadic && !variadic->optional ? 1 : 0);
}

size_t PackEntry::max_args() const {
  // SIZE_MAX stands for "no upper bound", and both arity_detail and count_fits test for it.
  return variadic ? SIZE_MAX : params.size();
}

std::vector<CellValue> flatten(std::span<const ArrayValue> args) {
  size_t n = 0;
  for (const auto& a : args) n += a.data.size();
  std::vector<CellValue> out;
  out.reserve(n);
  for (const auto& a : args) out.insert(out.end(), a.data.begin(), a.data.end());
  return out;
}

std::string arity_detail(const PackEntry& entry, size_t count) {
  if (!entry.arity_detail.empty()) {
    std::string out(entry.arity_detail);
    if (size_t at = out.find("{}"); at != std::string::npos)
      out.replace(at, 2, std::to_string(count));
    return out;
  }
  const size_t lo = entry.min_args(), hi = entry.max_args();
  std::string out(entry.name);
  out += ": expected ";
  if (hi == SIZE_MAX)
    out += "at least ";
  else if (hi != lo)
    out += std::to_string(lo) + " to ";
  // With lo 1 and hi 2 the text is "expected 1 to 2 args". With lo 2 and no bound it is "expected
  // at least 2 args". With lo and hi both 1 it is "expected 1 arg".
  out += std::to_string(hi == SIZE_MAX || hi == lo ? lo : hi);
  out += (hi == SIZE_MAX ? lo : hi) == 1 ? " arg" : " args";
  return out;
}

namespace {

bool count_fits(const PackEntry& entry, size_t count) {
  return !entry.checks_arity() || (count >= entry.min_args() && count <= entry.max_args());
}

Result<ArrayValue, FormulaError> call_aggregate(ScalarImpl impl, std::span<const ArrayValue> args,
                                                const Registry& registry) {
  // A single argument (SUM(A1:A1000)) is already flat: no copy of its values.
  std::vector<CellValue> flat;
  if (args.size() != 1) flat = flatten(args);
  auto r = impl(args.size() == 1 ? std::span<const CellValue>(args[0].data) : flat, registry);
  if (!r) return fail(std::move(r.error()));
  return ArrayValue::scalar(std::move(*r));
}

// Each element of the first argument followed by the top-left values of the others. The
// list is built once and only its first slot changes per element.
Result<ArrayValue, FormulaError> call_elementwise(ScalarImpl impl, std::span<const ArrayValue> args,
                                                  const Registry& registry) {
  if (args.empty()) return ArrayValue::scalar(CellValue());
  const ArrayValue& first = args[0];
  std::vector<CellValue> list(args.size());
  // Slot 0 stays default here and is overwritten for each element below.
  for (size_t i = 1; i < args.size(); ++i) list[i] = args[i].first();
  std::vector<CellValue> out;
  out.reserve(first.data.size());
  for (const auto& element : first.data) {
    list[0] = element;
    auto r = impl(list, registry);
    if (r) {
      out.push_back(std::move(*r));
    } else {
      // A 1 x 1 first argument passes the failure on unchanged. A larger one stores the error in
      // that element's cell and goes on, so one bad element does not fail the whole array.
      if (first.size() == 1) return fail(std::move(r.error()));
      out.push_back(CellValue::error(std::move(r.error())));
    }
  }
  return ArrayValue(first.rows, first.cols, std::move(out));
}

// A Flat function on its flattened values: the count check, then the implementation.
Result<CellValue, FormulaError> call_flat(const PackEntry& entry,
                                          const std::vector<CellValue>& args) {
  if (!count_fits(entry, args.size()))
    return fail(FormulaError::value(arity_detail(entry, args.size())));
  return entry.impl.flat()(args, entry);
}

}  // namespace

Result<ArrayValue, FormulaError> call_pack_entry(const PackEntry& entry,
                                                 std::span<const ArrayValue> args,
                                                 const Registry& registry) {
  const PackImpl& impl = entry.impl;
  // Flat is handled before the count check below because its count is that of the flattened
  // values, not of the arrays.
  if (impl.shape() == CallShape::Flat) {
    auto r = call_flat(entry, flatten(args));
    if (!r) return fail(std::move(r.error()));
    return ArrayValue::scalar(std::move(*r));
  }
  if (!count_fits(entry, args.size()))
    return fail(FormulaError::value(arity_detail(entry, args.size())));
  switch (impl.shape()) {
    case CallShape::Aggregate:
      return call_aggregate(impl.scalar(), args, registry);
    case CallShape::Elementwise:
      return call_elementwise(impl.scalar(), args, registry);
    case CallShape::ArrayReturning:
    // Flat has already returned above, so only ArrayReturning falls through to the array
    // implementation.
    case CallShape::Flat:
      break;
  }
  return impl.array()(args, registry);
}

Result<CellValue, std::string> PackFunction::call(const std::vector<CellValue>& args) const {
  if (entry_.impl.shape() == CallShape::Flat) {
    auto r = call_flat(entry_, args);
    if (!r) return fail(r.error().display());
    return std::move(*r);
  }
  std::vector<ArrayValue> arrays;
  arrays.reserve(args.size());
  for (const CellValue& v : args) arrays.push_back(ArrayValue::scalar(v));
  // The implementation is given a fresh default Registry rather than a sheet's.
  auto r = call_pack_entry(entry_, arrays, Registry());
  if (!r) return fail(r.error().display());
  // Only the top-left value of an array result is kept.
  return r->first();
}

}  // namespace tabrix
