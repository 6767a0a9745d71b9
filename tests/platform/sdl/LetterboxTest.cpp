/*
 * Checks how a form of fixed size is fitted into windows of many sizes, and how a click is carried
 * back to it. FitPicture yields a Letterbox with the scale, the picture's rectangle and the
 * texture's scale; FormPoint takes that box and undoes the mapping. The expected numbers are
 * written out in tables, and a loop over further sizes checks the rules that hold between them.
 */
#include "platform/backends/sdl/Letterbox.h"

#include <gtest/gtest.h>

namespace {

constexpr TSize kForm{155, 340};

// The tiled row by hand: 741 / 340 allows scale 2, the picture is 310 × 680, and half of what
// remains is (1020 - 310) / 2 = 355 and (741 - 680) / 2 = 30, rounded down.
TEST(LetterboxTest, PictureAtTheLargestWholeScaleThatFitsCentred) {
  const struct {
    const char* what;
    double own;
    TSize window;
    double scale;
    TRect picture;
    int textureScale;
  } cases[] = {
      {"its own size", 1, {155, 340}, 1, {0, 0, 155, 340}, 1},
      {"its own size at 2", 2, {310, 680}, 2, {0, 0, 310, 680}, 2},
      // sway's tile: 1020 / 155 would be 6, but 3 × 340 is too high.
      {"tiled", 1, {1020, 741}, 2, {355, 30, 665, 710}, 1},
      {"fullscreen 1024 × 768", 1, {1024, 768}, 2, {357, 44, 667, 724}, 1},
      {"fullscreen at its own scale 2", 2, {1024, 768}, 2, {357, 44, 667, 724}, 2},
      {"full HD at own scale 2: 3 fits, texture stays at 1",
       2,
       {1920, 1080},
       3,
       {727, 30, 1192, 1050},
       1},
      {"4 times at own scale 2: texture at 2", 2, {1240, 1400}, 4, {310, 20, 930, 1380}, 2},
      {"one pixel short of scale 2", 1, {310, 679}, 1, {77, 169, 232, 509}, 1},
      {"an enormous window", 1, {32767, 32767}, 96, {8943, 63, 23823, 32703}, 1},
      {"own 1.5 at its own size", 1.5, {233, 510}, 1.5, {0, 0, 233, 510}, 2},
      {"own 1.5 tiled: whole 2 is larger", 1.5, {1020, 741}, 2, {355, 30, 665, 710}, 2},
      {"own 1.5, window a bit larger", 1.5, {300, 600}, 1.5, {33, 45, 266, 555}, 2},
      {"own 2 squeezed to 1.5 its size", 2, {233, 510}, 1, {39, 85, 194, 425}, 1},
      {"too small: the top-left shows", 1, {100, 200}, 1, {0, 0, 155, 340}, 1},
  };
  for (const auto& c : cases) {
    // Scales are counted in halves, so 1.5 goes in as 3. The table holds multiples of 0.5, which a
    // double stores exactly, so the cast loses nothing.
    const Letterbox box = FitPicture(kForm, Scale{int(2 * c.own)}, c.window, c.window);
    EXPECT_EQ(box.scale.halves, int(2 * c.scale)) << c.what;
    EXPECT_EQ(box.textureScale, c.textureScale) << c.what;
    EXPECT_EQ(box.picture.Left, c.picture.Left) << c.what;
    EXPECT_EQ(box.picture.Top, c.picture.Top) << c.what;
    EXPECT_EQ(box.picture.Right, c.picture.Right) << c.what;
    EXPECT_EQ(box.picture.Bottom, c.picture.Bottom) << c.what;
  }
}

TEST(LetterboxTest, TextureNeverLargerThanTheOwnScaleAllows) {
  for (const int own : {1, 2, 3, 8}) {
    for (const int side : {400, 1000, 4096, 32767}) {
      const Letterbox box = FitPicture(kForm, Scale::Whole(own), {side, side}, {side, side});
      const int scale = box.scale.halves / 2;
      EXPECT_LE(box.textureScale, own) << own << " " << side;
      // Without a remainder each texture pixel covers equally many screen pixels. That is why 3 at
      // own scale 2 falls back to a texture at 1, while 4 can use 2.
      EXPECT_EQ(scale % box.textureScale, 0) << "a whole enlargement " << own << " " << side;
      EXPECT_LE(box.picture.Bottom, side);
      // The window is square and the form taller than wide, so the height alone decides: 4096
      // holds 12 × 340 = 4080 but not 13 × 340 = 4420.
      EXPECT_GT((scale + 1) * kForm.Height, side) << "the largest that fits";
    }
  }
}

// Positions round down, not towards zero: one pixel left of the picture is -1 / 2, which must
// become -1, or the margin would count as the form's first column.
TEST(LetterboxTest, ClicksMapBackToTheFormsPixels) {
  const struct {
    const char* what;
    double own;
    TSize pixels;
    // Clicks arrive in these units while the picture is laid out in pixels. In the last row (433,
    // 619) is pixel (866, 1238); less the margins 710 and 61, and divided by 4, it is (39, 294).
    TSize units;
    TPoint at;
    TPoint form;
  } cases[] = {
      {"own size", 1, {155, 340}, {155, 340}, {39, 294}, {39, 294}},
      {"START on the tiled window", 1, {1020, 741}, {1020, 741}, {355 + 78, 30 + 588}, {39, 294}},
      {"the block's last pixel", 1, {1020, 741}, {1020, 741}, {355 + 79, 30 + 589}, {39, 294}},
      {"the margin left of the picture", 1, {1020, 741}, {1020, 741}, {354, 30}, {-1, 0}},
      {"far left on the margin", 1, {1020, 741}, {1020, 741}, {0, 0}, {-178, -15}},
      {"the margin right of it", 1, {1020, 741}, {1020, 741}, {665, 709}, {155, 339}},
      {"1.5: first pixel", 1.5, {233, 510}, {233, 510}, {0, 0}, {0, 0}},
      {"1.5: START", 1.5, {233, 510}, {233, 510}, {59, 441}, {39, 294}},
      {"1.5: the last pixel", 1.5, {233, 510}, {233, 510}, {232, 509}, {154, 339}},
      // A compositor at scale 2: pixels are twice the window's coordinates.
      {"compositor scale 2", 2, {310, 680}, {155, 340}, {39, 294}, {39, 294}},
      {"compositor scale 2, tiled", 2, {2040, 1482}, {1020, 741}, {433, 619}, {39, 294}},
  };
  for (const auto& c : cases) {
    const Letterbox box = FitPicture(kForm, Scale{int(2 * c.own)}, c.pixels, c.units);
    const TPoint form = FormPoint(box, c.at.X, c.at.Y);
    EXPECT_EQ(form.X, c.form.X) << c.what;
    EXPECT_EQ(form.Y, c.form.Y) << c.what;
  }
}

}  // namespace
