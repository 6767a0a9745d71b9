#pragma once
// TLabel: a line of text. Auto-sized labels take the size of their text
// (only the width when aligned left or right, only the height when aligned
// top or bottom), unless no font is found for it: then they keep their box.

#include "platform/core/Control.h"

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);

  Property<TLabel, bool> AutoSize{this, &TLabel::SetAutoSize, true};
  Property<TLabel, TAlignment> Alignment{this, &TLabel::SetAlignment, taLeftJustify};
  Property<TLabel, TTextLayout> Layout{this, &TLabel::SetLayout, tlTop};
  Property<TLabel, bool> Transparent{this, &TLabel::SetTransparent, false};
  // A label with TabStop is a command: Tab reaches it, and Space or Enter
  // while it has the focus click it. A click with the mouse leaves the focus
  // where it was.
  Property<TLabel, bool> TabStop{this, &TLabel::SetTabStop, false};
  // A command with two states: on while its font is struck out, the look
  // its OnClick gives it. Screen readers are told it is a toggle button.
  Property<TLabel, bool> Toggle{this, nullptr, false};

  void Paint(TCanvas& canvas) override;
  bool CanFocus() const override { return TabStop && Showing(); }
  bool KeyDown(Key key) override;

 protected:
  void AdjustSize() override;

 private:
  void SetAutoSize(const bool& v);
  void SetAlignment(const TAlignment& v);
  void SetLayout(const TTextLayout& v);
  void SetTransparent(const bool& v);
  void SetTabStop(const bool& v);
};

// Where text of `extent` goes in a box of `box` with the given alignment and
// layout: the top-left corner of the text cell.
TPoint PlaceText(TSize box, TSize extent, TAlignment alignment, TTextLayout layout);
