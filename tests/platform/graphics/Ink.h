#pragma once
// What text left on a white bitmap: where its ink is, and how much.

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Color.h"

inline constexpr Pixel kWhite = ToPixel(clWhite);

// The rows and columns of a bitmap that differ from white.
inline TRect InkBounds(const TBitmap& bitmap) {
  TRect ink;
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      if (bitmap.At(x, y) != kWhite) ink = ink.Union(TRect::FromBounds(x, y, 1, 1));
    }
  }
  return ink;
}

// How many pixels differ from white.
inline int InkCount(const TBitmap& bitmap) {
  int ink = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) ink += bitmap.At(x, y) != kWhite ? 1 : 0;
  }
  return ink;
}
