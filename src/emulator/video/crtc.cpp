// The CRT controller as the program reaches it through I/O ports: an index port, a data port and
// the status port, at 3D4h/3D5h/3DAh on a colour adapter and 3B4h/3B5h/3BAh on a monochrome one.
// Both sets reach the same registers; every other port reads FFh and ignores writes.
#include <cstdint>

#include "emulator/video/crtc.h"
#include "emulator/video/display.h"
#include "machine/machine.h"

namespace emulator::crtc {
namespace {

constexpr std::uint8_t register_mask = sizeof(Crtc::registers) - 1;
constexpr std::uint8_t status_retrace_bits = 0x09;  // display enable off and vertical retrace

// Beam steps (status-port reads) of one display stretch and of the retrace after it. A retrace
// of more than one step lets a test see a program that stores twice in one retrace.
constexpr std::uint32_t display_steps = 3;
constexpr std::uint32_t retrace_steps = 2;
constexpr std::uint32_t frame_steps = display_steps + retrace_steps;

enum class Port { index, data, status, other };

constexpr std::uint16_t colour_status_port = 0x3DA;
constexpr std::uint16_t mono_status_port = 0x3BA;

Port port_kind(std::uint16_t port) {
  switch (port) {
    case 0x3D4:
    case 0x3B4:
      return Port::index;
    case 0x3D5:
    case 0x3B5:
      return Port::data;
    case colour_status_port:
    case mono_status_port:
      return Port::status;
    default:
      return Port::other;
  }
}

}  // namespace

void set(std::uint8_t index, std::uint8_t value) {
  video_state.crtc.registers[index & register_mask] = value;
}

std::uint8_t get(std::uint8_t index) {
  return video_state.crtc.registers[index & register_mask];
}

std::uint16_t cursor_offset() {
  return static_cast<std::uint16_t>(get(cursor_high) << 8 | get(cursor_low));
}

void set_cursor_offset(std::uint16_t offset) {
  set(cursor_high, static_cast<std::uint8_t>(offset >> 8));
  set(cursor_low, static_cast<std::uint8_t>(offset));
}

bool in_retrace() {
  return video_state.crtc.beam_phase >= display_steps;
}

int retraces_begun() {
  return static_cast<int>((video_state.crtc.beam + retrace_steps) / frame_steps);
}

}  // namespace emulator::crtc

namespace machine {

uint8_t port_in(uint16_t port) {
  using emulator::crtc::Port;
  emulator::Crtc& crtc = emulator::video_state.crtc;
  // The status port first: the program reads it between any two writes to the controller.
  if (port == emulator::crtc::colour_status_port || port == emulator::crtc::mono_status_port) {
    // A wait loop ends after a few reads instead of spinning: the beam moves with the reads.
    ++crtc.beam;
    if (++crtc.beam_phase == emulator::crtc::frame_steps) crtc.beam_phase = 0;
    const std::uint8_t status =
        emulator::crtc::in_retrace() ? emulator::crtc::status_retrace_bits : 0;
    // Last, so that the read needs no stack frame of its own but on the rare tick.
    emulator::note_activity();
    return status;
  }
  switch (emulator::crtc::port_kind(port)) {
    case Port::index:
      return crtc.index;
    case Port::data:
      return emulator::crtc::get(crtc.index);
    case Port::status:
    case Port::other:
      break;
  }
  return 0xFF;
}

void port_out(uint16_t port, uint8_t value) {
  using emulator::crtc::Port;
  emulator::Crtc& crtc = emulator::video_state.crtc;
  switch (emulator::crtc::port_kind(port)) {
    case Port::index:
      crtc.index = value;
      break;
    case Port::data:
      emulator::crtc::set(crtc.index, value);
      emulator::note_activity();
      break;
    case Port::status:
    case Port::other:
      break;
  }
}

}  // namespace machine
