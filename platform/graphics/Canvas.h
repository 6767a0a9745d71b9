#pragma once
// TCanvas: drawing on pixels with a pen, a brush and a font.
//
// A canvas targets a PixelView. Coordinates are translated by the origin and
// every pixel written is clipped to the clip rectangle (in target
// coordinates), so a control paints in its own coordinates.

#include <functional>
#include <memory>
#include <span>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Font.h"

class FontLibrary;

// What PixelAt answers outside the target: no 0x00RRGGBB pixel has it.
inline constexpr Pixel kNoPixel = 0xFFFFFFFF;

enum TPenStyle { psSolid, psClear };
enum TBrushStyle { bsSolid, bsClear };

// Pen and brush hold values only; writing them changes what the next drawing
// operation does.
struct TPen {
  int Width = 1;
  TColor Color = clBlack;
  TPenStyle Style = psSolid;
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};

class TCanvas {
 public:
  TCanvas(FontLibrary& fonts, PixelView target);

  // A new target starts with origin (0, 0) and the whole target as clip.
  void SetTarget(PixelView target);
  // Moves (0, 0) of the canvas to `origin` of the target and limits drawing
  // to `clip` (target coordinates, intersected with the target).
  void SetOrigin(TPoint origin) { origin_ = origin; }
  void SetClip(const TRect& clip);

  const std::unique_ptr<TPen> Pen = std::make_unique<TPen>();
  const std::unique_ptr<TBrush> Brush = std::make_unique<TBrush>();
  const std::unique_ptr<TFont> Font = std::make_unique<TFont>();

  // Straight segments through the points in order, with the pen. A pen wider
  // than one pixel draws solid segments with round ends and joins.
  void Polyline(std::span<const TPoint> points);
  void Polyline(std::initializer_list<TPoint> points) {
    Polyline(std::span<const TPoint>(points.begin(), points.size()));
  }
  // Fills the rectangle with the brush colour.
  void FillRect(const TRect& rect);
  // Draws text with its cell's top-left corner at (x, y), in the font's
  // colour and style; the cell's background is filled with the brush unless
  // the brush style is bsClear.
  void TextOut(int x, int y, const AnsiString& text);
  TSize TextExtent(const AnsiString& text);
  // Copies a bitmap with its top-left corner at (x, y).
  void Draw(int x, int y, const TBitmap& bitmap);
  // The keyboard focus mark: every other pixel of the rectangle's one-pixel
  // outline inverted, so that it shows on any background; drawing it twice
  // takes it away.
  void DrawFocusRect(const TRect& rect);
  // The pixel at (x, y), or kNoPixel outside the target.
  Pixel PixelAt(int x, int y) const;

  // Raised after each drawing operation; an image repaints its control.
  std::function<void()> OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  void Plot(int x, int y, Pixel p);  // canvas coordinates, clipped

  FontLibrary& fonts_;
  PixelView target_;
  TPoint origin_;
  TRect clip_;
};
