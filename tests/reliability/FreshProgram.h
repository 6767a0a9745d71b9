#pragma once
// FreshProgram: the real window on the headless back end, started as the
// program starts it, with the unit's variables as at load (as in a fresh
// process), so that one test process can start it many times.

#include "src/Unit1.h"
#include "tests/kit/HeadlessSession.h"

class FreshProgram {
 public:
  FreshProgram() {
    SetReportName("zarvento");
    PendulumImage = nullptr;
    PendulumRight = false;
    session_.Start(Form1);
  }
  ~FreshProgram() { Form1 = nullptr; }  // the session destroys the window
  FreshProgram(const FreshProgram&) = delete;
  FreshProgram& operator=(const FreshProgram&) = delete;

  HeadlessSession& Session() { return session_; }

  // Clicks the middle of a control.
  void ClickOn(const TControl* control) {
    const TRect r = control->FormRect();
    session_.Click((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  // The tempo, with the arrow keys (the up-down has the focus at start-up).
  void SetTempo(int tempo) {
    while (Form1->UpDown1->Position < tempo) session_.Key(Key::Up);
    while (Form1->UpDown1->Position > tempo) session_.Key(Key::Down);
  }

 private:
  HeadlessSession session_;
};
