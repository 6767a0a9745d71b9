#pragma once
// Beeps due before the stream's clock could say where they go, in order,
// until they are placed: at their frames once the clock can say, else (the
// stream must be written on first) from the first frame still to be written;
// each never closer to the one before than they are due apart (also the one
// placed last in an earlier turn while the clock could not say), so that none is lost
// in the other (a mixer takes a second start at the same frame for the same
// beep) and none sounds hurried.
//
// Pure arithmetic in stream frames.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/base/Clock.h"

class WaitingBeeps {
 public:
  // More than this waiting: the later ones are dropped (the stream has
  // not started for seconds).
  static constexpr std::size_t kMost = 8;

  explicit WaitingBeeps(int rate);

  void Add(TimePoint due);
  bool Empty() const { return dues_.empty(); }
  // The first due time waiting; nothing when none is.
  std::optional<TimePoint> Earliest() const {
    return dues_.empty() ? std::nullopt : std::optional(dues_.front());
  }

  // Places every beep waiting and forgets them: `frameFor` says the frame
  // of a due time, or nothing; `start` starts a beep at a frame and returns
  // the frame it starts at. `written`: the first frame still to be written.
  void PlaceAll(const std::function<std::optional<std::int64_t>(TimePoint)>& frameFor,
                std::int64_t written,
                const std::function<std::int64_t(std::int64_t frame, TimePoint due)>& start);

 private:
  struct Placed {
    TimePoint due;
    std::int64_t frame;
  };
  std::int64_t rate_;
  std::vector<TimePoint> dues_;
  std::optional<Placed> last_;  // the latest placed while the clock could not say
};
