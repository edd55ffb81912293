// Indexes that lookups and criteria share over one range within a recalculation pass.
//
// `ValueGroups` lists, for each value a lookup or a criterion can match exactly, the positions
// where it occurs in one row or column: an exact XLOOKUP, XMATCH, MATCH, VLOOKUP or HLOOKUP
// probes it instead of scanning, and an "=" criterion of SUMIFS and its kin visits only the
// positions of its value. Values are grouped by the rule of exact lookups: numbers by value
// (0 and -0 alike), texts by their case-folded code points, booleans by value; error values
// by their folded display text, which only criteria match.
//
// The groups are attached to a range the evaluator keeps for the pass (core/range_cache.h),
// built the second time a function asks for them over that range (one lookup alone scans),
// and dropped with the range when a write meets it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tsl/robin_map.h>

#include "core/value.h"
#include "standard/args.h"

namespace tabrix::standard {

class ValueGroups {
 public:
  // Groups `count` elements of `a` from element `first`, `stride` apart. Cannot fail.
  ValueGroups(const ArrayValue& a, size_t first, size_t stride, size_t count);

  // The key of a value under the rule above; none for values no exact match finds by key
  // (Empty, Custom, NaN). Cannot fail.
  static std::optional<std::string> key_of(const CellValue& v);
  // The key of a text given as folded code points; `error` for error values' texts.
  static std::string text_key(const std::u32string& folded, bool error);

  // Whether a custom value or NaN is among the elements: custom pairs are decided by
  // handlers and NaN equals every number, so the groups cannot answer for them. Cannot fail.
  bool unanswerable() const { return unanswerable_; }
  // The first and last position of a key; none when it does not occur. Cannot fail.
  std::optional<uint32_t> first(const std::string& key) const;
  std::optional<uint32_t> last(const std::string& key) const;
  // Appends the positions of a key, ascending. Cannot fail.
  void positions(const std::string& key, std::vector<uint32_t>& out) const;

 private:
  struct Group {
    uint32_t first, last;
  };
  tsl::robin_map<std::string, Group> groups_;
  std::vector<uint32_t> next_;  // the next position with the same key; UINT32_MAX ends
  bool unanswerable_ = false;
};

// Names one grouping of a kept range (its elements, its first column, its first row): the
// groups and the count of requests for them are kept under the addresses of the two members.
struct GroupTag {
  char groups = 0;
  char requests = 0;
};

// The grouping of every element of a range, shared by lookups over a vector and criteria.
inline constexpr GroupTag kWholeRange{};

// The groups of `count` elements of argument `arg` from `first`, `stride` apart, kept with
// the range the argument was read from; null when the argument is not a kept range, on the
// first request over it (a single lookup scans), or when the groups cannot answer
// (`unanswerable`). Cannot fail.
std::shared_ptr<const ValueGroups> groups_of(Args args, size_t arg, const GroupTag& tag,
                                             size_t first, size_t stride, size_t count);

}  // namespace tabrix::standard
