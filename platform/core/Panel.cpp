/*
 * Paints a box in layers, face, then bevel, then caption, with AlignRect giving the area inside
 * the bevel that the caption is centred in vertically.
 */
#include "platform/core/Panel.h"

#include "platform/graphics/Canvas.h"

void TPanel::SetAlignment(const TAlignment& v) {
  if (Alignment.Replace(v)) Invalidate();
}

void TPanel::SetBevelOuter(const TBevelCut& v) {
  if (!BevelOuter.Replace(v)) return;
  // AlignRect depends on the bevel, so aligned children have to be laid out again before the
  // repaint.
  Realign();
  Invalidate();
}

TRect TPanel::AlignRect() const {
  const int inset = BevelOuter == bvNone ? 0 : BevelWidth;
  // A 100 by 40 panel gives {1, 1, 99, 39} with any bevel but bvNone.
  return {inset, inset, Width - inset, Height - inset};
}

void TPanel::Paint(TCanvas& canvas) {
  const TColor face = ShownColor();
  canvas.Brush->Style = bsSolid;
  canvas.Brush->Color = face;
  canvas.FillRect({0, 0, Width, Height});

  if (BevelOuter == bvLowered || BevelOuter == bvRaised) {
    const bool raised = BevelOuter == bvRaised;
    const TColor light = clBtnHighlight;
    const TColor dark = clBtnShadow;
    canvas.Brush->Color = raised ? light : dark;
    canvas.FillRect({0, 0, Width, 1});
    canvas.FillRect({0, 0, 1, Height});
    canvas.Brush->Color = raised ? dark : light;
    // Drawn after the top and left edges, so the top-right and bottom-left corner pixels take this
    // second colour.
    canvas.FillRect({0, Height - 1, Width, Height});
    canvas.FillRect({Width - 1, 0, Width, Height});
  }

  if (Caption.Get().empty()) return;
  const TRect inside = AlignRect();
  canvas.Font->Assign(Font->Spec());
  canvas.Brush->Style = bsClear;
  const TSize text = canvas.TextExtent(Caption);
  const TPoint at = PlaceText({inside.Width(), inside.Height()}, text, Alignment, tlCenter);
  canvas.TextOut(inside.Left + at.X, inside.Top + at.Y, Caption);
}
