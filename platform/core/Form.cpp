/*
 * Routes input to the controls and turns the resulting changes into frames. Handlers and property
 * writes add areas to dirty_; PaintAndPresent later paints them into frame_, compares that with
 * presented_ and hands the differing part to the back end. Nothing is presented until Show has
 * opened the window. pressed_ and focused_ are plain pointers into the control tree, so
 * ControlLeaving has to run before a control leaves it.
 */
#include "platform/core/Form.h"

#include <algorithm>

#include "platform/core/Application.h"
#include "platform/graphics/Canvas.h"

TForm::TForm(TComponent* owner) : TWinControl(owner) {}

TForm::~TForm() {
  // The controls use the frame and the focus fields while they go.
  DestroyComponents();
}

namespace {
// A control counts as inside itself, and a null `inner` is inside nothing, so callers need not
// test for null first.
bool Contains(const TControl* outer, const TControl* inner) {
  for (const TControl* c = inner; c != nullptr; c = c->Parent) {
    if (c == outer) return true;
  }
  return false;
}

// The smallest rectangle holding every pixel of `area` that differs between
// `before` and `now`; empty when none does.
TRect ChangedPart(const TBitmap& before, const TBitmap& now, const TRect& area) {
  const auto differs = [&](int y) {
    return !std::equal(now.Row(y) + area.Left, now.Row(y) + area.Right, before.Row(y) + area.Left);
  };
  int top = area.Top;
  while (top < area.Bottom && !differs(top)) ++top;
  if (top == area.Bottom) return {};
  // Row `top` is known to differ, so the upward scan stops there at the latest.
  int bottom = area.Bottom;
  while (!differs(bottom - 1)) --bottom;
  // The two start crossed and rows only widen them. With columns 0 to 10, a row changed at 4 gives
  // left 4 and right 5; the next row is then compared only before 4 and from 5 on.
  int left = area.Right;
  int right = area.Left;
  for (int y = top; y < bottom; ++y) {
    const Pixel* a = before.Row(y);
    const Pixel* b = now.Row(y);
    int x = area.Left;
    while (x < left && a[x] == b[x]) ++x;
    left = std::min(left, x);
    x = area.Right;
    while (x > right && a[x - 1] == b[x - 1]) --x;
    right = std::max(right, x);
  }
  return {left, top, right, bottom};
}

void CopyPart(const TBitmap& from, const TRect& part, TBitmap& to) {
  PixelView target = to.View();
  for (int y = part.Top; y < part.Bottom; ++y) {
    std::copy(from.Row(y) + part.Left, from.Row(y) + part.Right, target.Row(y) + part.Left);
  }
}

// Every focusable control under `control`, in tab order.
void CollectTabStops(TWinControl& control, std::vector<TControl*>& out) {
  // Sorts a copy, because the order of Controls() also decides which sibling is painted on top.
  std::vector<TControl*> children(control.Controls());
  // Stable, so controls with equal TabOrder stay in their parent's order; a graphic control counts
  // as 0.
  std::stable_sort(children.begin(), children.end(), [](TControl* a, TControl* b) {
    const auto* wa = dynamic_cast<TWinControl*>(a);
    const auto* wb = dynamic_cast<TWinControl*>(b);
    return (wa ? wa->TabOrder.Get() : 0) < (wb ? wb->TabOrder.Get() : 0);
  });
  for (TControl* c : children) {
    if (c->CanFocus()) out.push_back(c);
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->Visible) CollectTabStops(*w, out);
  }
}
}  // namespace

void TForm::Show() {
  // A form already shown is left as it is.
  if (backend_ != nullptr) return;
  Backend& backend = CurrentApplication().GetBackend();
  WindowSpec spec;
  spec.caption = Caption;
  spec.position = {Left, Top};
  spec.clientSize = {Width, Height};
  spec.toolWindow = BorderStyle == bsToolWindow || BorderStyle == bsSizeToolWin;
  spec.colour = ToPixel(ShownColor());
  spec.iconWidth = Icon.width;
  spec.iconHeight = Icon.height;
  spec.iconArgb = Icon.argb;
  backend.OpenWindow(spec);
  // Set only once OpenWindow has returned: if that throws, the form still counts as not shown.
  backend_ = &backend;
  frame_ = TBitmap(Width, Height);
  // Gives both bitmaps the same size, which the row by row comparison relies on.
  presented_ = frame_;
  presentWhole_ = true;
  if (focused_ == nullptr) MoveFocus(true);
  InvalidateRect({0, 0, Width, Height});
  PaintAndPresent();
}

void TForm::Close() {
  if (CurrentApplication().MainForm() == this) CurrentApplication().Terminate();
}

void TForm::SetActiveControl(TControl* control) {
  if (focused_ == control) return;
  // The mark's place follows focused_, so it is invalidated once before the change and once after.
  if (focused_ != nullptr) InvalidateRect(FocusMarkRect());
  focused_ = control;
  if (focused_ != nullptr) InvalidateRect(FocusMarkRect());
}

void TForm::ShowFocusMark(bool shown) {
  if (focusMarkShown_ == shown) return;
  focusMarkShown_ = shown;
  if (focused_ != nullptr) InvalidateRect(FocusMarkRect());
}

TRect TForm::FocusMarkRect() const {
  const TRect r = focused_->FormRect();
  return {r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1};
}

void TForm::MoveFocus(bool forward) {
  std::vector<TControl*> stops;
  CollectTabStops(*this, stops);
  if (stops.empty()) return SetActiveControl(nullptr);
  const auto it = std::find(stops.begin(), stops.end(), focused_);
  // Nothing focused, or a control that is no longer a stop: start from the end that the direction
  // comes from.
  if (it == stops.end()) return SetActiveControl(forward ? stops.front() : stops.back());
  const auto index = static_cast<size_t>(it - stops.begin());
  const size_t n = stops.size();
  // Wraps both ways. With 3 stops, forward from 2 gives 3 % 3 = 0 and back from 0 gives 2 % 3 = 2;
  // adding n first keeps the unsigned index from going below zero.
  SetActiveControl(stops[forward ? (index + 1) % n : (index + n - 1) % n]);
}

TPoint TForm::Local(const TControl& control, TPoint at) {
  const TPoint o = control.ClientOrigin();
  return {at.X - o.X, at.Y - o.Y};
}

void TForm::UpdateCursor(TPoint at) {
  // During a press the pressed control decides the cursor, wherever the pointer is.
  const TControl* over = pressed_ != nullptr ? pressed_ : ControlAt(at);
  const TCursor wanted = over != nullptr ? over->Cursor.Get() : crDefault;
  if (wanted == cursor_ || backend_ == nullptr) return;
  cursor_ = wanted;
  backend_->SetCursor(wanted);
}

void TForm::HandleInput(const InputEvent& event) {
  if (const auto* down = std::get_if<PointerDown>(&event)) {
    // A second press before the release is dropped, so the control pressed first still gets its
    // MouseUp.
    if (down->button != MouseButton::Left || pressed_ != nullptr) return;
    ShowFocusMark(false);
    TControl* target = ControlAt(down->at);
    // Set before any handler runs, so that ControlLeaving can clear it if MouseDown hides or frees
    // the target.
    pressed_ = target;
    // A click on a command label keeps the focus where it was: the arrow
    // keys go on stepping the tempo after a click on a label.
    if (target->IsWindowed() && target->CanFocus()) SetActiveControl(target);
    target->MouseDown(Local(*target, down->at));
  } else if (const auto* up = std::get_if<PointerUp>(&event)) {
    if (up->button != MouseButton::Left || pressed_ == nullptr) return;
    TControl* target = pressed_;
    target->MouseUp(Local(*target, up->at));
    // A target hidden or freed meanwhile has left (ControlLeaving): no click.
    const bool stayed = pressed_ == target;
    // Cleared before Click, whose handler may free the target or handle further events; a press
    // arriving there would otherwise be ignored.
    pressed_ = nullptr;
    if (stayed && ControlAt(up->at) == target) target->Click();
    UpdateCursor(up->at);
  } else if (const auto* move = std::get_if<PointerMove>(&event)) {
    if (pressed_ != nullptr) pressed_->MouseMove(Local(*pressed_, move->at));
    UpdateCursor(move->at);
  } else if (const auto* key = std::get_if<KeyPress>(&event)) {
    HandleKey(key->key);
  } else if (const auto* request = std::get_if<AccessRequest>(&event)) {
    CarryOut(*request);
  } else if (std::holds_alternative<CloseRequest>(event)) {
    Close();
  } else if (std::holds_alternative<Expose>(event)) {
    InvalidateRect({0, 0, Width, Height});
    // Without this the comparison with presented_ would find no difference and the lost picture
    // would not be sent again.
    presentWhole_ = true;
  }
}

void TForm::HandleKey(Key key) {
  ShowFocusMark(true);
  if (key == Key::Tab || key == Key::ShiftTab) return MoveFocus(key == Key::Tab);
  // The focused control first; what it does not use goes to the form.
  if (focused_ != nullptr && focused_->KeyDown(key)) return;
  if (OnKeyDown) OnKeyDown(this, key);
}

void TForm::ControlLeaving(TControl* control) {
  // Covers descendants too: hiding a panel also drops a press on a control inside it.
  if (Contains(control, pressed_)) pressed_ = nullptr;
  if (Contains(control, focused_)) {
    // Must come while focused_ is set and its parents are in place, since the rectangle is worked
    // out from them.
    InvalidateRect(FocusMarkRect());
    focused_ = nullptr;
  }
}

void TForm::InvalidateRect(const TRect& rect) {
  // The focus mark of a control at the window's edge reaches to -1; the intersection cuts that
  // off.
  dirty_ = dirty_.Union(rect.Intersect({0, 0, Width, Height}));
}

void TForm::PaintAndPresent(std::optional<TimePoint> due) {
  if (backend_ == nullptr || dirty_.IsEmpty()) return;
  // Taken and emptied before painting, so an area invalidated during the paint is kept for the
  // next turn.
  const TRect dirty = dirty_;
  dirty_ = {};
  try {
    TCanvas canvas(CurrentApplication().Fonts(), frame_.View());
    PaintArea(canvas, dirty);
    // Only what came out different is presented: a beat repaints the
    // pendulum's whole picture and changes the arm.
    const TRect changed = presentWhole_ ? dirty : ChangedPart(presented_, frame_, dirty);
    // Called even when `changed` is empty, so the back end still learns of the frame and its due
    // time.
    backend_->Present(frame_.View(), changed, due);
    // Follows Present, so that presented_ goes on describing the last frame handed over if that
    // call throws.
    CopyPart(frame_, changed, presented_);
    presentWhole_ = false;
  } catch (...) {
    // Painted and presented again at the next turn.
    dirty_ = dirty_.Union(dirty);
    throw;
  }
}

void TForm::PaintWindowInto(TBitmap& target) {
  TCanvas canvas(CurrentApplication().Fonts(), target.View());
  PaintArea(canvas, {0, 0, Width, Height});
}

void TForm::PaintArea(TCanvas& canvas, const TRect& area) {
  PaintTree(*this, canvas, area);
  // Drawn after the whole tree, or a control painted later could cover it. Origin and clip are set
  // anew because PaintTree leaves those of the last control painted.
  if (focusMarkShown_ && focused_ != nullptr && focused_->Showing()) {
    canvas.SetOrigin({0, 0});
    canvas.SetClip(area);
    canvas.DrawFocusRect(FocusMarkRect());
  }
}

void TForm::PaintTree(TWinControl& control, TCanvas& canvas, const TRect& clip) {
  // Each level narrows the clip, so a child cannot paint outside its parent: in a parent ending at
  // 100, a child from 90 to 120 is cut at 100.
  const TRect area = control.FormRect().Intersect(clip);
  if (area.IsEmpty()) return;
  const auto paint = [&canvas](TControl& c, const TRect& r) {
    canvas.SetOrigin(c.ClientOrigin());
    canvas.SetClip(r);
    c.Paint(canvas);
  };
  // The control itself goes first, as the background its children are painted over.
  paint(control, area);
  // Two passes over the same list: graphic children first, then windowed ones with their own
  // subtrees, which puts a windowed child on top even if it was added earlier.
  for (TControl* c : control.Controls()) {
    if (c->IsWindowed() || !c->Visible) continue;
    const TRect r = c->FormRect().Intersect(area);
    if (!r.IsEmpty()) paint(*c, r);
  }
  for (TControl* c : control.Controls()) {
    if (c->IsWindowed() && c->Visible) PaintTree(static_cast<TWinControl&>(*c), canvas, area);
  }
}

void TForm::Paint(TCanvas& canvas) {
  // Fills the whole client area; the clip set by PaintTree limits it to the part being repainted.
  canvas.Brush->Color = ShownColor();
  canvas.Brush->Style = bsSolid;
  canvas.FillRect({0, 0, Width, Height});
}
