#pragma once
// TBitmap: an owned picture of 24-bit colour pixels, and PixelView, the
// non-owning view of pixels that every drawing operation targets.

#include <vector>

#include "platform/base/Types.h"
#include "platform/graphics/Color.h"

// Rows of Pixels, `stride` pixels apart (a frame buffer, a bitmap, a part).
struct PixelView {
  Pixel* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;

  Pixel* Row(int y) const { return pixels + static_cast<long>(y) * stride; }
  Pixel& At(int x, int y) const { return Row(y)[x]; }
  TRect Bounds() const { return {0, 0, width, height}; }
};

class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(int width, int height, Pixel fill = ToPixel(clWhite));

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  Pixel At(int x, int y) const { return Row(y)[x]; }
  const Pixel* Row(int y) const { return pixels_.data() + static_cast<size_t>(y) * width_; }
  PixelView View() { return {pixels_.data(), width_, height_, width_}; }

  friend bool operator==(const TBitmap&, const TBitmap&) = default;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Pixel> pixels_;
};
