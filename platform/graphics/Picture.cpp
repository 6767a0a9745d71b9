/*
 * Decodes BMP bytes straight into a picture; a decoding error passes through.
 */
#include "platform/graphics/Picture.h"

#include "platform/graphics/ImageDecoding.h"

TPicture TPicture::FromBmp(std::span<const std::uint8_t> file) {
  return TPicture(DecodeBmp(file));
}
