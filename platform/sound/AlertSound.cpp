/*
 * Chooses one sound at construction and passes later calls on to the audio output that plays it.
 * The output pointer is the only state: the constructor sets it once or leaves it null for a
 * silenced bell, and the calls check it before use.
 */
#include "platform/sound/AlertSound.h"

#include "platform/base/Report.h"
#include "platform/sound/AudioOutput.h"
#include "platform/sound/FallbackBeep.h"
#include "platform/sound/SoundFile.h"
#include "platform/sound/SoundTheme.h"

namespace {

constexpr const char* kEvent = "bell";

// The theme's bell, else our own beep; nothing when the theme silences it.
std::optional<StereoSound> ChooseSound(int rate, const std::string& theme) {
  const ThemeSound found = FindThemeSound(SoundEnvironment::FromProcess(), theme, kEvent);
  // Disabled is not the same as missing: it ends the search in silence, whereas a missing or
  // unloadable sound falls through to the synthesized beep.
  if (found.kind == ThemeSound::Kind::kDisabled) return std::nullopt;
  if (found.kind == ThemeSound::Kind::kFound) {
    SoundFileResult loaded = LoadSoundFile(found.path, rate);
    if (loaded.sound) return std::move(*loaded.sound);
    Report("skipping alert sound " + found.path.string() + ": " + loaded.error);
  }
  return SynthesizeBeep(rate);
}

}  // namespace

struct AlertSound::Impl {
  std::unique_ptr<AudioOutput> output;  // none when the theme silences the bell
};

AlertSound::AlertSound(const std::string& theme) : impl_(std::make_unique<Impl>()) {
  // The choice runs on the caller's thread, so construction includes loading the file.
  if (auto sound = ChooseSound(AudioOutput::kRate, theme)) {
    impl_->output = std::make_unique<AudioOutput>(std::move(*sound));
  }
}

// Defined here because unique_ptr needs the complete Impl to delete it.
AlertSound::~AlertSound() = default;

void AlertSound::Beep(std::optional<TimePoint> due) {
  if (impl_->output) impl_->output->Play(due);
}

void AlertSound::Wake() {
  if (impl_->output) impl_->output->Wake();
}

SoundStatus AlertSound::Status() const {
  return impl_->output ? impl_->output->Status() : SoundStatus::kSounding;
}

Duration AlertSound::OutputLatency() const {
  return impl_->output ? impl_->output->OutputLatency() : Duration::zero();
}
