#include "platform/backends/sdl/ScaleUp.h"

#include <algorithm>

void ScaleUp(const PixelView& from, const TRect& part, int scale, const PixelView& to) {
  for (int y = part.Top; y < part.Bottom; ++y) {
    const Pixel* source = from.Row(y) + part.Left;
    Pixel* first = to.Row((y - part.Top) * scale);
    if (scale == 1) {
      std::copy_n(source, part.Width(), first);
      continue;
    }
    Pixel* out = first;
    for (int x = 0; x < part.Width(); ++x) out = std::fill_n(out, scale, source[x]);
    // The other rows of the block repeat the first.
    for (int copy = 1; copy < scale; ++copy) {
      std::copy_n(first, part.Width() * scale, to.Row((y - part.Top) * scale + copy));
    }
  }
}
