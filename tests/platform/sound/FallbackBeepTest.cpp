/*
 * Synthesizes the fallback beep at two common sample rates and checks its length, level, pitch and
 * silent edges in one pass over the interleaved stereo samples.
 */
#include "platform/sound/FallbackBeep.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(FallbackBeepTest, IsAShortToneThatStartsAndEndsSilently) {
  for (const int rate : {44100, 48000}) {
    const StereoSound beep = SynthesizeBeep(rate);
    EXPECT_EQ(beep.rate, rate);
    // 80 ms: 3528 frames at 44100, 3840 at 48000.
    EXPECT_EQ(beep.Frames(), std::lround(0.080 * rate));
    float peak = 0;
    int crossings = 0;
    for (std::int64_t i = 0; i < beep.Frames(); ++i) {
      const float left = beep.samples[std::size_t(i * 2)];
      EXPECT_EQ(left, beep.samples[std::size_t(i * 2 + 1)]);
      peak = std::max(peak, std::fabs(left));
      // Index i * 2 - 2 is the previous frame's left sample; zero counts as positive, so the
      // silent first sample adds no crossing.
      if (i > 0 && (left < 0) != (beep.samples[std::size_t(i * 2 - 2)] < 0)) ++crossings;
    }
    EXPECT_GT(peak, 0.3f);
    EXPECT_LE(peak, 0.5f);
    // 1.5 kHz crosses zero 3000 times a second.
    EXPECT_NEAR(crossings, 3000 * 0.080, 4);
    EXPECT_EQ(beep.samples.front(), 0.0f);
    EXPECT_LT(std::fabs(beep.samples.back()), 1e-6f);
    // No click: near the end the tone has died away.
    for (std::int64_t i = beep.Frames() - rate / 1000; i < beep.Frames(); ++i) {
      EXPECT_LT(std::fabs(beep.samples[std::size_t(i * 2)]), 0.002f) << i;
    }
  }
}

}  // namespace
