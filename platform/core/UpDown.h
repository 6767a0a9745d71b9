#pragma once
// TUpDown: two arrow buttons, one above the other, that step a 16-bit position between Min and
// Max. A press steps once, holding repeats after a short delay, and the
// arrow keys step while it has the focus. OnClick comes after each step that
// changed the position, never at a limit.

#include <functional>
#include <optional>

#include "platform/core/WinControl.h"

class TTimer;

enum TUDBtnType { btNext, btPrev };
enum TUDAlignButton { udLeft, udRight };

using TUDClickEvent = std::function<void(TObject* Sender, TUDBtnType Button)>;

class TUpDown : public TWinControl {
 public:
  explicit TUpDown(TComponent* owner);

  Property<TUpDown, SmallInt> Min{this, &TUpDown::SetMin, 0};
  Property<TUpDown, SmallInt> Max{this, &TUpDown::SetMax, 100};
  Property<TUpDown, SmallInt> Position{this, &TUpDown::SetPosition, 0};
  Property<TUpDown, bool> Wrap{this, nullptr, false};
  Property<TUpDown, int> Increment{this, nullptr, 1};
  Property<TUpDown, bool> ArrowKeys{this, nullptr, true};
  // Which side of an associated control the buttons go; there is none here.
  Property<TUpDown, TUDAlignButton> AlignButton{this, nullptr, udRight};
  TUDClickEvent OnClick;

  // How long a held button waits before repeating, and then between steps.
  static constexpr int RepeatDelayMs = 400;
  static constexpr int RepeatIntervalMs = 50;

  // Steps towards `target` (kept within Min and Max) one step at a time,
  // each step raising OnClick as an arrow's does. Asked again from inside
  // an OnClick, the steps go on towards the newer target.
  void StepTo(SmallInt target);

  // Which button a point (own coordinates) is on.
  TUDBtnType ButtonAt(TPoint p) const;
  // The button drawn pressed, if any.
  std::optional<TUDBtnType> PressedButton() const {
    return pressedInside_ ? pressed_ : std::nullopt;
  }

  void Paint(TCanvas& canvas) override;
  void MouseDown(TPoint at) override;
  void MouseMove(TPoint at) override;
  void MouseUp(TPoint at) override;
  bool KeyDown(Key key) override;
  // Its own OnClick is per step; a press and release is no extra click.
  void Click() override {}

 private:
  void SetMin(const SmallInt& v);
  void SetMax(const SmallInt& v);
  void SetPosition(const SmallInt& v);
  void Step(TUDBtnType button);
  void RepeatStep(TObject*);
  void PaintButton(TCanvas& canvas, const TRect& r, TUDBtnType button);

  TTimer* repeat_;
  SmallInt target_ = 0;
  bool steppingTo_ = false;
  std::optional<TUDBtnType> pressed_;
  bool pressedInside_ = false;
};
