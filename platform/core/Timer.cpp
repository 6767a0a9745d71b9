#include "platform/core/Timer.h"

#include "platform/core/Application.h"

TTimer::TTimer(TComponent* owner)
    : TComponent(owner), sequence_(CurrentApplication().Timers().NextSequence()) {
  Rearm();
}

TTimer::~TTimer() {
  // A destructor must not throw: with no application there is no queue
  // that could hold this timer.
  if (Application != nullptr) Application->Timers().Disarm(this);
}

void TTimer::SetEnabled(const bool& v) {
  if (Enabled.Replace(v)) Rearm();
}

void TTimer::SetInterval(const unsigned& v) {
  if (Interval.Replace(v)) Rearm();
}

void TTimer::Rearm() {
  TimerQueue& timers = CurrentApplication().Timers();
  if (Enabled && Interval > 0) {
    timers.Arm(this, CurrentApplication().MessageTime(), milliseconds(Interval.Get()));
  } else {
    timers.Disarm(this);
  }
}
