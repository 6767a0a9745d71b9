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

}  // namespace
