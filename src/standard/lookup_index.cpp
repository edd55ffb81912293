/*
 * Maps the key of each exactly matchable value to the first and last position where it occurs, and
 * chains each position to the next one with the same key through next_, so first, last and
 * positions answer without a scan. groups_of counts requests through the range cache and builds
 * the groups only on the second request.
 */
#include "standard/lookup_index.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "core/range_cache.h"
#include "standard/text_match.h"

namespace tabrix::standard {

namespace {

// Ends a chain in next_, and fills the positions whose value has no key.
constexpr uint32_t kEnd = UINT32_MAX;

// How often groups were asked for over one kept range (and for which part of it).
struct Requests {
  // Mutable, so the count can rise even where the kept object is reached as const.
  mutable int count = 0;
};

}  // namespace

std::string ValueGroups::text_key(const std::u32string& folded, bool error) {
  // One tag byte, 't' or 'e', then the raw code point bytes; the tag keeps an error's text apart
  // from a string of the same text.
  std::string key(1 + folded.size() * sizeof(char32_t), error ? 'e' : 't');
  std::memcpy(key.data() + 1, folded.data(), folded.size() * sizeof(char32_t));
  return key;
}

std::optional<std::string> ValueGroups::key_of(const CellValue& v) {
  switch (v.kind()) {
    case CellValue::Kind::Number: {
      const double x = v.as_double();
      if (std::isnan(x)) return std::nullopt;
      // Maps -0 to +0 so both give the same bits; the 'n' tag keeps number keys apart from the
      // two-byte boolean keys.
      const uint64_t bits = std::bit_cast<uint64_t>(x == 0 ? 0.0 : x);
      std::string key(1 + sizeof bits, 'n');
      std::memcpy(key.data() + 1, &bits, sizeof bits);
      return key;
    }
    case CellValue::Kind::String:
      return text_key(fold_text(v.as_string()), false);
    case CellValue::Kind::Boolean:
      return std::string(v.as_bool() ? "b1" : "b0");
    case CellValue::Kind::Error:
      return text_key(fold_text(v.as_error().display()), true);
    default:
      return std::nullopt;
  }
}

ValueGroups::ValueGroups(const ArrayValue& a, size_t first, size_t stride, size_t count)
    : next_(count, kEnd) {
  groups_.reserve(count);
  // From the back, so that each group's chain runs forward.
  for (size_t k = count; k-- > 0;) {
    const CellValue& v = a.data[first + k * stride];
    if (v.is_custom() || (v.is_number() && std::isnan(v.as_double()))) unanswerable_ = true;
    auto key = key_of(v);
    if (!key) continue;
    auto [it, added] = groups_.try_emplace(std::move(*key), Group{uint32_t(k), uint32_t(k)});
    if (!added) {
      next_[k] = it->second.first;
      // Goes through value() because a robin_map iterator gives only a const view of the mapped
      // value.
      it.value().first = uint32_t(k);
    }
  }
}

std::optional<uint32_t> ValueGroups::first(const std::string& key) const {
  auto it = groups_.find(key);
  if (it == groups_.end()) return std::nullopt;
  return it->second.first;
}

std::optional<uint32_t> ValueGroups::last(const std::string& key) const {
  auto it = groups_.find(key);
  if (it == groups_.end()) return std::nullopt;
  return it->second.last;
}

void ValueGroups::positions(const std::string& key, std::vector<uint32_t>& out) const {
  auto it = groups_.find(key);
  if (it == groups_.end()) return;
  for (uint32_t k = it->second.first; k != kEnd; k = next_[k]) out.push_back(k);
}

std::shared_ptr<const ValueGroups> groups_of(Args args, size_t arg, const GroupTag& tag,
                                             size_t first, size_t stride, size_t count) {
  auto requests = argument_index<Requests>(args, arg, &tag.requests,
                                           [] { return std::make_shared<Requests>(); });
  // The first request only records itself and returns null; groups are built from the second on.
  if (!requests || ++requests->count < 2) return nullptr;
  auto groups = argument_index<ValueGroups>(args, arg, &tag.groups, [&] {
    return std::make_shared<ValueGroups>(args[arg], first, stride, count);
  });
  // Unanswerable groups stay kept with the range but are never handed out.
  if (!groups || groups->unanswerable()) return nullptr;
  return groups;
}

}  // namespace tabrix::standard
