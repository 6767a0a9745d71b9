#pragma once

// Plays the desktop's alert sound. Called from a timer tick, the sound is
// placed relative to the moment the tick was due, however late the loop
// woke.
void Beep();
