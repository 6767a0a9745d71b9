#pragma once
// Strict decoders for the image files the program embeds. Malformed,
// truncated or oversized data is an EInvalidGraphic, never a read out of
// bounds.

#include <cstdint>
#include <span>

#include "platform/base/SysUtils.h"
#include "platform/graphics/Bitmap.h"

class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

// Largest width or height accepted, far above anything the program draws.
inline constexpr int kMaxImageSide = 4096;

// An uncompressed 24-bit BMP (BITMAPINFOHEADER or later, bottom-up or
// top-down).
TBitmap DecodeBmp(std::span<const std::uint8_t> file);

// The first image of an ICO file whose entry is a 4-bit (16-colour), 8-bit
// (256-colour) or 24/32 bit uncompressed DIB, with its AND mask applied: transparent pixels get
// alpha 0 in the returned ARGB values.
struct IconImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;  // 0xAARRGGBB, rows top to bottom
};
IconImage DecodeIco(std::span<const std::uint8_t> file);
