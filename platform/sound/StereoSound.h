#pragma once
// A decoded sound ready to mix: float samples, two channels, at the stream's
// rate.

#include <cstdint>
#include <vector>

struct StereoSound {
  int rate = 0;
  std::vector<float> samples;  // interleaved left, right

  std::int64_t Frames() const { return static_cast<std::int64_t>(samples.size() / 2); }
};
