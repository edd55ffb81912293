// Spill bookkeeping: the rectangles array results occupy, the anchor that wrote each cell and
// the placed arrays, and pinned arrays. Placement (`Sheet::place_result`) and the pin
// operations of the sheet live in spill.cpp; the state is rebuilt by every recalculation pass.
#pragma once

#include <cstdint>
#include <string>

#include "core/ordered_map.h"
#include "core/value.h"

namespace tabrix {

struct SpillRegion {
  std::string anchor;
  uint32_t rows = 0;
  uint32_t cols = 0;
  bool operator==(const SpillRegion&) const = default;
};

struct SpillState {
  OrderedMap<SpillRegion> regions;  // anchor -> placed region
  OrderedMap<std::string> owners;   // every written cell, anchor included -> anchor
  OrderedMap<ArrayValue> arrays;    // anchor -> the whole placed array
};

// Failure of pin_value: "InvalidShape: {message}".
struct SpillError {
  std::string message;
  std::string display() const { return "InvalidShape: " + message; }
};

}  // namespace tabrix
