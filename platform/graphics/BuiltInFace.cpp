/*
 * Measures and draws text from glyph patterns compiled into the program. Both entry points take
 * the same path: Scale turns the font height into a whole factor, GlyphFor maps each byte to a
 * pattern, and Advance moves on by the width of that pattern's ink. Sharing these steps is what
 * keeps a measured width equal to the distance the pen travels when drawing. Nothing is kept
 * between calls, and the patterns are checked at compile time.
 */
#include "platform/graphics/BuiltInFace.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace {

// A separator follows each row of a pattern but the last, so stepping down one row means
// kGlyphWidth + 1 characters.
constexpr int kGlyphWidth = 5;
constexpr int kRows = 8;  // 7 above the baseline, 1 below
// Used for a glyph without ink, such as the space, which has no inked width to measure.
constexpr int kSpaceAdvance = 3;
// This is the descender row, so an underline runs through the tails of g, p and y.
constexpr int kUnderlineRow = 7;
constexpr int kStrikeOutRow = 4;  // the middle of the lower case

// The printable ASCII characters from ' ' to '~', each as its eight rows of
// five pixels, top first: '#' is ink.
constexpr std::array<std::string_view, 95> kGlyphs = {
    "..... ..... ..... ..... ..... ..... ..... .....",  // ' '
    "..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#.. .....",  // !
    ".#.#. .#.#. ..... ..... ..... ..... ..... .....",  // "
    ".#.#. .#.#. ##### .#.#. ##### .#.#. .#.#. .....",  // #
    "..#.. .#### #.#.. .###. ..#.# ####. ..#.. .....",  // $
    "##... ##..# ...#. ..#.. .#... #..## ...## .....",  // %
    ".##.. #..#. #.#.. .#... #.#.# #..#. .##.# .....",  // &
    "..#.. ..#.. ..... ..... ..... ..... ..... .....",  // '
    "...#. ..#.. .#... .#... .#... ..#.. ...#. .....",  // (
    ".#... ..#.. ...#. ...#. ...#. ..#.. .#... .....",  // )
    "..... ..#.. #.#.# .###. #.#.# ..#.. ..... .....",  // *
    "..... ..#.. ..#.. ##### ..#.. ..#.. ..... .....",  // +
    "..... ..... ..... ..... ..... .##.. ..#.. .#...",  // ,
    "..... ..... ..... ##### ..... ..... ..... .....",  // -
    "..... ..... ..... ..... ..... .##.. .##.. .....",  // .
    "..... ....# ...#. ..#.. .#... #.... ..... .....",  // /
    ".###. #...# #..## #.#.# ##..# #...# .###. .....",  // 0
    "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###. .....",  // 1
    ".###. #...# ....# ...#. ..#.. .#... ##### .....",  // 2
    "##### ...#. ..#.. ...#. ....# #...# .###. .....",  // 3
    "...#. ..##. .#.#. #..#. ##### ...#. ...#. .....",  // 4
    "##### #.... ####. ....# ....# #...# .###. .....",  // 5
    "..##. .#... #.... ####. #...# #...# .###. .....",  // 6
    "##### ....# ...#. ..#.. .#... .#... .#... .....",  // 7
    ".###. #...# #...# .###. #...# #...# .###. .....",  // 8
    ".###. #...# #...# .#### ....# ...#. .##.. .....",  // 9
    "..... .##.. .##.. ..... .##.. .##.. ..... .....",  // :
    "..... .##.. .##.. ..... .##.. ..#.. .#... .....",  // ;
    "...#. ..#.. .#... #.... .#... ..#.. ...#. .....",  // <
    "..... ..... ##### ..... ##### ..... ..... .....",  // =
    ".#... ..#.. ...#. ....# ...#. ..#.. .#... .....",  // >
    ".###. #...# ....# ...#. ..#.. ..... ..#.. .....",  // ?
    ".###. #...# ....# .##.# #.#.# #.#.# .###. .....",  // @
    ".###. #...# #...# ##### #...# #...# #...# .....",  // A
    "####. #...# #...# ####. #...# #...# ####. .....",  // B
    ".###. #...# #.... #.... #.... #...# .###. .....",  // C
    "###.. #..#. #...# #...# #...# #..#. ###.. .....",  // D
    "##### #.... #.... ####. #.... #.... ##### .....",  // E
    "##### #.... #.... ####. #.... #.... #.... .....",  // F
    ".###. #...# #.... #.### #...# #...# .#### .....",  // G
    "#...# #...# #...# ##### #...# #...# #...# .....",  // H
    ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###. .....",  // I
    "..### ...#. ...#. ...#. ...#. #..#. .##.. .....",  // J
    "#...# #..#. #.#.. ##... #.#.. #..#. #...# .....",  // K
    "#.... #.... #.... #.... #.... #.... ##### .....",  // L
    "#...# ##.## #.#.# #.#.# #...# #...# #...# .....",  // M
    "#...# #...# ##..# #.#.# #..## #...# #...# .....",  // N
    ".###. #...# #...# #...# #...# #...# .###. .....",  // O
    "####. #...# #...# ####. #.... #.... #.... .....",  // P
    ".###. #...# #...# #...# #.#.# #..#. .##.# .....",  // Q
    "####. #...# #...# ####. #.#.. #..#. #...# .....",  // R
    ".#### #.... #.... .###. ....# ....# ####. .....",  // S
    "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#.. .....",  // T
    "#...# #...# #...# #...# #...# #...# .###. .....",  // U
    "#...# #...# #...# #...# #...# .#.#. ..#.. .....",  // V
    "#...# #...# #...# #.#.# #.#.# #.#.# .#.#. .....",  // W
    "#...# #...# .#.#. ..#.. .#.#. #...# #...# .....",  // X
    "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#.. .....",  // Y
    "##### ....# ...#. ..#.. .#... #.... ##### .....",  // Z
    ".###. .#... .#... .#... .#... .#... .###. .....",  // [
    "..... #.... .#... ..#.. ...#. ....# ..... .....",  // backslash
    ".###. ...#. ...#. ...#. ...#. ...#. .###. .....",  // ]
    "..#.. .#.#. #...# ..... ..... ..... ..... .....",  // ^
    "..... ..... ..... ..... ..... ..... ..... #####",  // _
    ".#... ..#.. ..... ..... ..... ..... ..... .....",  // `
    "..... ..... .##.. ...#. .###. #..#. .###. .....",  // a
    "#.... #.... ###.. #..#. #..#. #..#. ###.. .....",  // b
    "..... ..... .###. #.... #.... #.... .###. .....",  // c
    "...#. ...#. .###. #..#. #..#. #..#. .###. .....",  // d
    "..... ..... .##.. #..#. ####. #.... .###. .....",  // e
    "..##. .#... ###.. .#... .#... .#... .#... .....",  // f
    "..... ..... .###. #..#. #..#. .###. ...#. .##..",  // g
    "#.... #.... ###.. #..#. #..#. #..#. #..#. .....",  // h
    "..#.. ..... .##.. ..#.. ..#.. ..#.. .###. .....",  // i
    "...#. ..... ..##. ...#. ...#. ...#. #..#. .##..",  // j
    "#.... #.... #..#. #.#.. ##... #.#.. #..#. .....",  // k
    ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###. .....",  // l
    "..... ..... ##.#. #.#.# #.#.# #...# #...# .....",  // m
    "..... ..... ###.. #..#. #..#. #..#. #..#. .....",  // n
    "..... ..... .##.. #..#. #..#. #..#. .##.. .....",  // o
    "..... ..... ###.. #..#. #..#. ###.. #.... #....",  // p
    "..... ..... .###. #..#. #..#. .###. ...#. ...#.",  // q
    "..... ..... #.##. ##... #.... #.... #.... .....",  // r
    "..... ..... .###. #.... .##.. ...#. ###.. .....",  // s
    ".#... .#... ###.. .#... .#... .#... ..##. .....",  // t
    "..... ..... #..#. #..#. #..#. #..#. .###. .....",  // u
    "..... ..... #...# #...# #...# .#.#. ..#.. .....",  // v
    "..... ..... #...# #...# #.#.# #.#.# .#.#. .....",  // w
    "..... ..... #...# .#.#. ..#.. .#.#. #...# .....",  // x
    "..... ..... #..#. #..#. #..#. .###. ...#. .##..",  // y
    "..... ..... ####. ...#. .##.. #.... ####. .....",  // z
    "...#. ..#.. ..#.. .#... ..#.. ..#.. ...#. .....",  // {
    "..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#.. .....",  // |
    ".#... ..#.. ..#.. ...#. ..#.. ..#.. .#... .....",  // }
    "..... ..... .#... #.#.# ...#. ..... ..... .....",  // ~
};
// Inks all five columns, so it advances by 6 at scale 1.
constexpr std::string_view kNoGlyph = "##### #...# #...# #...# #...# #...# ##### .....";

// Every glyph is eight rows of five, each row a run of '#' and '.'.
constexpr bool WellFormed(std::string_view glyph) {
  // Eight rows of five and the seven separators between them: 8 * 6 - 1 = 47 characters.
  if (glyph.size() != kRows * (kGlyphWidth + 1) - 1) return false;
  for (std::size_t i = 0; i < glyph.size(); ++i) {
    // Separators sit at 5, 11, 17 and so on, where the remainder by 6 is 5.
    const bool gap = i % (kGlyphWidth + 1) == kGlyphWidth;
    if (gap ? glyph[i] != ' ' : glyph[i] != '#' && glyph[i] != '.') return false;
  }
  return true;
}
// A malformed pattern stops the build here, and so does a missing one, since the array would end
// in an empty view. Ink relies on this and does no checks of its own.
static_assert(std::ranges::all_of(kGlyphs, WellFormed) && WellFormed(kNoGlyph));

std::string_view GlyphFor(char c) {
  const auto code = static_cast<std::uint8_t>(c);
  // The table must stay in character code order: 'A' is 0x41 and takes entry 33. Text is read byte
  // by byte, so a UTF-8 character of two bytes shows as two boxes.
  return code >= 0x20 && code <= 0x7E ? kGlyphs[code - 0x20] : kNoGlyph;
}

bool Ink(std::string_view glyph, int column, int row) {
  // Column 2 of row 3 is character 3 * 6 + 2 = 20. The column must stay below 5, or the separator
  // or the next row is read.
  return glyph[static_cast<std::size_t>(row * (kGlyphWidth + 1) + column)] == '#';
}

// The columns a glyph's ink takes; the face is proportional, so that the
// window's captions fit the boxes their fonts gave them.
struct Columns {
  // The range starts out empty, with first beyond last, so that the first inked column found sets
  // both ends.
  int first = kGlyphWidth;
  int last = -1;
};

Columns InkColumns(std::string_view glyph) {
  Columns columns;
  for (int column = 0; column < kGlyphWidth; ++column) {
    for (int row = 0; row < kRows; ++row) {
      if (!Ink(glyph, column, row)) continue;
      columns.first = std::min(columns.first, column);
      columns.last = std::max(columns.last, column);
    }
  }
  return columns;
}

// The ink's width and a column of spacing, in the face's pixels; bold adds a
// screen pixel, which its thicker strokes take.
int Advance(std::string_view glyph, int scale, bool bold) {
  const Columns columns = InkColumns(glyph);
  // The 2 is one to count both end columns and one for spacing: 'i' inks columns 1 to 3, which
  // gives 3 - 1 + 2 = 4.
  const int width = columns.last < 0 ? kSpaceAdvance : columns.last - columns.first + 2;
  // The bold pixel is added after scaling, because strokes thicken by one screen pixel at any
  // scale: a bold 'i' at scale 2 takes 4 * 2 + 1 = 9.
  return width * scale + (bold ? 1 : 0);
}

// Whole pixels per pixel of the face: one up to 23-pixel text, then one more
// for every 12 pixels, so that large counts stay large.
int Scale(const FontSpec& font) {
  // The sign is dropped, so -24 and 24 both give scale 2. Zero stands for the default height.
  const int size = std::abs(font.Height == 0 ? FontSpec{}.Height : font.Height);
  // Without the lower bound the default height would give 11 / 12 = 0, and the text would have no
  // size.
  return std::max(1, size / 12);
}

}  // namespace

// Adds up the advances that BuiltInTextOut moves its pen by, so the two must change together. The
// spacing after the last character is included. Empty text is 0 wide but still a full cell high.
TSize BuiltInTextExtent(const FontSpec& font, std::string_view text) {
  const int scale = Scale(font);
  const bool bold = font.Style.Contains(fsBold);
  int width = 0;
  for (const char c : text) width += Advance(GlyphFor(c), scale, bold);
  return {width, kRows * scale};
}

void BuiltInTextOut(PixelView target, const TRect& clip, int x, int y, const FontSpec& font,
                    std::string_view text) {
  const int scale = Scale(font);
  const bool bold = font.Style.Contains(fsBold);
  const int thicken = bold ? 1 : 0;
  // Row does no bounds check, so every write below depends on this rectangle lying inside the
  // target.
  const TRect area = clip.Intersect(target.Bounds());
  const Pixel color = ToPixel(font.Color);
  auto fill = [&](const TRect& r) {
    // Each block is clipped by itself, so a glyph that is partly outside still shows the rest.
    const TRect visible = r.Intersect(area);
    if (visible.IsEmpty()) return;
    for (int row = visible.Top; row < visible.Bottom; ++row) {
      std::fill(target.Row(row) + visible.Left, target.Row(row) + visible.Right, color);
    }
  };
  int pen = x;
  for (const char c : text) {
    const std::string_view glyph = GlyphFor(c);
    // Moves the pattern left so that its first inked column lands on the pen: 'i' begins at column
    // 1, so at scale 2 its left is pen - 2. A space has no ink, so its value here is never used.
    const int left = pen - InkColumns(glyph).first * scale;
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kGlyphWidth; ++column) {
        if (Ink(glyph, column, row)) {
          // Bold widens each block to the right only. The extra pixel is overdrawn where the next
          // column is inked too, and shows at the right edge of a stroke.
          fill(TRect::FromBounds(left + column * scale, y + row * scale, scale + thicken, scale));
        }
      }
    }
    pen += Advance(glyph, scale, bold);
  }
  // The lines span the whole advance, trailing spacing included, and vanish for empty text.
  const int width = pen - x;
  if (font.Style.Contains(fsUnderline)) {
    // At scale 2 this covers rows 14 and 15 of a 16-row cell, so the line stays within the
    // measured height.
    fill(TRect::FromBounds(x, y + kUnderlineRow * scale, width, scale));
  }
  if (font.Style.Contains(fsStrikeOut)) {
    fill(TRect::FromBounds(x, y + kStrikeOutRow * scale, width, scale));
  }
}
