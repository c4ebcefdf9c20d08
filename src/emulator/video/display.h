// What the user hears and sees between key waits: the bell, and the display's regular chances to
// redraw while the program works.
#ifndef QUORVEL_EMULATOR_VIDEO_DISPLAY_H
#define QUORVEL_EMULATOR_VIDEO_DISPLAY_H

#include "emulator/video/video_state.h"

namespace emulator {

// Reading the clock costs more than most services the program calls: it is read once in so many
// calls, which come far more often than every few microseconds while the program works.
constexpr int calls_per_clock_reading = 256;

// Ticks the display, if one is attached, when its time has come (display.cpp).
void tick_display_when_due();

// Gives the display a chance to redraw; the services call it as the program works. Several
// calls come with every line the program counts, so all but one in so many are one decrement.
inline void note_activity() {
  if (--video_state.calls_until_clock > 0) return;
  tick_display_when_due();
}

// Sounds the bell: counted, and handed to the display.
void sound_bell();

}  // namespace emulator

#endif
