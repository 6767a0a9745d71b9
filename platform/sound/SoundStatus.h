#pragma once

// Whether the alert sound is heard now.
enum class SoundStatus {
  kOpening,   // the first attempt to open an output has not ended
  kSounding,  // an output is ready: beeps are heard
  kSilent,    // none: beeps are silent until one is back
};
