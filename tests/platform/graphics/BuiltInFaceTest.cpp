/*
 * Draws text with the built-in face on a fresh bitmap and reads the pixels back, so that what is
 * measured and what is drawn are held against each other. `Draw` makes the picture, the ink
 * helpers reduce it to a count or a bounding box, and `BuiltInTextExtent` gives the size the ink
 * must keep within. Bitmaps are compared whole where two pictures must differ, and pixel by pixel
 * where clip, colour or lines matter.
 */
#include "platform/graphics/BuiltInFace.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/platform/graphics/Ink.h"

namespace {

// Without a clip the whole bitmap is open to drawing. The default corner of (4, 4) leaves a
// margin, so ink straying left of the cell or above it would still show.
TBitmap Draw(const FontSpec& font, const std::string& text, TPoint at = {4, 4},
             std::optional<TRect> clip = {}) {
  TBitmap bitmap(160, 40);
  BuiltInTextOut(bitmap.View(), clip.value_or(bitmap.View().Bounds()), at.X, at.Y, font, text);
  return bitmap;
}

const FontSpec kSmall{"MS Sans Serif", -11, {}, clMaroon};

// A reader tells every printable character from every other, and an unknown
// one from all of them; only the space is blank.
TEST(BuiltInFace, EveryCharacterHasAPictureOfItsOwn) {
  // The 94 codes from 0x21 to 0x7E and one unknown character make 95 pictures, each compared with
  // all later ones. A failure prints indices: add 0x21 to get the code, except for the last, 94,
  // which is the unknown one.
  std::vector<TBitmap> pictures;
  for (int code = 0x21; code <= 0x7E; ++code) {
    pictures.push_back(Draw(kSmall, std::string(1, static_cast<char>(code))));
  }
  pictures.push_back(Draw(kSmall, "\xC9"));  // Latin-1, outside the face
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    EXPECT_GT(InkCount(pictures[i]), 0) << i;
    for (std::size_t j = i + 1; j < pictures.size(); ++j) {
      EXPECT_NE(pictures[i], pictures[j]) << i << " and " << j;
    }
  }
  EXPECT_EQ(InkCount(Draw(kSmall, " ")), 0);
}

struct ExtentCase {
  FontSpec font;
  const char* text;
  TSize extent;
};

// Eight rows, each letter as wide as its ink and a column, in whole pixels that
// grow with the size: the window's captions fit their boxes, and the minutes
// count stays large.
TEST(BuiltInFace, CellsGrowWithTheSizeInWholePixels) {
  // A height of -11 or -16 gives one pixel per cell dot, -24 two and -40 three, hence 8, 16 and 24
  // rows. "10" is 10 dots wide: 20 at two pixels, and 30 at three plus one for each bold letter,
  // 32. Height 0 still has 8 rows, and empty text has no width.
  for (const ExtentCase& c : {
           ExtentCase{{"MS Sans Serif", -11}, "sec(s)", {28, 8}},
           ExtentCase{{"Arial", -16, {fsBold, fsUnderline}}, "START", {35, 8}},
           ExtentCase{{"Lucida Console", -8, {fsBold}}, "Zarvento", {50, 8}},
           ExtentCase{{"Impact", -40, {fsBold}}, "10", {32, 24}},
           ExtentCase{{"Impact", -24}, "10", {20, 16}},
           ExtentCase{{"MS Sans Serif", -11}, "i i", {11, 8}},
           ExtentCase{{"MS Sans Serif", 0}, "", {0, 8}},
       }) {
    EXPECT_EQ(BuiltInTextExtent(c.font, c.text), c.extent) << c.text;
    // Drawn at (0, 0), so the right and bottom of the ink compare directly with the extent.
    const TRect ink = InkBounds(Draw(c.font, c.text, {0, 0}));
    EXPECT_LE(ink.Right, c.extent.Width) << c.text;
    EXPECT_LE(ink.Bottom, c.extent.Height) << c.text;
  }
}

TEST(BuiltInFace, DrawsInTheFontColourAtTheCellCornerInsideTheClip) {
  const TBitmap whole = Draw(kSmall, "[Bip]", {10, 6});
  for (int y = 0; y < whole.Height(); ++y) {
    for (int x = 0; x < whole.Width(); ++x) {
      // Two colours and nothing between: the edges are not smoothed.
      EXPECT_TRUE(whole.At(x, y) == kWhite || whole.At(x, y) == ToPixel(clMaroon)) << x << "," << y;
    }
  }
  EXPECT_EQ(InkBounds(Draw(kSmall, "[Bip]", {23, 9})), InkBounds(whole).Offset(13, 3));

  // The clip's right side at 20 cuts through the text, which starts at 10. What remains must match
  // the whole drawing pixel for pixel, neither moved nor squeezed.
  const TRect clip{0, 0, 20, 40};
  const TBitmap clipped = Draw(kSmall, "[Bip]", {10, 6}, clip);
  for (int y = 0; y < whole.Height(); ++y) {
    for (int x = 0; x < whole.Width(); ++x) {
      EXPECT_EQ(clipped.At(x, y), clip.Contains({x, y}) ? whole.At(x, y) : kWhite);
    }
  }
}

TEST(BuiltInFace, BoldThickensStrokesAndAdvancesByThePixelTheyGain) {
  const FontSpec bold{"Arial", -16, {fsBold}, clGreen};
  const FontSpec regular{"Arial", -16, {}, clGreen};
  // Five letters, one pixel more for each.
  EXPECT_EQ(BuiltInTextExtent(bold, "START").Width, BuiltInTextExtent(regular, "START").Width + 5);
  EXPECT_GT(InkCount(Draw(bold, "START")), InkCount(Draw(regular, "START")) * 5 / 4);
  // Letters stay apart: a blank column between each.
  const TBitmap drawn = Draw(bold, "START", {0, 0});
  int blankColumns = 0;
  for (int x = 0; x < BuiltInTextExtent(bold, "START").Width; ++x) {
    bool blank = true;
    for (int y = 0; y < drawn.Height(); ++y) blank = blank && drawn.At(x, y) == kWhite;
    blankColumns += blank ? 1 : 0;
  }
  // The blank column after the last letter belongs to its advance and is counted too, so five
  // letters give five.
  EXPECT_EQ(blankColumns, 5);
}

// A full row of the colour across the whole advance, spaces included.
bool FullRow(const TBitmap& bitmap, int y, int left, int width, Pixel color) {
  for (int x = left; x < left + width; ++x) {
    if (bitmap.At(x, y) != color) return false;
  }
  return true;
}

TEST(BuiltInFace, UnderlineAtTheBottomStrikeOutThroughTheMiddle) {
  // The spaces at both ends and the gaps between letters have no ink of their own, so only a drawn
  // line can fill the row. Rows count from the cell's top at 4: the underline is in the last of
  // eight, the strike-out in the fifth.
  const int width = BuiltInTextExtent(kSmall, " [Bip] ").Width;
  const TBitmap under = Draw({"MS Sans Serif", -11, {fsUnderline}, clMaroon}, " [Bip] ");
  EXPECT_TRUE(FullRow(under, 4 + 7, 4, width, ToPixel(clMaroon)));
  const TBitmap struck = Draw({"MS Sans Serif", -11, {fsStrikeOut}, clMaroon}, " [Bip] ");
  EXPECT_TRUE(FullRow(struck, 4 + 4, 4, width, ToPixel(clMaroon)));
  EXPECT_FALSE(FullRow(Draw(kSmall, " [Bip] "), 4 + 4, 4, width, ToPixel(clMaroon)));
}

}  // namespace
