#pragma once
// Nearest-neighbour enlargement by a whole number: each pixel becomes a
// scale × scale block, so that a scaled window stays crisp.

#include "platform/base/Types.h"
#include "platform/graphics/Bitmap.h"

// Writes `part` of `from`, enlarged `scale` times, into `to`, whose top-left
// pixel receives the part's top-left block. What falls past `to`'s width or
// height is left out (a window too small for the picture).
void ScaleUp(const PixelView& from, const TRect& part, int scale, const PixelView& to);
