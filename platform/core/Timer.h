#pragma once
// TTimer: calls OnTimer once per Interval while Enabled, from the event loop.
//
// Ticks are anchored: due at start + k x Interval, where start is the moment
// the timer was switched on or its interval last changed, so handler time
// never accumulates into drift. A loop that falls behind gets one tick for
// all the periods it missed. Writing the value a property already has
// changes nothing; Interval 0 never ticks.

#include "platform/base/Property.h"
#include "platform/core/Component.h"

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  Property<TTimer, bool> Enabled{this, &TTimer::SetEnabled, true};
  Property<TTimer, unsigned> Interval{this, &TTimer::SetInterval, 1000};
  TNotifyEvent OnTimer;

  // The order of ticks that fall due at the same moment: creation order.
  unsigned long Sequence() const { return sequence_; }

 private:
  void SetEnabled(const bool& v);
  void SetInterval(const unsigned& v);
  // Starts the period over from now, or stops the ticks.
  void Rearm();

  unsigned long sequence_;
};
