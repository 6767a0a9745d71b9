#pragma once
// TPanel: a windowed box with a colour, an outer bevel and a caption.

#include "platform/core/Label.h"
#include "platform/core/WinControl.h"

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* owner) : TWinControl(owner) {}

  Property<TPanel, TAlignment> Alignment{this, &TPanel::SetAlignment, taCenter};
  // bvSpace is a frame in the panel's own colour: room, no relief.
  Property<TPanel, TBevelCut> BevelOuter{this, &TPanel::SetBevelOuter, bvRaised};
  static constexpr int BevelWidth = 1;

  void Paint(TCanvas& canvas) override;

 protected:
  TRect AlignRect() const override;

 private:
  void SetAlignment(const TAlignment& v);
  void SetBevelOuter(const TBevelCut& v);
};
