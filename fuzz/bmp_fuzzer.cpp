// Any bytes given to the BMP decoder give a picture within the size cap or
// an EInvalidGraphic; anything else (a crash, a sanitizer report, another
// exception) is a bug.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/graphics/ImageDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const TBitmap bitmap = DecodeBmp({data, size});
    const bool sane = bitmap.Width() > 0 && bitmap.Width() <= kMaxImageSide &&
                      bitmap.Height() > 0 && bitmap.Height() <= kMaxImageSide;
    if (!sane) std::abort();
  } catch (const EInvalidGraphic&) {
  }
  return 0;
}
