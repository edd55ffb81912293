#include "core/range_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tabrix {
namespace {

// Adds an entry and gives its loan back at once, as the evaluator does after a call.
RangeCache::Entry* add_returned(RangeCache& cache, CellCoord corner, uint32_t rows, uint32_t cols) {
  RangeCache::Entry* e = cache.add(corner, rows, cols);
  e->lent = false;
  return e;
}

TEST(RangeCache, FindsExactlyTheRectangleAndForgetsWhatAWriteMeets) {
  RangeCache cache;
  RangeCache::Entry* e = add_returned(cache, {0, 0}, 100, 1);  // A1:A100
  EXPECT_EQ(cache.find({0, 0}, 100, 1), e);
  EXPECT_EQ(cache.find({0, 0}, 99, 1), nullptr);
  EXPECT_EQ(cache.find({1, 0}, 100, 1), nullptr);
  cache.forget_meeting({100, 0}, 1, 1);  // A101: outside
  cache.forget_meeting({0, 1}, 1, 1);    // B1: outside
  EXPECT_EQ(cache.find({0, 0}, 100, 1), e);
  cache.forget_meeting({99, 0}, 1, 1);  // A100: inside
  EXPECT_EQ(cache.find({0, 0}, 100, 1), nullptr);
}

TEST(RangeCache, ALentEntryMetByAWriteIsDroppedButStaysAllocated) {
  RangeCache cache;
  RangeCache::Entry* e = cache.add({0, 0}, 100, 1);  // lent
  cache.forget_meeting({5, 0}, 1, 1);
  EXPECT_TRUE(e->dropped);
  EXPECT_EQ(cache.find({0, 0}, 100, 1), nullptr);
  e->lent = false;  // still addressable until the evaluator drops it
  cache.drop(e);
}

TEST(RangeCache, EvictsTheLeastRecentlyUsedBeyondTheBudget) {
  RangeCache cache;
  constexpr uint32_t kRows = 100000;
  const uint32_t fit = uint32_t(RangeCache::kMaxCells / kRows);
  RangeCache::Entry* lent = cache.add({0, 0}, kRows, 1);  // column A, never returned
  for (uint32_t c = 1; c < fit; ++c) add_returned(cache, {0, c}, kRows, 1);
  ASSERT_NE(cache.find({0, 1}, kRows, 1), nullptr);  // column B is now the most recent
  add_returned(cache, {0, fit}, kRows, 1);           // one too many: column C goes
  EXPECT_EQ(cache.find({0, 2}, kRows, 1), nullptr);
  EXPECT_NE(cache.find({0, 1}, kRows, 1), nullptr);
  EXPECT_FALSE(lent->dropped);  // a lent entry is never evicted
  lent->lent = false;
}

TEST(RangeCache, AttachmentsAreBuiltOncePerEntryAndOnlyForKeptArguments) {
  RangeCache cache;
  std::vector<ArrayValue> args{ArrayValue::scalar(CellValue::number(1)),
                               ArrayValue::scalar(CellValue::number(2))};
  static const char tag = 0;
  int builds = 0;
  auto build = [&] {
    ++builds;
    return std::make_shared<const int>(7);
  };
  // Outside a call the argument is not kept.
  EXPECT_EQ((argument_index<int>(args, 1, &tag, build)), nullptr);
  RangeCache::Entry* e = add_returned(cache, {0, 0}, 100, 1);
  std::vector<RangeCache::Entry*> entries{nullptr, e};
  {
    CallArguments call(args, entries);
    EXPECT_EQ((argument_index<int>(args, 0, &tag, build)), nullptr);  // not a kept range
    auto first = argument_index<int>(args, 1, &tag, build);
    auto second = argument_index<int>(args, 1, &tag, build);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(builds, 1);
    // Another argument list (a nested call) does not see this call's entries.
    std::vector<ArrayValue> other = args;
    EXPECT_EQ((argument_index<int>(other, 1, &tag, build)), nullptr);
  }
  EXPECT_EQ((argument_index<int>(args, 1, &tag, build)), nullptr);  // the call ended
}

}  // namespace
}  // namespace tabrix
