/*
 * Reads the settings from the environment, then starts a worker thread that serves the outputs.
 * The caller's thread and the worker meet in handover_.
 */
#include "platform/sound/AudioOutput.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/ProgramDescription.h"
#include "platform/base/Report.h"
#include "platform/sound/OutputChooser.h"
#include "platform/sound/outputs/PulseStream.h"
#include "platform/sound/outputs/SystemOutputs.h"

// The sound is prepared once, at a single rate, so the two constants must agree.
static_assert(PulseStream::kRate == AudioOutput::kRate);

AudioOutput::AudioOutput(StereoSound sound)
    : sound_(std::move(sound)),
      driver_([] {
        // getenv returns null for an unset variable, and a std::string must not be built from
        // null.
        const char* named = std::getenv("SDL_AUDIODRIVER");
        return named != nullptr ? named : "";
      }()),
      atNextCallback_([] {
        const char* reference = ProgramVariable("BEEP_AT_NEXT_CALLBACK");
        return reference != nullptr && std::strcmp(reference, "1") == 0;
      }()),
      pulseProtocol_([] {
        const char* pulse = ProgramVariable("PULSE_PROTOCOL");
        return pulse != nullptr && std::strcmp(pulse, "1") == 0;
      }()),
      handover_(kRetryInterval, PulseStream::kLatency),
      worker_([this](std::stop_token stop) { Run(std::move(stop)); }) {}

// Members are destroyed in reverse order, so worker_ goes first: it requests a stop and joins
// while the members it uses still exist.
AudioOutput::~AudioOutput() = default;

void AudioOutput::Run(std::stop_token stop) {
  SystemOutputs outputs(sound_, atNextCallback_, pulseProtocol_);
  OutputChooser chooser(driver_, SystemOutputs::SdlDrivers(), outputs);
  chooser.Serve(
      handover_, [](const std::string& line) { Report(line); }, std::move(stop));
}
