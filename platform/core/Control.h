#pragma once
// TControl: a rectangle of the window with a parent, alignment, visibility,
// colour, font, cursor and OnClick.
//
// Graphic controls (labels, images) paint on their parent; windowed controls
// (TWinControl: form, panels, up-down) stand above every graphic control of
// the same parent. Among siblings of one kind, later is on top. Property
// writes re-align at once and invalidate what they change, which the loop
// repaints before it next waits; handlers never ask for a repaint.

#include <memory>

#include "platform/base/Property.h"
#include "platform/core/Component.h"
#include "platform/graphics/Font.h"
#include "platform/seam/Cursor.h"
#include "platform/seam/Key.h"

class TCanvas;
class TForm;
class TWinControl;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  Property<TControl, TWinControl*> Parent{this, &TControl::SetParent, nullptr};
  Property<TControl, int> Left{this, &TControl::SetLeft, 0};
  Property<TControl, int> Top{this, &TControl::SetTop, 0};
  Property<TControl, int> Width{this, &TControl::SetWidth, 0};
  Property<TControl, int> Height{this, &TControl::SetHeight, 0};
  Property<TControl, TAlign> Align{this, &TControl::SetAlign, alNone};
  Property<TControl, bool> Visible{this, &TControl::SetVisible, true};
  // A control with ParentColor shows its parent's colour; writing Color
  // turns ParentColor off.
  Property<TControl, TColor> Color{this, &TControl::SetColor, clBtnFace};
  Property<TControl, bool> ParentColor{this, &TControl::SetParentColor, false};
  // A control with ParentFont follows its parent's font; writing any font
  // attribute turns ParentFont off.
  const std::unique_ptr<TFont> Font = std::make_unique<TFont>();
  Property<TControl, bool> ParentFont{this, &TControl::SetParentFont, true};
  Property<TControl, TCursor> Cursor{this, &TControl::SetCursor, crDefault};
  Property<TControl, AnsiString> Caption{this, &TControl::SetCaption, ""};
  // What the control is, in words, for those who cannot see it (a screen
  // reader's name for a picture or an up-down control).
  Property<TControl, AnsiString> Hint{this, nullptr, ""};
  TNotifyEvent OnClick;

  void SetBounds(int left, int top, int width, int height);
  // In the parent's coordinates.
  TRect BoundsRect() const { return TRect::FromBounds(Left, Top, Width, Height); }
  // The control's (0, 0) in the form's client coordinates.
  virtual TPoint ClientOrigin() const;
  // The control's rectangle in the form's client coordinates.
  TRect FormRect() const;
  TColor ShownColor() const;
  // The form this control is in, if it is in one.
  TForm* ParentForm() const;
  // Visible, and so are all its parents up to a form.
  bool Showing() const;

  virtual bool IsWindowed() const { return false; }
  // Asks for the control's area to be painted again before the loop sleeps.
  void Invalidate();

  // The form's input routing calls these; points are in the control's own
  // coordinates.
  virtual void Paint(TCanvas& canvas);
  virtual void MouseDown(TPoint) {}
  virtual void MouseMove(TPoint) {}
  virtual void MouseUp(TPoint) {}
  // A key pressed while the control has the focus; true when the control
  // used it (otherwise the form's OnKeyDown gets it).
  virtual bool KeyDown(Key) { return false; }
  virtual bool CanFocus() const { return false; }
  // A left press and release on the control: raises OnClick.
  virtual void Click();

 protected:
  // Re-sizes an auto-sized control to its content.
  virtual void AdjustSize() {}
  // After the bounds changed: a control with children aligns them again.
  virtual void Resized() {}
  virtual void FontChanged();
  // Takes the parent's font if ParentFont is on.
  void InheritFont();

 private:
  friend class TWinControl;

  void SetParent(TWinControl* const& parent);
  void SetLeft(const int& v) { SetBounds(v, Top, Width, Height); }
  void SetTop(const int& v) { SetBounds(Left, v, Width, Height); }
  void SetWidth(const int& v) { SetBounds(Left, Top, v, Height); }
  void SetHeight(const int& v) { SetBounds(Left, Top, Width, v); }
  void SetAlign(const TAlign& v);
  void SetVisible(const bool& v);
  void SetColor(const TColor& v);
  void SetParentColor(const bool& v);
  void SetParentFont(const bool& v);
  void SetCursor(const TCursor& v);
  void SetCaption(const AnsiString& v);
  void RealignParent();

  bool inheritingFont_ = false;
};
