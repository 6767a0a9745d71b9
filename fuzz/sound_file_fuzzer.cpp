// Any bytes in the alert sound's file give a sound ready to mix (48 kHz
// stereo, finite samples in [-1, 1], no longer than the cap) or a reason;
// anything else is a bug. The bytes are handed over as a file, in memory.

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/sound/SoundFile.h"

namespace {

constexpr int kRate = 48000;
// The loader's cap is 5 s of the file's own rate; resampling rounds.
constexpr std::int64_t kMaxFrames = 5 * kRate + 1;

// One in-memory file for the whole run, rewritten for each input.
int InputFile() {
  static const int fd = memfd_create("sound-input", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = InputFile();
  if (ftruncate(fd, 0) != 0) std::abort();
  if (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();

  const SoundFileResult result = LoadSoundFile("/proc/self/fd/" + std::to_string(fd), kRate);
  if (!result.sound) {
    if (result.error.empty()) std::abort();
    return 0;
  }
  const StereoSound& sound = *result.sound;
  if (sound.rate != kRate || sound.samples.size() % 2 != 0) std::abort();
  if (sound.Frames() <= 0 || sound.Frames() > kMaxFrames) std::abort();
  for (const float sample : sound.samples) {
    if (!std::isfinite(sample) || sample < -1.0f || sample > 1.0f) std::abort();
  }
  return 0;
}
