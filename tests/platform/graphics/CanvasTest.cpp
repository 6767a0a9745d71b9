/*
 * Draws through a `TCanvas` onto small bitmaps and checks the pixels left there against geometry
 * worked out by hand. Coordinates given to the drawing calls are moved by the origin and then cut
 * by the clip, which is itself in bitmap coordinates; several tests set the two apart to show
 * this. A new bitmap is white, so any other colour counts as drawn. Pen, brush and font are set on
 * the canvas before a call and stay in force for those after it.
 */
#include "platform/graphics/Canvas.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/graphics/FontLibrary.h"
#include "tests/kit/CaseName.h"

namespace {

constexpr Pixel kWhite = ToPixel(clWhite);
constexpr TColor kGold = static_cast<TColor>(0x007ECFF2);

class CanvasTest : public ::testing::Test {
 protected:
  // The canvases are built on this library and are local to the tests, so as a member of the
  // fixture it outlives them.
  FontLibrary fonts;
};

// Counts any colour but white, so it cannot tell drawing in white from no drawing at all.
bool IsSet(const TBitmap& bitmap, int x, int y) {
  return bitmap.At(x, y) != kWhite;
}

// --- Polyline -------------------------------------------------------------

struct Probe {
  // One pixel to look at after drawing `points` with a pen of `width`, and whether it must have
  // the pen's colour or still be white.
  const char* what;
  std::vector<TPoint> points;
  int width;
  TPoint pixel;
  bool set;
};
// GoogleTest finds this by the type of its argument, so it has to stay in the namespace of
// `Probe`.
void PrintTo(const Probe& c, std::ostream* os) {
  *os << c.what;
}  // names the ctest case

class PolylineProbe : public ::testing::TestWithParam<Probe> {
 protected:
  FontLibrary fonts;
};

TEST_P(PolylineProbe, SetsExactlyThePixelsWithinHalfThePenWidth) {
  const Probe& probe = GetParam();
  TBitmap bitmap(60, 60);
  TCanvas canvas(fonts, bitmap.View());
  canvas.Pen->Width = probe.width;
  canvas.Pen->Color = kGold;
  canvas.Polyline(probe.points);
  EXPECT_EQ(bitmap.At(probe.pixel.X, probe.pixel.Y), probe.set ? ToPixel(kGold) : kWhite)
      << probe.what;
}

// A 5-pixel pen along (10, 20)-(30, 20), then down to (30, 40): the centre of
// a set pixel is at most 2.5 from the path.
const std::vector<TPoint> kElbow = {{10, 20}, {30, 20}, {30, 40}};
// Distances decide. With width 5 the limit is 2.5: (9, 18) lies sqrt 5, about 2.24, from the start
// and is set, while (8, 18) lies sqrt 8, about 2.83, away and is not, which makes the caps round.
// With width 4 the limit is 2 and counts as inside, so (20, 22) is set and (20, 23) is not.
INSTANTIATE_TEST_SUITE_P(
    Canvas, PolylineProbe,
    ::testing::Values(Probe{"on the line", kElbow, 5, {20, 20}, true},
                      Probe{"edge of the body", kElbow, 5, {20, 18}, true},
                      Probe{"edge of the body, below", kElbow, 5, {20, 22}, true},
                      Probe{"outside the body", kElbow, 5, {20, 17}, false},
                      Probe{"outside the body, below", kElbow, 5, {20, 23}, false},
                      Probe{"start cap tip", kElbow, 5, {8, 20}, true},
                      Probe{"beyond the start cap", kElbow, 5, {7, 20}, false},
                      Probe{"round cap, sqrt 5 away", kElbow, 5, {9, 18}, true},
                      Probe{"square corner of the cap is not drawn", kElbow, 5, {8, 18}, false},
                      Probe{"round join, sqrt 5 away", kElbow, 5, {31, 18}, true},
                      Probe{"square corner of the join is not drawn", kElbow, 5, {32, 18}, false},
                      Probe{"inner side of the join", kElbow, 5, {28, 22}, true},
                      Probe{"second segment", kElbow, 5, {32, 30}, true},
                      Probe{"end cap tip", kElbow, 5, {30, 42}, true},
                      Probe{"beyond the end cap", kElbow, 5, {30, 43}, false},
                      Probe{"even width: exactly half the width away", kElbow, 4, {20, 22}, true},
                      Probe{"even width: cap tip", kElbow, 4, {8, 20}, true},
                      Probe{"even width: beyond", kElbow, 4, {20, 23}, false},
                      Probe{"thin pen: start", kElbow, 1, {10, 20}, true},
                      Probe{"thin pen: corner", kElbow, 1, {30, 20}, true},
                      Probe{"thin pen: end included", kElbow, 1, {30, 40}, true},
                      Probe{"thin pen: one pixel wide", kElbow, 1, {20, 21}, false},
                      Probe{"thin pen: not beyond the end", kElbow, 1, {30, 41}, false}),
    PrintedName());

TEST_F(CanvasTest, ThinPenDrawsBresenhamLineWithBothEnds) {
  TBitmap bitmap(8, 4);
  TCanvas canvas(fonts, bitmap.View());
  // Drawn with the pen as it comes, black and one pixel wide. The line rises 0.4 per column: 0.4,
  // 0.8, 1.2 and 1.6 round to rows 0, 1, 1 and 2.
  canvas.Polyline({{0, 0}, {5, 2}});
  const std::vector<TPoint> expected = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}};
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      const bool wanted = std::ranges::find(expected, TPoint{x, y}) != expected.end();
      EXPECT_EQ(bitmap.At(x, y), wanted ? ToPixel(clBlack) : kWhite) << x << "," << y;
    }
  }
}

// The pendulum arm: a 5-pixel pen from a top end to the pivot.
TEST_F(CanvasTest, WideLineIsSymmetricAndGapFree) {
  TBitmap bitmap(160, 200);
  TCanvas canvas(fonts, bitmap.View());
  canvas.Pen->Width = 5;
  canvas.Pen->Color = kGold;
  canvas.Polyline({{120, 40}, {65, 180}});

  // The end points add up to (185, 220), so (185 - x, 220 - y) is the pixel opposite (x, y)
  // through the middle of the segment. `first` stays -1 on a row without ink, which is how the
  // rows outside the arm are recognised.
  int count = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    int first = -1;
    int last = -1;
    for (int x = 0; x < bitmap.Width(); ++x) {
      if (!IsSet(bitmap, x, y)) continue;
      ++count;
      EXPECT_EQ(bitmap.At(x, y), ToPixel(kGold));
      // Point symmetry about the middle of the segment.
      EXPECT_TRUE(IsSet(bitmap, 185 - x, 220 - y)) << x << "," << y;
      if (first < 0) first = x;
      last = x;
    }
    // The round ends reach 2 rows beyond the end points.
    EXPECT_EQ(first >= 0, y >= 38 && y <= 182) << "row " << y;
    // The rows of the round ends are narrower and are left out here. The segment goes 55 across
    // and 140 down and is about 150.4 long, so a level cut through a width of 5 is 5 * 150.4 /
    // 140, about 5.4: five or six pixels.
    if (y >= 40 && y <= 180) {
      // Every row of the arm holds one run, about width / cos(angle) long.
      for (int x = first; x <= last; ++x) EXPECT_TRUE(IsSet(bitmap, x, y)) << x << "," << y;
      EXPECT_GE(last - first + 1, 5) << "row " << y;
      EXPECT_LE(last - first + 1, 6) << "row " << y;
    }
  }
  // The 141 rows from 40 to 180 hold at least 5 pixels each, 705 in all.
  EXPECT_GT(count, 140 * 5);
}

TEST_F(CanvasTest, ClearPenDrawsNothing) {
  TBitmap bitmap(20, 20);
  TCanvas canvas(fonts, bitmap.View());
  // The style has to win over the width: a wide pen that is clear must leave the bitmap equal to a
  // new one.
  canvas.Pen->Style = psClear;
  canvas.Pen->Width = 5;
  canvas.Polyline({{2, 2}, {15, 15}});
  EXPECT_EQ(bitmap, TBitmap(20, 20));
}

TEST_F(CanvasTest, PolylineStaysInsideClip) {
  TBitmap bitmap(40, 40);
  TCanvas canvas(fonts, bitmap.View());
  // The right and bottom edges are not part of the clip: column 24 is the last inside, and the 15
  // columns from 10 to 24 times 5 rows give the 75 pixels asked for at the end. The path leaves
  // the clip on several sides, so cutting is tried for level and slanting parts alike.
  const TRect clip{10, 5, 25, 30};
  canvas.SetClip(clip);
  canvas.Pen->Width = 5;
  canvas.Polyline({{0, 20}, {39, 20}, {20, 0}});
  int inside = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      if (!clip.Contains({x, y})) {
        EXPECT_FALSE(IsSet(bitmap, x, y)) << x << "," << y;
      } else if (IsSet(bitmap, x, y)) {
        ++inside;
      }
    }
  }
  EXPECT_TRUE(IsSet(bitmap, 10, 20));
  EXPECT_TRUE(IsSet(bitmap, 24, 20));
  EXPECT_GE(inside, 15 * 5);  // the horizontal part alone
}

TEST_F(CanvasTest, OriginTranslatesAndClipLimitsInTargetCoordinates) {
  TBitmap bitmap(30, 30);
  TCanvas canvas(fonts, bitmap.View());
  canvas.SetOrigin({10, 5});
  canvas.SetClip({10, 5, 20, 15});
  // The origin moves this line to row 5, columns 5 to 30 of the bitmap; the clip, which the origin
  // does not move, leaves 10 to 19.
  canvas.Polyline({{-5, 0}, {20, 0}});
  for (int x = 0; x < 30; ++x) {
    EXPECT_EQ(IsSet(bitmap, x, 5), x >= 10 && x < 20) << x;
    EXPECT_FALSE(IsSet(bitmap, x, 0)) << x;
  }
  // `PixelAt` takes coordinates relative to the origin, as drawing does, but is not bound by the
  // clip: (-10, -5) is the bitmap's corner (0, 0), outside the clip and still readable. Columns -1
  // and 30 are off the bitmap and give `kNoPixel`.
  EXPECT_EQ(canvas.PixelAt(0, 0), ToPixel(clBlack));
  EXPECT_EQ(canvas.PixelAt(-10, -5), kWhite);
  EXPECT_EQ(canvas.PixelAt(-11, 0), kNoPixel);
  EXPECT_EQ(canvas.PixelAt(20, 0), kNoPixel);
}

TEST_F(CanvasTest, ClipIsLimitedToTarget) {
  TBitmap bitmap(10, 10);
  TCanvas canvas(fonts, bitmap.View());
  // A clip larger than the bitmap must be cut down to it, since drawing relies on the clip to keep
  // its writes within the pixels.
  canvas.SetClip({-100, -100, 100, 100});
  canvas.Pen->Width = 7;
  canvas.Polyline({{-20, 5}, {30, 5}});  // would write outside the bitmap
  EXPECT_TRUE(IsSet(bitmap, 0, 5));
  EXPECT_TRUE(IsSet(bitmap, 9, 5));
}

// --- FillRect and Draw ----------------------------------------------------

TEST_F(CanvasTest, FillRectFillsOnlyTheClippedRectangle) {
  TBitmap bitmap(10, 10);
  TCanvas canvas(fonts, bitmap.View());
  canvas.SetOrigin({2, 0});
  canvas.SetClip({0, 0, 8, 10});
  canvas.Brush->Color = clNavy;
  // Rows -5 to 3 are cut to 0 to 3 in the same way, which leaves the 8 by 4 block tested below.
  canvas.FillRect({-5, -5, 7, 4});  // target x -3..8, cut to 0..7 by the clip
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      EXPECT_EQ(bitmap.At(x, y), x < 8 && y < 4 ? ToPixel(clNavy) : kWhite) << x << "," << y;
    }
  }
}

TEST_F(CanvasTest, FillRectWithClearBrushDrawsNothing) {
  TBitmap bitmap(10, 10);
  TCanvas canvas(fonts, bitmap.View());
  canvas.Brush->Style = bsClear;
  canvas.FillRect({0, 0, 10, 10});
  EXPECT_EQ(bitmap, TBitmap(10, 10));
}

TEST_F(CanvasTest, DrawCopiesTheBitmapClipped) {
  TBitmap picture(3, 2);
  for (int y = 0; y < 2; ++y) {
    // Each pixel gets a value of its own, so one copied from the wrong place is noticed.
    for (int x = 0; x < 3; ++x) picture.View().At(x, y) = static_cast<Pixel>(0x010000 * x + y);
  }
  TBitmap bitmap(5, 5);
  TCanvas canvas(fonts, bitmap.View());
  // Column 0 of the picture falls at -1 and row 1 at 5, both off the bitmap. The start of the copy
  // has to move along in the source too, or (0, 0) would land where (1, 0) belongs.
  canvas.Draw(-1, 4, picture);  // only (1, 0) and (2, 0) of the picture land
  EXPECT_EQ(bitmap.At(0, 4), picture.At(1, 0));
  EXPECT_EQ(bitmap.At(1, 4), picture.At(2, 0));
  EXPECT_EQ(bitmap.At(2, 4), kWhite);
  EXPECT_EQ(bitmap.At(0, 3), kWhite);
}

TEST_F(CanvasTest, EveryDrawingOperationRaisesOnChange) {
  TBitmap bitmap(40, 30);
  TCanvas canvas(fonts, bitmap.View());
  int changes = 0;
  // Raised once per drawing call, whatever number of pixels it sets. Measuring text and reading a
  // pixel draw nothing, so the count stays at 4.
  canvas.OnChange = [&] { ++changes; };
  canvas.Polyline({{0, 0}, {5, 5}});
  canvas.FillRect({0, 0, 2, 2});
  canvas.Draw(0, 0, TBitmap(2, 2));
  canvas.TextOut(0, 0, "x");
  EXPECT_EQ(changes, 4);
  canvas.TextExtent("x");
  canvas.PixelAt(0, 0);
  EXPECT_EQ(changes, 4);
}

// --- Text -----------------------------------------------------------------

TEST_F(CanvasTest, TextOutFillsTheCellWithTheBrushUnlessClear) {
  TBitmap bitmap(60, 30);
  TCanvas canvas(fonts, bitmap.View());
  canvas.SetOrigin({3, 4});
  canvas.Brush->Color = clSilver;
  canvas.Font->Name = "Arial";
  canvas.Font->Height = -12;
  // Measured with the same font as the drawing that follows; changing the font in between would
  // make the corners below wrong.
  const TSize extent = canvas.TextExtent("ab");
  canvas.TextOut(2, 1, "ab");
  // Origin (3, 4) plus position (2, 1) puts the corner at (5, 5). The far corner is extent minus 1
  // away, and one column further on either side is still white.
  EXPECT_EQ(bitmap.At(5, 5), ToPixel(clSilver));  // the cell's top-left corner
  EXPECT_EQ(bitmap.At(5 + extent.Width - 1, 5 + extent.Height - 1), ToPixel(clSilver));
  EXPECT_EQ(bitmap.At(5 + extent.Width, 5), kWhite);
  EXPECT_EQ(bitmap.At(4, 5), kWhite);

  TBitmap clear(60, 30);
  // A fresh target, as the silver left on the first would count as ink. With a clear brush the
  // cell keeps its background, so the pixels counted below are those of the letters.
  canvas.SetTarget(clear.View());
  canvas.Brush->Style = bsClear;
  canvas.TextOut(2, 1, "ab");
  EXPECT_EQ(clear.At(2, 1), kWhite);
  int ink = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 60; ++x) ink += IsSet(clear, x, y) ? 1 : 0;
  }
  EXPECT_GT(ink, 0);
}

}  // namespace

// --- DrawFocusRect ----------------------------------------------------------

namespace {

TEST_F(CanvasTest, FocusRectInvertsEveryOtherPixelOfTheOutlineOnlyAndTwiceUndoesIt) {
  TBitmap bitmap(8, 6);
  TCanvas canvas(fonts, bitmap.View());
  canvas.Brush->Color = clBlack;
  canvas.FillRect({0, 0, 4, 6});  // half black, half white: the dots show on both
  // A copy taken after the black half is filled, as the expected values and the undo check both
  // need the state just before the first call.
  const TBitmap before = bitmap;
  canvas.DrawFocusRect({1, 1, 7, 5});
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      // The rectangle ends before column 7 and row 5, so its outline runs along columns 1 and 6
      // and rows 1 and 4.
      const bool outline =
          x >= 1 && x <= 6 && y >= 1 && y <= 4 && (x == 1 || x == 6 || y == 1 || y == 4);
      const bool dot = outline && (x + y) % 2 == 0;
      // Flipping the 24 colour bits turns black (1, 1) white and white (5, 1) black, so dots show
      // on either ground. Flipping the same bits again restores them, which is why the second call
      // must choose exactly the same pixels.
      EXPECT_EQ(bitmap.At(x, y), dot ? before.At(x, y) ^ 0x00FFFFFF : before.At(x, y))
          << x << "," << y;
    }
  }
  canvas.DrawFocusRect({1, 1, 7, 5});
  EXPECT_EQ(bitmap, before);
}

}  // namespace
