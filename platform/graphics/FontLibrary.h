#pragma once
// FontLibrary: resolves font families to font files with fontconfig, opens
// them with FreeType at the font's pixel height, caches rendered glyphs, and
// measures and draws text.
//
// The window names Windows families; those that Debian lacks are answered by
// stand-ins chosen for the boxes they give the window's captions (see
// StandInFor). Small text of a stand-in is hinted for whole pixels and drawn
// without anti-aliasing, so that it is solid in its colour, and two letters
// whose ink would touch are set a pixel apart, so that each reads. A family that
// cannot be found at all falls back to any installed font; with none, text is
// measured and drawn with the built-in face (BuiltInFace.h), and one line per
// family goes to standard error.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Font.h"

class FontLibrary {
 public:
  FontLibrary();
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  // The size of the text's cell: the advance width and the font's height
  // (ascent + descent).
  TSize TextExtent(const FontSpec& font, std::string_view text);
  // Draws text with its cell's top-left corner at (x, y) of the target, in
  // font.Color, blending the glyphs' coverage; only pixels inside `clip`
  // change. Underline and strike-out lines are drawn across the advance.
  void TextOut(PixelView target, const TRect& clip, int x, int y, const FontSpec& font,
               std::string_view text);

  // Whether no font file answers this font, so that its text is measured and
  // drawn with the built-in face.
  bool UsesBuiltInFace(const FontSpec& font);
  // The font file that the family and style resolve to (for diagnostics and
  // tests); empty when none.
  std::string FileFor(const FontSpec& font);
  // How many glyphs have been rendered so far: each one once per face and
  // character, however often it is drawn.
  std::size_t RenderedGlyphCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The family asked for with the family we install in its place, or the name
// itself when it needs none: "MS Sans Serif" -> "Cabin", "Arial" ->
// "Liberation Sans", "Impact" -> "Open Sans Condensed" (always bold),
// "Lucida Console" -> "Oxygen Mono".
std::string StandInFor(const std::string& family);
