#pragma once
// TImage: shows a picture at its top-left corner, neither stretched nor
// centred; where the picture does not reach, what is beneath shows through.
// Its Canvas draws on its own bitmap.

#include "platform/core/Control.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Picture.h"

class TImage : public TControl {
 public:
  explicit TImage(TComponent* owner);

  // Writing copies the picture: drawing on this image leaves the source
  // unchanged.
  Property<TImage, TPicture> Picture{this, &TImage::SetPicture, {}};
  Property<TImage, bool> AutoSize{this, &TImage::SetAutoSize, false};
  // Draws on the picture's bitmap; the image repaints after each drawing.
  const std::unique_ptr<TCanvas> Canvas;

  void Paint(TCanvas& canvas) override;

 protected:
  void AdjustSize() override;

 private:
  void SetPicture(const TPicture& v);
  void SetAutoSize(const bool& v);
};
