#pragma once
// TWinControl: a control that holds child controls, aligns them and takes
// part in the keyboard focus.

#include <vector>

#include "platform/core/Control.h"

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner) : TControl(owner) {}
  ~TWinControl() override;

  Property<TWinControl, int> TabOrder{this, &TWinControl::SetTabOrder, 0};
  Property<TWinControl, bool> TabStop{this, &TWinControl::SetTabStop, false};

  bool IsWindowed() const override { return true; }
  bool CanFocus() const override { return TabStop && Showing(); }

  // Children in the order they were given this parent: stacking and
  // alignment order.
  const std::vector<TControl*>& Controls() const { return controls_; }
  // Places the aligned children: top and bottom first, then left and right,
  // then client takes the rest, each group in creation order. Hidden
  // children take no part.
  void Realign();
  // The top-most visible control at `p` (form coordinates) inside this one,
  // or this one.
  TControl* ControlAt(TPoint p);

 protected:
  // The area children align in, in own coordinates.
  virtual TRect AlignRect() const { return {0, 0, Width, Height}; }
  void FontChanged() override;
  void Resized() override { Realign(); }

 private:
  friend class TControl;
  void SetTabOrder(const int& v) { TabOrder.Store(v); }
  void SetTabStop(const bool& v) { TabStop.Store(v); }

  std::vector<TControl*> controls_;
  bool aligning_ = false;
};
