#include "platform/backends/sdl/ScaleUp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ScaleUpTest, EachPixelOfThePartBecomesABlock) {
  // 3 × 2, pixels numbered by position.
  std::vector<Pixel> from{1, 2, 3, 4, 5, 6};
  std::vector<Pixel> to(6 * 4 + 2, 0);  // 2 × 2 pixels times 2, rows 6 apart, and a guard
  ScaleUp({from.data(), 3, 2, 3}, {1, 0, 3, 2}, 2, {to.data(), 4, 4, 6});
  const std::vector<Pixel> expected{
      2, 2, 3, 3, 0, 0,  //
      2, 2, 3, 3, 0, 0,  //
      5, 5, 6, 6, 0, 0,  //
      5, 5, 6, 6, 0, 0,  //
      0, 0,
  };
  EXPECT_EQ(to, expected);
}

TEST(ScaleUpTest, ScaleOneCopiesThePart) {
  std::vector<Pixel> from{1, 2, 3, 4, 5, 6};
  std::vector<Pixel> to(4, 0);
  ScaleUp({from.data(), 3, 2, 3}, {0, 1, 2, 2}, 1, {to.data(), 2, 1, 2});
  EXPECT_EQ(to, (std::vector<Pixel>{4, 5, 0, 0}));
}

TEST(ScaleUpTest, WhatFallsPastTheTargetIsLeftOut) {
  // 2 × 2 enlarged 3 times into 4 × 5: a block cut on the right and below.
  std::vector<Pixel> from{1, 2, 3, 4};
  std::vector<Pixel> to(5 * 6, 0);  // rows 5 apart, and a guard row
  ScaleUp({from.data(), 2, 2, 2}, {0, 0, 2, 2}, 3, {to.data(), 4, 5, 5});
  const std::vector<Pixel> expected{
      1, 1, 1, 2, 0,  //
      1, 1, 1, 2, 0,  //
      1, 1, 1, 2, 0,  //
      3, 3, 3, 4, 0,  //
      3, 3, 3, 4, 0,  //
      0, 0, 0, 0, 0,
  };
  EXPECT_EQ(to, expected);
}

}  // namespace
