/*
 * Carries property writes through to layout and repainting. A write that moves or hides a control
 * marks the old area while the old values still hold, stores the new ones, then marks the new area
 * and lets the parent realign. Marking climbs the Parent chain to the form, which collects the
 * areas; when the chain does not end in a form, the values are stored and nothing is marked.
 */
#include "platform/core/Control.h"

#include <algorithm>

#include "platform/core/Form.h"
#include "platform/core/WinControl.h"
#include "platform/graphics/Canvas.h"

TControl::TControl(TComponent* owner) : TComponent(owner) {
  Font->OnChange = [this] { FontChanged(); };
}

TControl::~TControl() {
  // Leaving the parent repaints the area this control covered.
  if (Parent != nullptr) SetParent(nullptr);
  // The handler captures this, so it must not outlive the control's own part of the destruction.
  Font->OnChange = nullptr;
}

void TControl::SetParent(TWinControl* const& parent) {
  if (Parent == parent) return;
  if (TWinControl* old = Parent) {
    // Invalidate and ParentForm both climb the Parent chain, so they run before Parent is cleared.
    // The old parent realigns last, when this control is no longer in its list.
    Invalidate();
    if (TForm* form = ParentForm()) form->ControlLeaving(this);
    std::erase(old->controls_, this);
    Parent.Store(nullptr);
    old->Realign();
  }
  Parent.Store(parent);
  if (parent != nullptr) {
    parent->controls_.push_back(this);
    InheritFont();
    AdjustSize();
    parent->Realign();
    Invalidate();
  }
}

void TControl::SetBounds(int left, int top, int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // Compared after clamping: a width of -5 written to a control already 0 wide changes nothing and
  // causes no realign.
  if (Left == left && Top == top && Width == width && Height == height) return;
  Invalidate();
  Left.Store(left);
  Top.Store(top);
  Width.Store(width);
  Height.Store(height);
  Invalidate();
  RealignParent();
  Resized();
}

void TControl::SetAlign(const TAlign& v) {
  if (!Align.Replace(v)) return;
  AdjustSize();
  // Also when it became alNone: the siblings close up.
  if (Parent != nullptr) Parent->Realign();
}

void TControl::SetVisible(const bool& v) {
  if (Visible == v) return;
  Invalidate();  // the area it leaves, when hiding
  Visible.Store(v);
  if (!v) {
    if (TForm* form = ParentForm()) form->ControlLeaving(this);
  }
  RealignParent();
  Invalidate();  // the area it takes, when showing
}

void TControl::SetColor(const TColor& v) {
  // Writing the colour already stored still repaints if the parent's colour was showing until now.
  const bool wasParents = ParentColor.Replace(false);
  if (Color.Replace(v) || wasParents) Invalidate();
}

void TControl::SetParentColor(const bool& v) {
  if (ParentColor.Replace(v)) Invalidate();
}

void TControl::SetParentFont(const bool& v) {
  if (ParentFont.Replace(v)) InheritFont();
}

void TControl::SetCursor(const TCursor& v) {
  Cursor.Store(v);
}

void TControl::SetCaption(const AnsiString& v) {
  if (!Caption.Replace(v)) return;
  AdjustSize();
  Invalidate();
}

void TControl::RealignParent() {
  // Only aligned controls take part: an unaligned one moving or hiding
  // changes no sibling.
  if (Parent != nullptr && Align != alNone) Parent->Realign();
}

void TControl::InheritFont() {
  if (!ParentFont || Parent == nullptr) return;
  // FontChanged takes a font change for the program's own write and turns ParentFont off; the flag
  // marks this one as inherited.
  inheritingFont_ = true;
  Font->Assign(Parent->Font->Spec());
  inheritingFont_ = false;
}

void TControl::FontChanged() {
  if (!inheritingFont_) ParentFont.Store(false);
  AdjustSize();
  Invalidate();
}

// A control at (5, 6) in a panel at (10, 20) on a form gives (15, 26). The form answers (0, 0), so
// its place on the screen stays out of the sum.
TPoint TControl::ClientOrigin() const {
  if (Parent == nullptr) return {Left, Top};
  const TPoint p = Parent->ClientOrigin();
  return {p.X + Left, p.Y + Top};
}

TRect TControl::FormRect() const {
  const TPoint o = ClientOrigin();
  return TRect::FromBounds(o.X, o.Y, Width, Height);
}

TColor TControl::ShownColor() const {
  if (ParentColor && Parent != nullptr) return Parent->ShownColor();
  return Color;
}

TForm* TControl::ParentForm() const {
  const TControl* top = this;
  while (top->Parent != nullptr) top = top->Parent;
  return dynamic_cast<TForm*>(const_cast<TControl*>(top));
}

bool TControl::Showing() const {
  for (const TControl* c = this; c != nullptr; c = c->Parent) {
    if (!c->Visible) return false;
    if (c->Parent == nullptr) return dynamic_cast<const TForm*>(c) != nullptr;
  }
  return false;
}

void TControl::Invalidate() {
  // Tests this control's own flag only; under a hidden parent the area is still marked, and
  // painting skips it.
  if (!Visible) return;
  TForm* form = ParentForm();
  if (form == nullptr) return;
  // The focus mark lies one pixel around the control.
  const TRect r = FormRect();
  form->InvalidateRect(
      form->ActiveControl() == this ? TRect{r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1} : r);
}

void TControl::Paint(TCanvas&) {}

void TControl::Click() {
  // Nothing may follow this call, as the handler may have freed the control.
  RaiseEvent(OnClick, this);
}
