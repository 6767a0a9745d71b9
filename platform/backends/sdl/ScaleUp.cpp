/*
 * Enlarges a part of a picture by building the first row of each block, then copying it to the
 * block's other rows, all cut to the target's size.
 */
#include "platform/backends/sdl/ScaleUp.h"

#include <algorithm>

void ScaleUp(const PixelView& from, const TRect& part, int scale, const PixelView& to) {
  const int rows = std::min(part.Height() * scale, to.height);
  const int columns = std::min(part.Width() * scale, to.width);
  if (columns <= 0) return;
  // A part 3 pixels wide at scale 2, into a target 5 wide: 2 whole blocks, and a rest of 1 column
  // from the third pixel.
  const int blocks = columns / scale;
  const int rest = columns - blocks * scale;  // of a block cut at the edge
  for (int row = 0; row < rows; row += scale) {
    const Pixel* source = from.Row(part.Top + row / scale) + part.Left;
    Pixel* first = to.Row(row);
    if (scale == 1) {
      std::copy_n(source, columns, first);
      continue;
    }
    Pixel* out = first;
    for (int x = 0; x < blocks; ++x) out = std::fill_n(out, scale, source[x]);
    if (rest > 0) std::fill_n(out, rest, source[blocks]);
    // The other rows of the block repeat the first.
    for (int copy = 1; copy < scale && row + copy < rows; ++copy) {
      std::copy_n(first, columns, to.Row(row + copy));
    }
  }
}
