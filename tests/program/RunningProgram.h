#pragma once
// RunningProgram: the real window, TForm1, on the headless back end, started
// as the program starts it, with the unit's variables as at load (as in a
// fresh process), so that one test process can start it many times; driven
// and looked at as a person would.

#include <memory>

#include "platform/backends/headless/HeadlessBackend.h"
#include "platform/base/Report.h"
#include "src/Unit1.h"
#include "src/Zarvento.h"
#include "tests/kit/HeadlessSession.h"

// The arm is drawn from `top` down to its pivot where most pixels along its
// line are its gold (the tempo row covers none of it).
inline bool ArmShownTo(const HeadlessBackend& backend, TPoint top) {
  int gold = 0;
  constexpr int kSamples = 20;
  for (int i = 1; i < kSamples; ++i) {
    const int x = top.X + (65 - top.X) * i / kSamples;
    const int y = top.Y + (180 - top.Y) * i / kSamples;
    if (ToColor(backend.Screen().At(x, y)) == TColor(0x007ECFF2)) ++gold;
  }
  return gold >= kSamples - 4;
}

// The picture controls of the window other than the metronome picture.
inline int ArmPictures(const TForm1& form) {
  int n = 0;
  for (int i = 0; i < form.ComponentCount(); ++i) {
    if (auto* image = dynamic_cast<TImage*>(form.Components(i)); image && image != form.Img) ++n;
  }
  return n;
}

class RunningProgram {
 public:
  // On the given headless back end (a plain one by default); Launch starts it.
  explicit RunningProgram(
      std::unique_ptr<HeadlessBackend> backend = std::make_unique<HeadlessBackend>())
      : session_(std::move(backend)) {}
  ~RunningProgram() { Form1 = nullptr; }  // the session destroys the window
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // The program's start-up, as its main does it.
  void Launch() {
    DescribeProgram(kZarvento);
    PendulumImage = nullptr;
    PendulumRight = false;
    session_.Start(Form1);
  }

  HeadlessSession& Session() { return session_; }

  // Clicks the middle of a control.
  void ClickOn(const TControl* control) {
    const TRect r = control->FormRect();
    session_.Click((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  void Start() { ClickOn(Form1->Label1); }
  void Stop() { ClickOn(Form1->Label4); }
  void ToggleBeep() { ClickOn(Form1->Label9); }
  // The up-down's arrows: the upper half steps up.
  void TempoUp() { session_.Click(107, 228); }
  void TempoDown() { session_.Click(107, 237); }
  // The tempo, with the arrow keys (the up-down has the focus at start-up).
  void SetTempo(int tempo) {
    while (Form1->UpDown1->Position < tempo) session_.Key(Key::Up);
    while (Form1->UpDown1->Position > tempo) session_.Key(Key::Down);
  }

  bool ArmRight() const { return ArmShownTo(session_.Backend(), {120, 40}); }
  bool ArmLeft() const { return ArmShownTo(session_.Backend(), {20, 40}); }
  int ArmPictures() const { return ::ArmPictures(*Form1); }

 private:
  HeadlessSession session_;
};
