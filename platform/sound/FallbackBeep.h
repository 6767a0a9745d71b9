#pragma once
// The beep of our own, for when the theme has no bell or its file is bad:
// 80 ms of a 1.5 kHz tone with a 1 ms attack and an exponential decay that
// is tapered to exactly zero, so neither end clicks.

#include "platform/sound/StereoSound.h"

StereoSound SynthesizeBeep(int rate);
