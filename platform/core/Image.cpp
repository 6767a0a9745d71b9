/*
 * Shows a picture at its own size and keeps a canvas aimed at the stored bitmap, so that drawing
 * on it repaints the control.
 */
#include "platform/core/Image.h"

#include "platform/core/Application.h"

TImage::TImage(TComponent* owner)
    : TControl(owner),
      Canvas(std::make_unique<TCanvas>(CurrentApplication().Fonts(), PixelView{})) {
  Canvas->OnChange = [this] { Invalidate(); };
}

void TImage::SetPicture(const TPicture& v) {
  Picture.Store(v);
  // Comes after the store, because the canvas must draw on the stored copy's pixels.
  Canvas->SetTarget(Picture.Mutable().Bitmap.View());
  AdjustSize();
  Invalidate();
}

void TImage::SetAutoSize(const bool& v) {
  if (AutoSize.Replace(v)) AdjustSize();
}

void TImage::AdjustSize() {
  if (!AutoSize || Align != alNone || Picture->Bitmap.Empty()) return;
  SetBounds(Left, Top, Picture->Width(), Picture->Height());
}

void TImage::Paint(TCanvas& canvas) {
  canvas.Draw(0, 0, Picture->Bitmap);
}
