/*
 * Starts Form1 on a session with a sounding back end, clears the global form pointer on
 * destruction, and clicks controls at their middle.
 */
#include "tests/reliability/SoundingProgram.h"

SoundingProgram::SoundingProgram() : session_(std::make_unique<SoundingBackend>()) {
  PendulumImage = nullptr;
  PendulumRight = false;
  session_.Start(Form1);
}

SoundingProgram::~SoundingProgram() {
  Form1 = nullptr;
}

void SoundingProgram::ClickOn(const TControl* control) {
  const TRect r = control->FormRect();
  const TPoint middle{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  session_.Click(middle.X, middle.Y);
}
