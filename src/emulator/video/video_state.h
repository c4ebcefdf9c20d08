// The video adapter's own record: the CRT controller's registers and beam, the scan lines a VGA
// chose for text modes, and the display the host attached with its bell and redraw ticks.
#ifndef QUORVEL_EMULATOR_VIDEO_VIDEO_STATE_H
#define QUORVEL_EMULATOR_VIDEO_VIDEO_STATE_H

#include <chrono>
#include <cstdint>

#include "emulator/core/machine_terms.h"

namespace emulator {

struct Crtc {
  std::uint8_t index = 0;
  std::uint8_t registers[32] = {};
  // The beam moves on by one step with every read of the status port: a few steps of display,
  // then a few of retrace, as a CGA's status port shows them to a program that polls it.
  std::uint32_t beam = 0;
  // The beam's step within its frame (beam modulo the frame's steps), kept with it so that a
  // read of the status port needs no division.
  std::uint32_t beam_phase = 0;
};

struct VideoState {
  Crtc crtc;
  // A VGA's scan lines for text modes (AH=12h BL=30h chooses 200, 350 or 400 for the next mode
  // set).
  int vga_scan_lines = 400;
  int bell_count = 0;
  // Attached by the host; kept when the machine is reset.
  Display* display = nullptr;
  std::chrono::steady_clock::time_point last_tick{};
  // note_activity reads the clock only now and then: when this count, taken down by every call,
  // reaches 0.
  int calls_until_clock = 0;
};

// Reached on every port access and video call: a plain object, like the machine's own record.
extern VideoState video_state;

// Program-load state of the adapter: CRT controller cleared, 400 scan lines, no bell heard. The
// display and its clock stay.
void reset_video_state();

}  // namespace emulator

#endif
