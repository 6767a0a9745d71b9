/*
 * Keeps one entry per armed timer and finds the tick that comes next. It calls no handler: TakeDue
 * hands the tick back and moves that timer's schedule on. Entries hold plain pointers, so a timer
 * has to be disarmed before it is destroyed.
 */
#include "platform/core/TimerQueue.h"

#include <algorithm>

#include "platform/core/Timer.h"

void TimerQueue::Arm(TTimer* timer, TimePoint start, Duration period) {
  // Removes the old schedule first, so that a timer never has two entries.
  Disarm(timer);
  entries_.push_back({timer, start, period, start + period});
}

void TimerQueue::Disarm(TTimer* timer) {
  std::erase_if(entries_, [timer](const Entry& e) { return e.timer == timer; });
}

bool TimerQueue::Armed(const TTimer* timer) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [timer](const Entry& e) { return e.timer == timer; });
}

std::optional<TimePoint> TimerQueue::NextDue() const {
  if (entries_.empty()) return std::nullopt;
  return std::min_element(entries_.begin(), entries_.end(),
                          [](const Entry& a, const Entry& b) { return a.due < b.due; })
      ->due;
}

std::optional<TimerQueue::Tick> TimerQueue::TakeDue(TimePoint now) {
  Entry* first = nullptr;
  for (Entry& e : entries_) {
    if (e.due > now) continue;
    if (first == nullptr || e.due < first->due ||
        (e.due == first->due && e.timer->Sequence() < first->timer->Sequence())) {
      first = &e;
    }
  }
  if (first == nullptr) return std::nullopt;
  // Periods elapsed since the start, counting the one due now: the tick
  // reports the last of them and the schedule moves to the next.
  const auto elapsed = (now - first->start) / first->period;
  // With start 0, period 100 and now 350, elapsed is 3: the tick is dated 300 and the next is due
  // at 400. The period must not be zero.
  const TimePoint due = first->start + elapsed * first->period;
  first->due = due + first->period;
  return Tick{first->timer, due};
}
