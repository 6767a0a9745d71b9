/*
 * Measures and draws text through a FontLibrary and checks what comes back: the font file chosen,
 * the extent returned and the pixels left in a small white bitmap. The fixture gives each test its
 * own library and a helper that draws with it, so glyphs cached by one draw are there for the next
 * one in the same test. Parameterised suites derive from that fixture and add a table of cases,
 * each with the text that names it. The test without fonts replaces the font configuration through
 * the environment first, then builds a library of its own and puts the environment back.
 */
#include "platform/graphics/FontLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/graphics/BuiltInFace.h"
#include "tests/kit/CaseName.h"
#include "tests/platform/graphics/Ink.h"

namespace {

// Rows whose pixels are all `color` from x to x + width - 1, with a pixel of
// another colour on either side.
std::vector<int> FullRows(const TBitmap& bitmap, int x, int width, Pixel color) {
  // A row counts when its run is exactly `width` long, so a line that stops short or runs on by
  // one pixel is left out. The columns x - 1 and x + width are read as well, so callers keep a
  // margin on both sides: here text starts at x = 10 in a bitmap 120 wide.
  std::vector<int> rows;
  for (int y = 0; y < bitmap.Height(); ++y) {
    // Testing the two neighbours first lets the inner loop stop before it starts, since it runs
    // only while `full` holds.
    bool full = bitmap.At(x - 1, y) != color && bitmap.At(x + width, y) != color;
    for (int i = x; i < x + width && full; ++i) full = bitmap.At(i, y) == color;
    if (full) rows.push_back(y);
  }
  return rows;
}

class FontLibraryTest : public ::testing::Test {
 protected:
  // Each call draws into a fresh bitmap, so two results can be compared pixel by pixel. Without a
  // clip the whole bitmap is open to the text; `at` is the top left corner of the text's cell, not
  // its baseline.
  TBitmap Draw(const FontSpec& font, const AnsiString& text, TPoint at = {10, 10},
               std::optional<TRect> clip = {}) {
    TBitmap bitmap(120, 70);
    fonts.TextOut(bitmap.View(), clip.value_or(bitmap.View().Bounds()), at.X, at.Y, font, text);
    return bitmap;
  }

  FontLibrary fonts;
  // A negative height asks for the em size and a positive one for the height of the whole cell, so
  // -16 yields a cell taller than 16 pixels.
  const FontSpec start{"Arial", -16, {fsBold}, clGreen};
};

// --- Resolving families ---------------------------------------------------

struct StandInCase {
  const char* what;
  FontSpec font;
  // Part of the path is enough, which leaves the install directory and the file's extension open.
  const char* fileHas;
};
void PrintTo(const StandInCase& c, std::ostream* os) {
  *os << c.what;
}  // names the ctest case

// The fixture already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class StandInTest : public FontLibraryTest, public ::testing::WithParamInterface<StandInCase> {};

TEST_P(StandInTest, ResolvesToTheChosenFace) {
  const std::string file = fonts.FileFor(GetParam().font);
  EXPECT_NE(file.find(GetParam().fileHas), std::string::npos) << file;
  EXPECT_TRUE(std::filesystem::exists(file)) << file;
}

// The table pins the less obvious choices: family names match in any case, underline does not
// change the file, Impact gets the same condensed bold file with or without fsBold, and Lucida
// Console keeps its regular file even when bold is asked for.
INSTANTIATE_TEST_SUITE_P(
    FontLibrary, StandInTest,
    ::testing::Values(
        StandInCase{"MS Sans Serif", {"MS Sans Serif", -11}, "Cabin-Regular"},
        StandInCase{"MS Sans Serif bold", {"MS Sans Serif", -11, {fsBold}}, "Cabin-Bold"},
        StandInCase{
            "Arial bold underlined", {"Arial", -16, {fsBold, fsUnderline}}, "LiberationSans-Bold"},
        StandInCase{
            "arial in lower case, italic", {"arial", -12, {fsItalic}}, "LiberationSans-Italic"},
        StandInCase{"Impact always bold", {"Impact", -13}, "OpenSans-CondBold"},
        StandInCase{"Impact bold", {"Impact", -40, {fsBold}}, "OpenSans-CondBold"},
        StandInCase{"Lucida Console bold", {"Lucida Console", -8, {fsBold}}, "OxygenMono-Regular"}),
    PrintedName());

TEST(StandInFor, NamesTheStandInOrTheFamilyItself) {
  EXPECT_EQ(StandInFor("MS Sans Serif"), "Cabin");
  EXPECT_EQ(StandInFor("Impact"), "Open Sans Condensed");
  EXPECT_EQ(StandInFor("Lucida Console"), "Oxygen Mono");
  EXPECT_EQ(StandInFor("Arial"), "Liberation Sans");
  EXPECT_EQ(StandInFor("DejaVu Serif"), "DejaVu Serif");
}

// A file name alone would not prove that the fallback is usable, so the same font must also
// measure wider than zero and leave ink.
TEST_F(FontLibraryTest, UnknownFamilyFallsBackToAnInstalledFont) {
  const FontSpec missing{"No Such Family Zq", -14, {}, clBlack};
  EXPECT_FALSE(fonts.FileFor(missing).empty());
  EXPECT_GT(fonts.TextExtent(missing, "Hello").Width, 0);
  EXPECT_FALSE(InkBounds(Draw(missing, "Hello")).IsEmpty());
}

// Not a fixture test: the library has to be created while FONTCONFIG_FILE points to a
// configuration that lists no font directories.
TEST(FontLibraryWithoutFonts, UsesTheBuiltInFaceAndSaysSoOncePerFamily) {
  // The process id keeps test processes that run side by side from writing the same file.
  const std::filesystem::path config = std::filesystem::path(::testing::TempDir()) /
                                       ("nofonts-" + std::to_string(getpid()) + ".conf");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the library can read it.
  std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
  const char* previous = std::getenv("FONTCONFIG_FILE");
  // The value is copied because the pointer from getenv may go stale once setenv changes the
  // variable. An empty optional means that it was not set at all, which is restored differently
  // from an empty value.
  const std::optional<std::string> saved =
      previous ? std::optional(std::string(previous)) : std::nullopt;
  setenv("FONTCONFIG_FILE", config.c_str(), 1);
  ::testing::internal::CaptureStderr();
  {
    // The inner scope ends the library's life before the captured output is fetched, so whatever
    // it prints up to its destruction is counted.
    FontLibrary fonts;
    // Underlined, so that the comparison with the built-in face covers the line as well as the
    // letters.
    const FontSpec font{"Arial", -16, {fsUnderline}, clGreen};
    EXPECT_EQ(fonts.FileFor(font), "");
    EXPECT_TRUE(fonts.UsesBuiltInFace(font));
    EXPECT_EQ(fonts.TextExtent(font, "START"), BuiltInTextExtent(font, "START"));
    // A second height of the same family: the message is due once per family, so this call must
    // not add another.
    EXPECT_EQ(fonts.TextExtent({"Arial", -12}, "START"),
              BuiltInTextExtent({"Arial", -12}, "START"));

    TBitmap ours(40, 20);
    fonts.TextOut(ours.View(), ours.View().Bounds(), 2, 3, font, "START");
    TBitmap builtIn(40, 20);
    BuiltInTextOut(builtIn.View(), builtIn.View().Bounds(), 2, 3, font, "START");
    EXPECT_EQ(ours, builtIn);
    // Two blank bitmaps would be equal too; this shows that something was drawn.
    EXPECT_NE(ours, TBitmap(40, 20));
  }
  const std::string said = ::testing::internal::GetCapturedStderr();
  // The environment belongs to the whole process, so it is put back for the tests that run after
  // this one.
  if (saved) {
    setenv("FONTCONFIG_FILE", saved->c_str(), 1);
  } else {
    unsetenv("FONTCONFIG_FILE");
  }
  EXPECT_NE(said.find("Arial"), std::string::npos) << said;
  // One newline means one message, although two heights of Arial were used and the library was
  // asked for a file, for extents and for drawing.
  EXPECT_EQ(std::ranges::count(said, '\n'), 1) << said;
}

// The unknown family matters here: with fonts installed it falls back to one of them, and the
// built-in face stays out of use.
TEST_F(FontLibraryTest, InstalledFontsAreNotTheBuiltInFace) {
  EXPECT_FALSE(fonts.UsesBuiltInFace(start));
  EXPECT_FALSE(fonts.UsesBuiltInFace({"No Such Family Zq", -14}));
}

// --- Measuring ------------------------------------------------------------

TEST_F(FontLibraryTest, ExtentWidensWithTextAndKeepsTheCellHeight) {
  // Empty text has no width but keeps the full line height, so a layout that reads the height does
  // not collapse when a caption is empty.
  const TSize empty = fonts.TextExtent(start, "");
  const TSize one = fonts.TextExtent(start, "S");
  const TSize five = fonts.TextExtent(start, "START");
  EXPECT_EQ(empty.Width, 0);
  EXPECT_GT(one.Width, 0);
  EXPECT_GT(five.Width, one.Width);
  EXPECT_GT(five.Height, 16);  // ascent + descent of a 16-pixel em
  EXPECT_EQ(empty.Height, five.Height);
  EXPECT_EQ(one.Height, five.Height);
  EXPECT_GT(fonts.TextExtent({"Arial", -32, {fsBold}}, "START").Width, five.Width);
}

// Measured one at a time, the letters have no neighbour to kern with, so the sum is the unkerned
// width. The strict comparison asks for a saving that survives rounding at this size.
TEST_F(FontLibraryTest, KerningPullsPairsTogether) {
  const FontSpec arial{"Arial", -16};
  EXPECT_LT(fonts.TextExtent(arial, "AV").Width,
            fonts.TextExtent(arial, "A").Width + fonts.TextExtent(arial, "V").Width);
}

TEST_F(FontLibraryTest, PositiveHeightIsTheCellHeight) {
  for (int cell : {10, 14, 19, 30}) {
    const int height = fonts.TextExtent({"MS Sans Serif", cell}, "x").Height;
    // One pixel either way is accepted: a cell of 19 may come out as 18, 19 or 20.
    EXPECT_LE(std::abs(height - cell), 1) << cell;
  }
}

// --- Drawing --------------------------------------------------------------

TEST_F(FontLibraryTest, InkIsInTheFontColourInsideTheCell) {
  // Red on white makes every blend easy to check: both colours have red at 255, so that channel
  // stays put whatever the coverage.
  const FontSpec red{"Arial", -16, {fsBold}, clRed};
  const TBitmap bitmap = Draw(red, "START", {10, 10});
  const TSize extent = fonts.TextExtent(red, "START");
  const TRect ink = InkBounds(bitmap);
  ASSERT_FALSE(ink.IsEmpty());
  // Intersecting with the cell gives the ink back unchanged only if no ink lies outside it.
  EXPECT_EQ(ink.Intersect(TRect::FromBounds(10, 10, extent.Width, extent.Height)), ink);
  // Ink over more than half the extent rules out a drawing that lost most of its letters.
  EXPECT_GT(ink.Width(), extent.Width / 2);
  // Both kinds of pixel must turn up: solid ones inside the strokes and blended ones at the edges.
  // The small captions further down must have no blended pixels.
  bool fullInk = false;
  bool edge = false;
  for (int y = ink.Top; y < ink.Bottom; ++y) {
    for (int x = ink.Left; x < ink.Right; ++x) {
      const Pixel p = bitmap.At(x, y);
      // Coverage blends white towards red: red stays, green and blue fall together.
      EXPECT_EQ(RedOf(p), 255);
      EXPECT_EQ(GreenOf(p), BlueOf(p));
      fullInk = fullInk || p == ToPixel(clRed);
      edge = edge || (p != ToPixel(clRed) && p != kWhite);
    }
  }
  EXPECT_TRUE(fullInk);
  EXPECT_TRUE(edge);  // smooth edges: partial coverage blends
}

TEST_F(FontLibraryTest, DrawsOnlyInsideTheClip) {
  // The text starts at x = 10, so the clip keeps its first 20 columns, 10 to 29, and cuts the
  // rest.
  const TRect clip{0, 0, 30, 70};
  const TBitmap clipped = Draw(start, "START", {10, 10}, clip);
  const TBitmap whole = Draw(start, "START", {10, 10});
  for (int y = 0; y < whole.Height(); ++y) {
    for (int x = 0; x < whole.Width(); ++x) {
      // Inside the clip the pixels must equal those of the unclipped drawing, so clipping may not
      // shift the text or change its blending; outside it the bitmap stays white.
      EXPECT_EQ(clipped.At(x, y), clip.Contains({x, y}) ? whole.At(x, y) : kWhite) << x << "," << y;
    }
  }
}

TEST_F(FontLibraryTest, UnderlineAndStrikeOutRunAcrossTheAdvance) {
  const TSize extent = fonts.TextExtent(start, "START");
  // The ink of the same text without lines tells where the letters end, which is what the line
  // positions are measured against.
  const TRect plain = InkBounds(Draw(start, "START"));

  FontSpec underlined = start;
  // Assigning Style replaces the whole set, so fsBold is repeated; without it the regular face
  // would be drawn and its advance would not match the extent taken above.
  underlined.Style = {fsBold, fsUnderline};
  const std::vector<int> under =
      FullRows(Draw(underlined, "START"), 10, extent.Width, ToPixel(clGreen));
  ASSERT_FALSE(under.empty());
  // Bottom is one past the last inked row, so a line in that very row already counts as below the
  // letters.
  EXPECT_GE(under.front(), plain.Bottom);       // below the letters' baseline
  EXPECT_LT(under.back(), 10 + extent.Height);  // inside the cell

  FontSpec struck = start;
  struck.Style = {fsBold, fsStrikeOut};
  const std::vector<int> strike =
      FullRows(Draw(struck, "START"), 10, extent.Width, ToPixel(clGreen));
  ASSERT_FALSE(strike.empty());
  // The strike must lie between the top of the letters and just below their middle. For ink with
  // Top 12 and Bottom 24 the middle is 18, so the rows allowed are 15 to 20.
  const int middle = (plain.Top + plain.Bottom) / 2;
  EXPECT_GT(strike.front(), plain.Top + 2);
  EXPECT_LE(strike.back(), middle + 2);

  // Leading and trailing spaces are struck through too.
  const int spaced = fonts.TextExtent(struck, " [Bip] ").Width;
  EXPECT_FALSE(FullRows(Draw(struck, " [Bip] "), 10, spaced, ToPixel(clGreen)).empty());
}

TEST_F(FontLibraryTest, GlyphCacheRendersEachCharacterOnce) {
  const TBitmap first = Draw(start, "START");
  // The fixture's library is new for this test, so the count starts with this first draw. START
  // has five characters, but T occurs twice and is rendered once.
  const std::size_t rendered = fonts.RenderedGlyphCount();
  EXPECT_EQ(rendered, 4u);  // S, T, A, R
  const TBitmap second = Draw(start, "START");
  EXPECT_EQ(first, second);
  EXPECT_EQ(fonts.RenderedGlyphCount(), rendered);
  // The same four letters in another order: measuring shares the cache with drawing and renders
  // nothing new.
  fonts.TextExtent(start, "TSAR");
  EXPECT_EQ(fonts.RenderedGlyphCount(), rendered);
}

struct PixelsCase {
  const char* what;
  FontSpec font;
  const char* text;
  // The rows also state the expected extent: their number is the cell's height and the length of
  // the first is its width, so the blank margins count. The case "100" is 23 by 14.
  std::vector<std::string> rows;  // the cell: '#' in the font's colour, '.' white
};
void PrintTo(const PixelsCase& c, std::ostream* os) {
  *os << c.what;
}  // names the ctest case

class CaptionPixelsTest : public FontLibraryTest,
                          public ::testing::WithParamInterface<PixelsCase> {};

// The window's small captions pixel for pixel, as a person sees them at 1:1:
// the hinting, the one-bit rendering, the widened bold strokes, the letters
// set apart and each glyph's place in the cell all show here. (Debian 12's
// fonts-cabin, fonts-liberation2 and fonts-open-sans.)
TEST_P(CaptionPixelsTest, DrawsTheCellAsSeen) {
  const PixelsCase& c = GetParam();
  const TSize extent = fonts.TextExtent(c.font, c.text);
  // A wrong extent ends the test here, before a bitmap of the wrong size is compared row by row.
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  ASSERT_EQ(extent,
            (TSize{static_cast<int>(c.rows.front().size()), static_cast<int>(c.rows.size())}));
  // The bitmap is exactly the cell, with the text at its origin, so the column and row of a pixel
  // are its place in the picture.
  TBitmap bitmap(extent.Width, extent.Height);
  fonts.TextOut(bitmap.View(), bitmap.View().Bounds(), 0, 0, c.font, c.text);
  std::vector<std::string> seen;
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::string row;
    for (int x = 0; x < bitmap.Width(); ++x) {
      const Pixel p = bitmap.At(x, y);
      // Any third colour becomes '?', which no expected row contains, so a blended pixel fails and
      // shows where it is in the printed picture.
      row += p == kWhite ? '.' : p == ToPixel(c.font.Color) ? '#' : '?';
    }
    seen.push_back(row);
  }
  EXPECT_EQ(seen, c.rows);
}

// One row of text a row of pixels.
// clang-format off
INSTANTIATE_TEST_SUITE_P(FontLibrary, CaptionPixelsTest, ::testing::Values(
    PixelsCase{"beep switch", {"MS Sans Serif", -11, {}, clMaroon}, " [Bip] ", {
         "...........................",
         "...........................",
         "...###...............###...",
         "...#...####...#........#...",
         "...#...#..#............#...",
         "...#...#..#...#.####...#...",
         "...#...####...#.#..#...#...",
         "...#...#...#..#.#...#..#...",
         "...#...#...#..#.#...#..#...",
         "...#...#...#..#.#..#...#...",
         "...#...####...#.####...#...",
         "...#............#......#...",
         "...###..........#....###...",
         "................#.........."}},
    PixelsCase{"seconds unit", {"MS Sans Serif", -11, {}, clBlack}, "sec(s)", {
         "............................",
         "............................",
         "..................#......#..",
         "..................#.......#.",
         "..................#.......#.",
         ".###..####..####.#...###..#.",
         "#.....#..#..#....#..#.....#.",
         ".##..#####.#.....#...##...#.",
         "..##.#.....#.....#....##..#.",
         "...#..#.....#.....#....#..#.",
         "####...###..####..#.####..#.",
         "..................#......#..",
         "............................",
         "............................"}},
    PixelsCase{"tempo", {"MS Sans Serif", -11, {fsBold}, clBlack}, "100", {
         ".......................",
         ".......................",
         ".......................",
         "..##...#####....#####..",
         ".###..###.##...###.##..",
         "..##..##..###..##..###.",
         "..##..##...##..##...##.",
         "..##..##...##..##...##.",
         "..##..##..###..##..###.",
         "..##..###.##...###.##..",
         "..##...#####....#####..",
         ".......................",
         ".......................",
         "......................."}},
    PixelsCase{"per minute", {"Arial", -12, {}, clBlack}, "/mn", {
         ".....................",
         ".....................",
         "..#..................",
         "..#..................",
         ".#..#.###.###..#####.",
         ".#..##..##..#..#...#.",
         ".#..#...#...#..#...#.",
         ".#..#...#...#..#...#.",
         ".#..#...#...#..#...#.",
         "#...#...#...#..#...#.",
         "#...#...#...#..#...#.",
         ".....................",
         ".....................",
         "....................."}},
    PixelsCase{"seconds count", {"Impact", -13, {}, clBlue}, "58", {
         "............",
         "............",
         "............",
         "............",
         "............",
         ".####..####.",
         ".#.....#..#.",
         ".#.....#..#.",
         ".####..####.",
         "...##...##..",
         "....#..#.##.",
         "....#.##..##",
         ".#.##..#..#.",
         ".###...####.",
         "............",
         "............",
         "............",
         "............"}}),
    PrintedName());
// clang-format on

struct SmallTextCase {
  const char* what;
  FontSpec font;
  const char* text;
};
void PrintTo(const SmallTextCase& c, std::ostream* os) {
  *os << c.what;
}  // names the ctest case

class SmallTextTest : public FontLibraryTest,
                      public ::testing::WithParamInterface<SmallTextCase> {};

// The window's small text is drawn in whole pixels: every pixel it touches is
// its colour, none a pale blend of it.
TEST_P(SmallTextTest, IsSolidInItsColour) {
  const SmallTextCase& c = GetParam();
  const TBitmap bitmap = Draw(c.font, c.text);
  // Counting the ink keeps an empty bitmap, which has no wrongly coloured pixel, from passing.
  int ink = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      if (bitmap.At(x, y) == kWhite) continue;
      EXPECT_EQ(bitmap.At(x, y), ToPixel(c.font.Color)) << x << "," << y;
      ++ink;
    }
  }
  EXPECT_GT(ink, 20);
}

// Besides the captions checked pixel by pixel above there is a struck one, so the strike line must
// be solid as well.
INSTANTIATE_TEST_SUITE_P(
    FontLibrary, SmallTextTest,
    ::testing::Values(SmallTextCase{"beep switch", {"MS Sans Serif", -11, {}, clMaroon}, " [Bip] "},
                      SmallTextCase{"struck beep switch",
                                    {"MS Sans Serif", -11, {fsStrikeOut}, clMaroon},
                                    " [Bip] "},
                      SmallTextCase{"seconds unit", {"MS Sans Serif", -11, {}, clBlack}, "sec(s)"},
                      SmallTextCase{"tempo", {"MS Sans Serif", -11, {fsBold}, clBlack}, "100"},
                      SmallTextCase{"per minute", {"Arial", -12, {}, clBlack}, "/mn"},
                      SmallTextCase{"seconds count", {"Impact", -13, {}, clBlue}, "58"}),
    PrintedName());

// The pieces of ink that do not touch, across or at a corner.
int InkPieces(const TBitmap& bitmap) {
  // A flood fill over eight neighbours. There is one flag per pixel, stored row by row, so (x, y)
  // is at y * Width + x.
  std::vector<bool> seen(static_cast<std::size_t>(bitmap.Width()) * bitmap.Height());
  auto unseenInk = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= bitmap.Width() || y >= bitmap.Height()) return false;
    if (bitmap.At(x, y) == kWhite || seen[y * bitmap.Width() + x]) return false;
    seen[y * bitmap.Width() + x] = true;
    return true;
  };
  int pieces = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      if (!unseenInk(x, y)) continue;
      // Ink not reached by an earlier fill starts a new piece, and the loop below then marks all
      // that is joined to it.
      ++pieces;
      std::vector<TPoint> todo{{x, y}};
      while (!todo.empty()) {
        const TPoint p = todo.back();
        todo.pop_back();
        // The 3 by 3 block includes the corners, which hold a slanted stroke together: the slash
        // of "/mn" steps from column 2 to 1 to 0 and joins only at corners. The centre is already
        // marked and is passed over.
        for (int ny = p.Y - 1; ny <= p.Y + 1; ++ny) {
          for (int nx = p.X - 1; nx <= p.X + 1; ++nx) {
            if (unseenInk(nx, ny)) todo.push_back({nx, ny});
          }
        }
      }
    }
  }
  return pieces;
}

struct ApartCase {
  FontSpec font;
  const char* text;
  int pieces;  // one a letter, two for an i
};
void PrintTo(const ApartCase& c, std::ostream* os) {
  *os << c.text;
}  // names the ctest case

class LettersApartTest : public FontLibraryTest, public ::testing::WithParamInterface<ApartCase> {};

// Drawn in whole pixels, letters whose ink would touch are set a pixel apart,
// so that "c(" does not read as "d".
TEST_P(LettersApartTest, EachLetterStandsApart) {
  const ApartCase& c = GetParam();
  // Fewer pieces than expected means that letters touch; more means that a letter has fallen
  // apart.
  EXPECT_EQ(InkPieces(Draw(c.font, c.text)), c.pieces);
}

// "Minutes" has seven letters and the dot of its i, so 8 pieces; " [Bip] " has five visible
// characters and a dot, so 6, and its spaces add none.
INSTANTIATE_TEST_SUITE_P(FontLibrary, LettersApartTest,
                         ::testing::Values(ApartCase{{"MS Sans Serif", -11}, "sec(s)", 6},
                                           ApartCase{{"MS Sans Serif", -11}, " [Bip] ", 6},
                                           ApartCase{{"MS Sans Serif", -11}, "Minutes", 8},
                                           ApartCase{{"Arial", -12}, "/mn", 3}),
                         PrintedName());

// Hinted for whole pixels, a small bold face's stems come out one pixel wide
// like the regular's: its strokes are widened so that bold still shows.
TEST_F(FontLibraryTest, SmallBoldTextIsHeavierThanRegular) {
  const int regular = InkCount(Draw({"MS Sans Serif", -11, {}, clBlack}, "100"));
  const int bold = InkCount(Draw({"MS Sans Serif", -11, {fsBold}, clBlack}, "100"));
  // Bold needs more than five quarters of the regular ink. In whole numbers, 40 regular pixels set
  // the bar at 50, so 51 pass.
  EXPECT_GT(bold, regular * 5 / 4);
}

// Captions are Latin-1: "\xC1" is a capital A with an acute accent, which
// rises above the font's ascent at this size; it stays on the A's baseline.
TEST_F(FontLibraryTest, LettersRisingAboveTheAscentKeepTheBaseline) {
  // The letter A ends on the baseline, so the bottom of its ink shows where the baseline is.
  const TRect accented = InkBounds(Draw(start, "\xC1"));
  const TRect plain = InkBounds(Draw(start, "A"));
  EXPECT_EQ(accented.Bottom, plain.Bottom);
  // At least three rows higher, so the accent was drawn and not cut off at the top of the cell.
  EXPECT_LT(accented.Top, plain.Top - 2);
}

TEST_F(FontLibraryTest, TextIsPlacedAtItsCellCorner) {
  // The corner moves by 13 and 21, and the ink must move by the same amounts. They differ, so
  // mixing up x and y would show.
  const TRect atOrigin = InkBounds(Draw(start, "START", {10, 10}));
  const TRect moved = InkBounds(Draw(start, "START", {23, 31}));
  EXPECT_EQ(moved, atOrigin.Offset(13, 21));
}

}  // namespace
