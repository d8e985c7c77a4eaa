/*
 * Checks BoundedArray: the slots at both bounds hold what was written, a slot never written reads
 * as a default value, and indices below, just above and far above the bounds raise
 * kSubscriptOutOfRange.
 */
#include "platform/bounded_array.h"

#include <gtest/gtest.h>

#include <string>

namespace quillow {
namespace {

TEST(BoundedArray, SlotsWithinBoundsHoldValues) {
  BoundedArray<std::string, 0, 100> names;
  names[0] = "zero";
  names[100] = "last";
  EXPECT_EQ(names[0], "zero");
  EXPECT_EQ(names[100], "last");
  EXPECT_EQ(names[50], "");
}

TEST(BoundedArray, IndexOutsideRaisesSubscriptOutOfRange) {
  BoundedArray<int, 0, 20> codes;
  for (int index : {-1, 21, 1000}) {
    try {
      codes[index] = 1;
      // Reached only when the index was accepted without raising.
      FAIL() << index;
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.number(), kSubscriptOutOfRange) << index;
    }
  }
}

}  // namespace
}  // namespace quillow
