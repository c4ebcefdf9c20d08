// The machine's counters, read for tests from the rooms that keep them, and the hooks of a run
// made without Pc::run.
#include "emulator/core/internal.h"
#include "emulator/testing/testing.h"
#include "emulator/video/crtc.h"
#include "emulator/video/video_state.h"

namespace emulator::testing {

std::uint8_t* memory() {
  return memory_image;
}

int bell_count() {
  return video_state.bell_count;
}
int halt_count() {
  return machine_state.halt_count;
}
bool in_retrace() {
  return crtc::in_retrace();
}
int retraces_begun() {
  return crtc::retraces_begun();
}
bool interrupts_enabled() {
  return machine_state.interrupts_enabled;
}

std::function<void(std::uint8_t)>& program_end_hook() {
  return machine_state.program_end_hook;
}
std::function<void()>& abandon_hook() {
  return machine_state.abandon_hook;
}

}  // namespace emulator::testing
