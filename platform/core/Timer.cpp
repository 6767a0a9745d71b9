#include "platform/core/Timer.h"

#include "platform/core/Application.h"

TTimer::TTimer(TComponent* owner)
    : TComponent(owner), sequence_(Application->Timers().NextSequence()) {
  Rearm();
}

TTimer::~TTimer() {
  Application->Timers().Disarm(this);
}

void TTimer::SetEnabled(const bool& v) {
  if (Enabled.Replace(v)) Rearm();
}

void TTimer::SetInterval(const unsigned& v) {
  if (Interval.Replace(v)) Rearm();
}

void TTimer::Rearm() {
  TimerQueue& timers = Application->Timers();
  if (Enabled && Interval > 0) {
    timers.Arm(this, Application->MessageTime(), milliseconds(Interval.Get()));
  } else {
    timers.Disarm(this);
  }
}
