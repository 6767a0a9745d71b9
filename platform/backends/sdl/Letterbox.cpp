#include "platform/backends/sdl/Letterbox.h"

#include <algorithm>

namespace {

// Rounded towards minus infinity: a pointer held left of the picture stays
// left of the form.
int FloorDiv(long long a, long long b) {
  return static_cast<int>(a >= 0 ? a / b : -((-a + b - 1) / b));
}

bool Fits(TSize form, Scale scale, TSize pixels) {
  const TSize size = scale.Of(form);
  return size.Width <= pixels.Width && size.Height <= pixels.Height;
}

// The largest d from 1 to `most` that divides `scale`: the texture's scale,
// so that the renderer enlarges it by a whole number.
int LargestDivisor(int scale, int most) {
  for (int d = std::min(scale, most); d > 1; --d) {
    if (scale % d == 0) return d;
  }
  return 1;
}

}  // namespace

Letterbox FitPicture(TSize form, Scale ownScale, TSize pixels, TSize units) {
  int whole = 1;
  while (Fits(form, Scale::Whole(whole + 1), pixels)) ++whole;
  Scale scale = Scale::Whole(whole);
  if (ownScale.halves > scale.halves && Fits(form, ownScale, pixels)) scale = ownScale;

  const TSize size = scale.Of(form);
  const int left = std::max(0, (pixels.Width - size.Width) / 2);
  const int top = std::max(0, (pixels.Height - size.Height) / 2);
  const int textureScale = scale.IsWhole() ? LargestDivisor(scale.halves / 2, ownScale.WholeAbove())
                                           : scale.WholeAbove();
  return {scale, {left, top, left + size.Width, top + size.Height}, textureScale, units, pixels};
}

TPoint FormPoint(const Letterbox& box, int x, int y) {
  // Window coordinates to pixels, then to halves of the form's pixels.
  const auto toForm = [&box](int at, int units, int pixels, int origin) {
    const long long pixel = units > 0 ? FloorDiv(static_cast<long long>(at) * pixels, units) : at;
    return FloorDiv(2 * (pixel - origin), box.scale.halves);
  };
  return {toForm(x, box.units.Width, box.pixels.Width, box.picture.Left),
          toForm(y, box.units.Height, box.pixels.Height, box.picture.Top)};
}
