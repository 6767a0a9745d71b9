#pragma once
// BuiltInFace: a pixel face of our own, used when no font file can be found at
// all, so that the window still reads. Capitals are 5 x 7 pixels, most small
// letters 4 x 5, on cells eight rows high (one row for descenders) and as wide
// as each letter's ink and a column of spacing, scaled by whole pixels as the
// font grows. Bold thickens each stroke by a pixel; underline and strike-out
// are drawn as with any font. Characters outside printable ASCII are drawn as
// a hollow box.

#include <string_view>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Font.h"

// The size of the text's cell in the built-in face.
TSize BuiltInTextExtent(const FontSpec& font, std::string_view text);
// Draws text with its cell's top-left corner at (x, y), in font.Color; only
// pixels inside `clip` change.
void BuiltInTextOut(PixelView target, const TRect& clip, int x, int y, const FontSpec& font,
                    std::string_view text);
