#pragma once
// TForm: the window. It owns the controls of its layout, paints them into
// its frame buffer, presents what changed, and routes input to them.

#include <optional>

#include "platform/core/WinControl.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageDecoding.h"
#include "platform/seam/Backend.h"

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

using TKeyEvent = std::function<void(TObject* Sender, Key Pressed)>;

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner = nullptr);
  ~TForm() override;

  // Left and Top are the window's place on the screen; the form's own
  // client area starts at (0, 0).
  int ClientWidth() const { return Width; }
  int ClientHeight() const { return Height; }
  void SetClientSize(int width, int height) { SetBounds(Left, Top, width, height); }
  Property<TForm, TFormBorderStyle> BorderStyle{this, &TForm::SetBorderStyle, bsSizeable};
  IconImage Icon;
  TNotifyEvent OnCreate;
  // A key that the focused control did not use (Tab and Shift+Tab move the
  // focus and never come here).
  TKeyEvent OnKeyDown;

  TPoint ClientOrigin() const override { return {0, 0}; }

  // Opens the window and paints it.
  void Show();
  bool Shown() const { return backend_ != nullptr; }
  // Closing the main form ends the application's loop.
  void Close();

  // The control with the keyboard focus. Before the form is first shown it
  // may be set to the control that gets the focus then; otherwise the first
  // in tab order does.
  TControl* ActiveControl() const { return focused_; }
  void SetActiveControl(TControl* control);

  // For the application's loop.
  void HandleInput(const InputEvent& event);
  void InvalidateRect(const TRect& rect);
  // Paints what was invalidated and presents the part that came out
  // different (all of it after an expose); does nothing when nothing was
  // invalidated. `due`: the latest timer tick whose changes it shows. When
  // painting or presenting throws, the area stays to be painted again.
  void PaintAndPresent(std::optional<TimePoint> due = std::nullopt);
  const TBitmap& FrameBuffer() const { return frame_; }
  // The whole window painted afresh into `target` (of the window's size), as
  // a full repaint would show it now; the frame buffer and what is to be
  // repainted are left alone. Tests compare it with what was presented.
  void PaintWindowInto(TBitmap& target);

  // A control is hidden, re-parented or destroyed: forget any press, hover
  // or focus on it or inside it.
  void ControlLeaving(TControl* control);

  void Paint(TCanvas& canvas) override;

  // For assistive technology (FormAccess.cpp): the window and every control
  // a person can read or use, and carrying out what it asks.
  AccessibleTree AccessibleDescription() const;
  void CarryOut(const AccessRequest& request);

 private:
  void SetBorderStyle(const TFormBorderStyle& v) { BorderStyle.Store(v); }
  // The controls in `area`, and the focus mark where it crosses it.
  void PaintArea(TCanvas& canvas, const TRect& area);
  void PaintTree(TWinControl& control, TCanvas& canvas, const TRect& clip);
  void MoveFocus(bool forward);
  void ShowFocusMark(bool shown);
  // Where the mark goes: one pixel around the focused control.
  TRect FocusMarkRect() const;
  void HandleKey(Key key);
  void UpdateCursor(TPoint at);
  static TPoint Local(const TControl& control, TPoint at);

  Backend* backend_ = nullptr;
  TBitmap frame_;
  // The frame as the back end was last given it, to find what a repaint
  // changed.
  TBitmap presented_;
  // The window system lost the picture, or none was shown yet: the next
  // frame goes whole.
  bool presentWhole_ = true;
  TRect dirty_;
  TControl* pressed_ = nullptr;
  TControl* focused_ = nullptr;
  // The dotted mark around the focused control: shown from the first key
  // pressed, hidden again by a mouse press, so that the window looks as
  // designed to whoever uses the mouse.
  bool focusMarkShown_ = false;
  TCursor cursor_ = crDefault;
};
