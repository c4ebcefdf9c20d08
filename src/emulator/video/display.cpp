// What the user hears and sees between key waits: the bell, and regular chances to redraw.
#include "emulator/video/display.h"
#include <chrono>

namespace emulator {
namespace {

constexpr std::chrono::milliseconds tick_interval{10};

}  // namespace

void sound_bell() {
  VideoState& s = video_state;
  ++s.bell_count;
  if (s.display != nullptr) s.display->bell();
}

void tick_display_when_due() {
  VideoState& s = video_state;
  s.calls_until_clock = calls_per_clock_reading;
  if (s.display == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - s.last_tick < tick_interval) return;
  s.last_tick = now;
  s.display->tick();
}

}  // namespace emulator
