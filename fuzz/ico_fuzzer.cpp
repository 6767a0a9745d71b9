// Any bytes given to the icon decoder give an icon whose pixels match its
// size, within the size cap, or an EInvalidGraphic; anything else is a bug.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/graphics/ImageDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const IconImage icon = DecodeIco({data, size});
    const bool sane = icon.width > 0 && icon.width <= kMaxImageSide && icon.height > 0 &&
                      icon.height <= kMaxImageSide &&
                      icon.argb.size() == static_cast<std::size_t>(icon.width) * icon.height;
    if (!sane) std::abort();
  } catch (const EInvalidGraphic&) {
  }
  return 0;
}
