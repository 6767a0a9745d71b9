/*
 * Sizes and paints a line of text, and lets it act as a command from the keyboard. AdjustSize and
 * Paint both measure the caption in the label's own font, and PlaceText turns that measure and the
 * box into the drawing position. Setters that change only the look repaint, while AutoSize resizes
 * and switching TabStop off can take the form's focus away.
 */
#include "platform/core/Label.h"

#include "platform/core/Application.h"
#include "platform/core/Form.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/FontLibrary.h"

TLabel::TLabel(TComponent* owner) : TControl(owner) {
  ParentColor = true;
}

void TLabel::SetAutoSize(const bool& v) {
  if (AutoSize.Replace(v)) AdjustSize();
}

void TLabel::SetAlignment(const TAlignment& v) {
  if (Alignment.Replace(v)) Invalidate();
}

void TLabel::SetLayout(const TTextLayout& v) {
  if (Layout.Replace(v)) Invalidate();
}

void TLabel::SetTransparent(const bool& v) {
  if (Transparent.Replace(v)) Invalidate();
}

void TLabel::SetTabStop(const bool& v) {
  if (!TabStop.Replace(v) || v) return;
  // No longer a command: it gives the focus up.
  if (TForm* form = ParentForm(); form && form->ActiveControl() == this) {
    form->SetActiveControl(nullptr);
  }
}

bool TLabel::KeyDown(Key key) {
  if (!TabStop || (key != Key::Space && key != Key::Enter)) return false;
  Click();
  return true;
}

void TLabel::AdjustSize() {
  if (!AutoSize) return;
  FontLibrary& fonts = CurrentApplication().Fonts();
  // Without a font the label keeps the box it was given, so that it can still
  // be read and clicked.
  if (fonts.UsesBuiltInFace(Font->Spec())) return;
  const TSize text = fonts.TextExtent(Font->Spec(), Caption.Get());
  const bool fixedWidth = Align == alTop || Align == alBottom || Align == alClient;
  const bool fixedHeight = Align == alLeft || Align == alRight || Align == alClient;
  SetBounds(Left, Top, fixedWidth ? Width.Get() : text.Width,
            fixedHeight ? Height.Get() : text.Height);
}

void TLabel::Paint(TCanvas& canvas) {
  if (!Transparent) {
    canvas.Brush->Color = ShownColor();
    canvas.Brush->Style = bsSolid;
    canvas.FillRect({0, 0, Width, Height});
  }
  canvas.Font->Assign(Font->Spec());
  // Whether or not the box was filled above, the text is drawn with a clear brush, so that its
  // cell does not cover what is beneath.
  canvas.Brush->Style = bsClear;
  const TSize text = canvas.TextExtent(Caption);
  const TPoint at = PlaceText({Width, Height}, text, Alignment, Layout);
  canvas.TextOut(at.X, at.Y, Caption);
}

// Text larger than the box gets a negative offset and overhangs: a width of 50 with text of 60
// gives X = -10 right-justified, -5 centred and 0 left-justified.
TPoint PlaceText(TSize box, TSize extent, TAlignment alignment, TTextLayout layout) {
  TPoint at;
  switch (alignment) {
    case taLeftJustify:
      at.X = 0;
      break;
    case taRightJustify:
      at.X = box.Width - extent.Width;
      break;
    case taCenter:
      at.X = (box.Width - extent.Width) / 2;
      break;
  }
  switch (layout) {
    case tlTop:
      at.Y = 0;
      break;
    case tlCenter:
      at.Y = (box.Height - extent.Height) / 2;
      break;
    case tlBottom:
      at.Y = box.Height - extent.Height;
      break;
  }
  return at;
}
