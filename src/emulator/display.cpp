// What the user hears and sees between key waits: the bell, and regular chances to redraw.
#include <chrono>

#include "emulator/internal.h"

namespace emulator {
namespace {

constexpr std::chrono::milliseconds tick_interval{10};
// Reading the clock costs more than most services the program calls: it is read once in so many
// calls, which come far more often than every few microseconds while the program works.
constexpr int calls_per_clock_reading = 256;

}  // namespace

void sound_bell() {
  MachineState& s = state();
  ++s.bell_count;
  if (s.display != nullptr) s.display->bell();
}

void note_activity() {
  MachineState& s = state();
  if (s.display == nullptr) return;
  if (++s.calls_since_clock < calls_per_clock_reading) return;
  s.calls_since_clock = 0;
  const auto now = std::chrono::steady_clock::now();
  if (now - s.last_tick < tick_interval) return;
  s.last_tick = now;
  s.display->tick();
}

}  // namespace emulator
