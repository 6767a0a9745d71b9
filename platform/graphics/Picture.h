#pragma once
// TPicture: the picture a TImage shows. A value: assigning one copies its
// bitmap, so drawing on a copy leaves the original unchanged.

#include <cstdint>
#include <span>

#include "platform/graphics/Bitmap.h"

class TPicture {
 public:
  TPicture() = default;
  explicit TPicture(TBitmap bitmap) : Bitmap(std::move(bitmap)) {}

  // Decodes an uncompressed 24-bit BMP file; throws EInvalidGraphic.
  static TPicture FromBmp(std::span<const std::uint8_t> file);

  int Width() const { return Bitmap.Width(); }
  int Height() const { return Bitmap.Height(); }
  friend bool operator==(const TPicture&, const TPicture&) = default;

  TBitmap Bitmap;
};
