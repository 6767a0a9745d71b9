#include "platform/graphics/Canvas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/graphics/FontLibrary.h"

TCanvas::TCanvas(FontLibrary& fonts, PixelView target) : fonts_(fonts) {
  SetTarget(target);
}

void TCanvas::SetTarget(PixelView target) {
  target_ = target;
  origin_ = {};
  clip_ = target_.Bounds();
}

void TCanvas::SetClip(const TRect& clip) {
  clip_ = clip.Intersect(target_.Bounds());
}

void TCanvas::Plot(int x, int y, Pixel p) {
  const TPoint at{x + origin_.X, y + origin_.Y};
  if (clip_.Contains(at)) target_.At(at.X, at.Y) = p;
}

namespace {

// Bresenham's line from a to b, both ends included.
template <class PlotFn>
void ThinSegment(TPoint a, TPoint b, PlotFn plot) {
  const int dx = std::abs(b.X - a.X);
  const int dy = -std::abs(b.Y - a.Y);
  const int sx = a.X < b.X ? 1 : -1;
  const int sy = a.Y < b.Y ? 1 : -1;
  int error = dx + dy;
  for (TPoint p = a;;) {
    plot(p.X, p.Y);
    if (p == b) return;
    const int e2 = 2 * error;
    if (e2 >= dy) {
      error += dy;
      p.X += sx;
    }
    if (e2 <= dx) {
      error += dx;
      p.Y += sy;
    }
  }
}

// Whether the centre of pixel p is within width / 2 of the segment joining
// the centres of pixels a and b. Shifting everything by half a pixel leaves
// distances alone, so the test runs on the integer coordinates. The products
// are exact in doubles (so the shape is exactly symmetric) for coordinates
// below 4096; far beyond, only rounding at the pen's edge could differ.
bool NearSegment(TPoint p, TPoint a, TPoint b, int width) {
  const double dx = b.X - a.X;
  const double dy = b.Y - a.Y;
  const double vx = p.X - a.X;
  const double vy = p.Y - a.Y;
  const double dot = vx * dx + vy * dy;
  const double length2 = dx * dx + dy * dy;
  const double limit = static_cast<double>(width) * width;  // (2 * distance)^2 bound
  if (dot <= 0) return 4 * (vx * vx + vy * vy) <= limit;
  if (dot >= length2) {
    const double wx = p.X - b.X;
    const double wy = p.Y - b.Y;
    return 4 * (wx * wx + wy * wy) <= limit;
  }
  const double cross = vx * dy - vy * dx;
  return 4 * cross * cross <= limit * length2;
}

// A segment with round ends: each pixel of `area` that is near enough.
// Consecutive segments overlap in a round join. Each row only looks at the
// columns the segment can reach from it.
template <class PlotFn>
void WideSegment(TPoint a, TPoint b, int width, const TRect& area, PlotFn plot) {
  const int reach = (width + 1) / 2;
  const TRect box = TRect{std::min(a.X, b.X) - reach, std::min(a.Y, b.Y) - reach,
                          std::max(a.X, b.X) + reach + 1, std::max(a.Y, b.Y) + reach + 1}
                        .Intersect(area);
  // The segment's x where it crosses row y, clamped to its ends.
  const auto xAt = [&](int y) {
    const double t = std::clamp(static_cast<double>(y - a.Y) / (b.Y - a.Y), 0.0, 1.0);
    return static_cast<int>(a.X + t * (b.X - a.X));
  };
  for (int y = box.Top; y < box.Bottom; ++y) {
    int left = box.Left;
    int right = box.Right;
    if (a.Y != b.Y) {
      const int x1 = xAt(y - reach);
      const int x2 = xAt(y + reach);
      left = std::max(left, std::min(x1, x2) - reach - 1);
      right = std::min(right, std::max(x1, x2) + reach + 2);
    }
    for (int x = left; x < right; ++x) {
      if (NearSegment({x, y}, a, b, width)) plot(x, y);
    }
  }
}

void FillArea(const PixelView& target, const TRect& area, Pixel color) {
  if (area.IsEmpty()) return;
  // One row by hand, the rest copied from it: memcpy is fast where a plain
  // loop is not vectorised.
  Pixel* first = target.Row(area.Top) + area.Left;
  std::fill_n(first, area.Width(), color);
  for (int y = area.Top + 1; y < area.Bottom; ++y) {
    std::memcpy(target.Row(y) + area.Left, first, sizeof(Pixel) * area.Width());
  }
}

}  // namespace

void TCanvas::Polyline(std::span<const TPoint> points) {
  const Pixel color = ToPixel(Pen->Color);
  auto plot = [&](int x, int y) { Plot(x, y, color); };
  if (Pen->Style != psClear) {
    for (size_t i = 1; i < points.size(); ++i) {
      if (Pen->Width <= 1) {
        ThinSegment(points[i - 1], points[i], plot);
      } else {
        WideSegment(points[i - 1], points[i], Pen->Width, clip_.Offset(-origin_.X, -origin_.Y),
                    plot);
      }
    }
  }
  Changed();
}

void TCanvas::FillRect(const TRect& rect) {
  if (Brush->Style != bsClear) {
    FillArea(target_, rect.Offset(origin_.X, origin_.Y).Intersect(clip_), ToPixel(Brush->Color));
  }
  Changed();
}

void TCanvas::TextOut(int x, int y, const AnsiString& text) {
  const FontSpec font = Font->Spec();
  if (Brush->Style != bsClear) {
    const TSize extent = fonts_.TextExtent(font, text);
    const TRect cell = TRect::FromBounds(x, y, extent.Width, extent.Height);
    FillArea(target_, cell.Offset(origin_.X, origin_.Y).Intersect(clip_), ToPixel(Brush->Color));
  }
  fonts_.TextOut(target_, clip_, x + origin_.X, y + origin_.Y, font, text);
  Changed();
}

TSize TCanvas::TextExtent(const AnsiString& text) {
  return fonts_.TextExtent(Font->Spec(), text);
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap) {
  const TRect at = TRect::FromBounds(x + origin_.X, y + origin_.Y, bitmap.Width(), bitmap.Height());
  const TRect area = at.Intersect(clip_);
  for (int row = area.Top; row < area.Bottom; ++row) {
    const Pixel* source = bitmap.Row(row - at.Top) + (area.Left - at.Left);
    std::copy_n(source, area.Width(), &target_.At(area.Left, row));
  }
  Changed();
}

void TCanvas::DrawFocusRect(const TRect& rect) {
  if (rect.IsEmpty()) return;
  const auto invert = [this](int x, int y) {
    // Dots on a checkerboard, so that the corners and the sides meet evenly.
    if ((x + y) % 2 != 0) return;
    const TPoint at{x + origin_.X, y + origin_.Y};
    if (clip_.Contains(at)) target_.At(at.X, at.Y) ^= 0x00FFFFFF;
  };
  for (int x = rect.Left; x < rect.Right; ++x) {
    invert(x, rect.Top);
    if (rect.Bottom - 1 > rect.Top) invert(x, rect.Bottom - 1);
  }
  for (int y = rect.Top + 1; y < rect.Bottom - 1; ++y) {
    invert(rect.Left, y);
    if (rect.Right - 1 > rect.Left) invert(rect.Right - 1, y);
  }
  Changed();
}

Pixel TCanvas::PixelAt(int x, int y) const {
  const TPoint at{x + origin_.X, y + origin_.Y};
  return target_.Bounds().Contains(at) ? target_.At(at.X, at.Y) : kNoPixel;
}
