#pragma once
// Decodes a sound file (whatever libsndfile reads: WAV, Ogg Vorbis, FLAC, ...)
// into stereo at the stream's rate: mono is doubled, more channels are mixed
// down, other rates are resampled linearly. The file comes from outside, so
// every way it can be wrong (missing, unreadable, empty, corrupt, too long,
// absurd rate or channel count) gives an error with its reason.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/sound/StereoSound.h"

struct SoundFileResult {
  std::optional<StereoSound> sound;
  std::string error;  // why there is no sound
};

SoundFileResult LoadSoundFile(const std::filesystem::path& path, int outputRate);
