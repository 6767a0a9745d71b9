#pragma once
// TForm: the window. It owns the controls of its layout, paints them into
// its frame buffer, presents what changed, and routes input to them.

#include <optional>

#include "platform/backends/Backend.h"
#include "platform/controls/WinControl.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageDecoding.h"

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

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
  // The metrics the layout was designed at; kept for reference.
  int PixelsPerInch = 96;
  int TextHeight = 13;
  IconImage Icon;
  TNotifyEvent OnCreate;

  TPoint ClientOrigin() const override { return {0, 0}; }

  // Opens the window and paints it.
  void Show();
  bool Shown() const { return backend_ != nullptr; }
  // Closing the main form ends the application's loop.
  void Close();

  TControl* ActiveControl() const { return focused_; }
  void SetActiveControl(TControl* control);

  // For the application's loop.
  void HandleInput(const InputEvent& event);
  void InvalidateRect(const TRect& rect);
  // Paints what was invalidated and presents it; does nothing when nothing
  // changed. `due`: the latest timer tick whose changes it shows. When
  // painting or presenting throws, the area stays to be painted again.
  void PaintAndPresent(std::optional<TimePoint> due = std::nullopt);
  const TBitmap& FrameBuffer() const { return frame_; }

  // A control is hidden, re-parented or destroyed: forget any press, hover
  // or focus on it or inside it.
  void ControlLeaving(TControl* control);

  void Paint(TCanvas& canvas) override;

 private:
  void SetBorderStyle(const TFormBorderStyle& v) { BorderStyle.Store(v); }
  void PaintTree(TWinControl& control, TCanvas& canvas, const TRect& clip);
  void MoveFocus(bool forward);
  void UpdateCursor(TPoint at);
  static TPoint Local(const TControl& control, TPoint at);

  Backend* backend_ = nullptr;
  TBitmap frame_;
  TRect dirty_;
  TControl* pressed_ = nullptr;
  TControl* focused_ = nullptr;
  TCursor cursor_ = crDefault;
};
