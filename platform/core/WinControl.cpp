/*
 * Lays out child controls, finds the control under a point and passes font changes down, all by
 * walking controls_. Layout shrinks one rectangle group by group, while hit testing walks the list
 * backwards, so that the last match wins.
 */
#include "platform/core/WinControl.h"

TWinControl::~TWinControl() {
  // Children are owned elsewhere (by the form); those still here when this
  // one goes lose their parent.
  while (!controls_.empty()) controls_.back()->Parent = nullptr;
}

void TWinControl::Realign() {
  if (aligning_) return;
  // Set while children are placed, so that a SetBounds that leads back here returns at once
  // instead of nesting a second layout.
  aligning_ = true;
  TRect r = AlignRect();
  const auto place = [this](TAlign align, auto&& put) {
    for (TControl* c : controls_) {
      if (c->Align == align && c->Visible) put(*c);
    }
  };
  place(alTop, [&](TControl& c) {
    c.SetBounds(r.Left, r.Top, r.Width(), c.Height);
    r.Top += c.Height;
  });
  place(alBottom, [&](TControl& c) {
    c.SetBounds(r.Left, r.Bottom - c.Height, r.Width(), c.Height);
    r.Bottom -= c.Height;
  });
  place(alLeft, [&](TControl& c) {
    c.SetBounds(r.Left, r.Top, c.Width, r.Height());
    r.Left += c.Width;
  });
  place(alRight, [&](TControl& c) {
    c.SetBounds(r.Right - c.Width, r.Top, c.Width, r.Height());
    r.Right -= c.Width;
  });
  place(alClient, [&](TControl& c) { c.SetBounds(r.Left, r.Top, r.Width(), r.Height()); });
  aligning_ = false;
}

TControl* TWinControl::ControlAt(TPoint p) {
  // Windowed children are tried before the others, whatever the stacking order.
  for (bool windowed : {true, false}) {
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
      TControl* c = *it;
      if (c->IsWindowed() != windowed || !c->Visible || !c->FormRect().Contains(p)) continue;
      if (windowed) return static_cast<TWinControl*>(c)->ControlAt(p);
      return c;
    }
  }
  return this;
}

void TWinControl::FontChanged() {
  TControl::FontChanged();
  for (TControl* c : controls_) c->InheritFont();
}
