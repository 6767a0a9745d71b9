#include "platform/core/UpDown.h"

#include <algorithm>

#include "platform/core/Timer.h"
#include "platform/graphics/Canvas.h"

TUpDown::TUpDown(TComponent* owner) : TWinControl(owner), repeat_(NewComponent<TTimer>(this)) {
  TabStop = true;
  repeat_->Enabled = false;
  repeat_->OnTimer = [this](TObject* sender) { RepeatStep(sender); };
}

void TUpDown::SetMin(const SmallInt& v) {
  Min.Store(v);
  if (Position < v) Position.Store(v);
}

void TUpDown::SetMax(const SmallInt& v) {
  Max.Store(v);
  if (Position > v) Position.Store(v);
}

void TUpDown::SetPosition(const SmallInt& v) {
  Position.Store(std::clamp(v, Min.Get(), std::max(Min.Get(), Max.Get())));
}

TUDBtnType TUpDown::ButtonAt(TPoint p) const {
  // The upper button counts up.
  return p.Y < Height / 2 ? btNext : btPrev;
}

void TUpDown::Step(TUDBtnType button) {
  const int step = button == btNext ? Increment.Get() : -Increment.Get();
  int next = Position + step;
  if (next > Max || next < Min) {
    if (Wrap) {
      next = next > Max ? Min.Get() : Max.Get();
    } else {
      const int limit = next > Max ? Max.Get() : Min.Get();
      if (Position.Get() == limit) return;  // at the limit: no step, no event
      next = limit;
    }
  }
  Position = static_cast<SmallInt>(next);
  // Last: the handler may free this control.
  RaiseEvent(OnClick, this, button);
}

void TUpDown::StepTo(SmallInt target) {
  target_ = std::clamp(target, Min.Get(), std::max(Min.Get(), Max.Get()));
  if (steppingTo_) return;
  steppingTo_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{steppingTo_};
  while (Position != target_) {
    const SmallInt before = Position;
    const SmallInt aim = target_;
    Step(aim > Position ? btNext : btPrev);
    if (target_ != aim) continue;  // asked again meanwhile
    // Stuck at a limit, or an Increment that steps past the target: it
    // stays where the last step took it.
    if (Position == before || (aim > before ? Position > aim : Position < aim)) break;
  }
}

void TUpDown::MouseDown(TPoint at) {
  pressed_ = ButtonAt(at);
  pressedInside_ = true;
  Invalidate();
  repeat_->Interval = RepeatDelayMs;
  repeat_->Enabled = true;
  Step(*pressed_);
}

void TUpDown::MouseMove(TPoint at) {
  if (!pressed_) return;
  const bool inside = TRect{0, 0, Width, Height}.Contains(at) && ButtonAt(at) == *pressed_;
  if (inside == pressedInside_) return;
  pressedInside_ = inside;
  Invalidate();
}

void TUpDown::MouseUp(TPoint) {
  repeat_->Enabled = false;
  pressed_.reset();
  pressedInside_ = false;
  Invalidate();
}

void TUpDown::RepeatStep(TObject*) {
  repeat_->Interval = RepeatIntervalMs;
  if (pressed_ && pressedInside_) Step(*pressed_);
}

bool TUpDown::KeyDown(Key key) {
  if (!ArrowKeys) return false;
  // At a limit the key is still its own: no step, and nothing else acts.
  if (key == Key::Up) {
    Step(btNext);
    return true;
  }
  if (key == Key::Down) {
    Step(btPrev);
    return true;
  }
  return false;
}

void TUpDown::Paint(TCanvas& canvas) {
  PaintButton(canvas, {0, 0, Width, Height / 2}, btNext);
  PaintButton(canvas, {0, Height / 2, Width, Height}, btPrev);
}

void TUpDown::PaintButton(TCanvas& canvas, const TRect& r, TUDBtnType button) {
  const bool down = PressedButton() == button;
  const auto fill = [&canvas](TColor c, TRect area) {
    canvas.Brush->Color = c;
    canvas.FillRect(area);
  };
  canvas.Brush->Style = bsSolid;
  fill(clBtnFace, r);
  // A raised button: light top and left, dark bottom and right; pressed, a
  // flat dark frame.
  const TColor topLeft = down ? clBtnShadow : clBtnHighlight;
  const TColor bottomRight = down ? clBtnShadow : cl3DDkShadow;
  fill(topLeft, {r.Left, r.Top, r.Right, r.Top + 1});
  fill(topLeft, {r.Left, r.Top, r.Left + 1, r.Bottom});
  fill(bottomRight, {r.Left, r.Bottom - 1, r.Right, r.Bottom});
  fill(bottomRight, {r.Right - 1, r.Top, r.Right, r.Bottom});
  if (!down) {
    fill(clBtnShadow, {r.Left + 1, r.Bottom - 2, r.Right - 1, r.Bottom - 1});
    fill(clBtnShadow, {r.Right - 2, r.Top + 1, r.Right - 1, r.Bottom - 1});
  }

  // The arrow: a small solid triangle in the middle, one pixel lower and to
  // the right while pressed.
  const int shift = down ? 1 : 0;
  const int cx = (r.Left + r.Right - 1) / 2 + shift;
  const int cy = (r.Top + r.Bottom - 1) / 2 + shift;
  const bool pointsUp = button == btNext;
  canvas.Brush->Color = clBtnText;
  for (int i = 0; i < 3; ++i) {
    // Row i of the triangle, from its tip: 2 * i + 1 pixels wide.
    const int along = pointsUp ? i - 1 : 1 - i;
    canvas.FillRect({cx - i, cy + along, cx + i + 1, cy + along + 1});
  }
}
