/*
 * Computes a sine tone frame by frame and writes the same value to both channels. Its envelope is
 * the product of a linear attack, an exponential decay and a cosine taper.
 */
#include "platform/sound/FallbackBeep.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kSeconds = 0.080;
constexpr double kFrequency = 1500;
constexpr double kAmplitude = 0.5;
constexpr double kAttack = 0.001;
constexpr double kDecay = 0.020;  // time constant
constexpr double kTaper = 0.010;  // the last part of the decay, down to zero

}  // namespace

StereoSound SynthesizeBeep(int rate) {
  // At 48000 Hz this gives 3840 frames, or 7680 interleaved samples.
  const auto frames = static_cast<std::int64_t>(std::lround(kSeconds * rate));
  StereoSound sound{rate, std::vector<float>(static_cast<std::size_t>(frames * 2))};
  for (std::int64_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    // Measured to the last frame, not the end of the sound, so it reaches 0 there and the taper
    // with it. Halfway, at 0.005 s, the taper is 0.5.
    const double left = static_cast<double>(frames - 1 - i) / rate;  // to the last frame
    const double attack = std::min(1.0, t / kAttack);
    const double taper =
        left >= kTaper ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * left / kTaper);
    const double envelope = attack * std::exp(-t / kDecay) * taper;
    const auto sample =
        static_cast<float>(kAmplitude * envelope * std::sin(2 * std::numbers::pi * kFrequency * t));
    sound.samples[std::size_t(i * 2)] = sample;
    sound.samples[std::size_t(i * 2 + 1)] = sample;
  }
  return sound;
}
