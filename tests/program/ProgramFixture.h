#pragma once
// The real window, TForm1, on the headless back end: started as the program
// starts, and looked at as a person would.

#include <gtest/gtest.h>

#include "src/Unit1.h"
#include "tests/kit/HeadlessSession.h"

class Zarvento : public testing::Test {
 protected:
  void SetUp() override {
    // Each test is a fresh process: the unit's variables start as at load.
    PendulumImage = nullptr;
    PendulumRight = false;
    session.Start(Form1);
  }

  // Clicks the middle of a control.
  void ClickOn(const TControl* control) {
    const TRect r = control->FormRect();
    session.Click((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  void Start() { ClickOn(Form1->Label1); }
  void Stop() { ClickOn(Form1->Label4); }
  void ToggleBeep() { ClickOn(Form1->Label9); }
  // The up-down's arrows: the upper half steps up.
  void TempoUp() { session.Click(107, 228); }
  void TempoDown() { session.Click(107, 237); }
  void SetTempo(int tempo) {
    while (Form1->UpDown1->Position < tempo) session.Key(Key::Up);
    while (Form1->UpDown1->Position > tempo) session.Key(Key::Down);
  }

  // The arm is drawn where most pixels along its line are its gold.
  bool ArmShownTo(TPoint top) const {
    int gold = 0;
    constexpr int kSamples = 20;
    for (int i = 1; i < kSamples; ++i) {
      const int x = top.X + (65 - top.X) * i / kSamples;
      const int y = top.Y + (180 - top.Y) * i / kSamples;
      if (session.ColorAt(x, y) == TColor(0x007ECFF2)) ++gold;
    }
    return gold >= kSamples - 4;  // the tempo row covers nothing of it
  }
  bool ArmRight() const { return ArmShownTo({120, 40}); }
  bool ArmLeft() const { return ArmShownTo({20, 40}); }
  int ArmPictures() const {
    int n = 0;
    for (int i = 0; i < Form1->ComponentCount(); ++i) {
      if (auto* image = dynamic_cast<TImage*>(Form1->Components(i)); image && image != Form1->Img)
        ++n;
    }
    return n;
  }

  HeadlessSession session;
};
