// What the user hears and sees between key waits: the bell, and the display's regular chances to
// redraw while the program works.
#ifndef QUORVEL_EMULATOR_VIDEO_DISPLAY_H
#define QUORVEL_EMULATOR_VIDEO_DISPLAY_H

#include "emulator/video/video_state.h"

namespace emulator {

// Reading the clock costs more than most services the program calls: it is read once in so many
// calls, which come far more often than every few microseconds while the program works.
constexpr int calls_per_clock_reading = 256;

// Ticks the display when its time has come (display.cpp).
void tick_display_when_due();

// Gives the display a chance to redraw; the services call it as the program works.
inline void note_activity() {
  VideoState& s = video_state;
  if (s.display == nullptr || ++s.calls_since_clock < calls_per_clock_reading) return;
  tick_display_when_due();
}

// Sounds the bell: counted, and handed to the display.
void sound_bell();

}  // namespace emulator

#endif
