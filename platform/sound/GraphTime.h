#pragma once
// What PipeWire's timing of a playback stream (pw_time) says about our
// frames, copied out of PipeWire's own structure so that it can be read and
// tested without a server.
//
// PipeWire stamps each reading with the monotonic time of the graph cycle
// it describes (`now`). The next frame we write is heard after the delay
// to the device (`delay`, in the graph's ticks: 0 on a null sink, what a
// sound card, a Bluetooth headset or a filter on the way adds elsewhere),
// the frames still queued in the stream, and those held in its resampler.
// So the frame heard at `now` is our stream's end less all of them: one
// reading is a point on the stream's clock (StreamClock), exact to the
// frame, with nothing to refuse but a stale one (a stream that was just
// resumed can still carry the time of its last cycle before the pause).
//
// Pure arithmetic.

#include <cstdint>
#include <optional>

#include "platform/base/Clock.h"

struct GraphTime {
  std::int64_t now = 0;          // monotonic nanoseconds; 0: no cycle yet
  std::int64_t rateNum = 0;      // ticks and delay are in rateNum / rateDenom s
  std::int64_t rateDenom = 0;    // 0: the stream's own rate
  std::int64_t delay = 0;        // ticks from the next frame written to the device
  std::int64_t queued = 0;       // our frames queued in the stream, not taken yet
  std::int64_t buffered = 0;     // our frames in the stream's resampler
  std::int64_t cycleFrames = 0;  // the frames this cycle asks us for
};

struct HeardReading {
  TimePoint at;
  double heardFrame;  // the frame of our stream heard at `at`
  // What the graph holds beyond the quantum we count on: from the next
  // frame written to the moment it is heard, and the part of a cycle
  // longer than that quantum (the graph runs at the smallest quantum any
  // of its streams asks for, or at one forced on it).
  Duration beyond;
};

// Reads `time` for a stream of `rate` frames a second whose end is frame
// `written`, which counts on cycles of `quantum` frames; nothing when it
// describes no cycle, or one further back than `oldest`.
std::optional<HeardReading> ReadGraphTime(const GraphTime& time, std::int64_t written,
                                          std::int64_t quantum, int rate, TimePoint oldest);
