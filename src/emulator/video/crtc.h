// The CRT controller's registers as the video BIOS and the display read and set them.
#ifndef QUORVEL_EMULATOR_VIDEO_CRTC_H
#define QUORVEL_EMULATOR_VIDEO_CRTC_H

#include <cstdint>

namespace emulator::crtc {

constexpr std::uint8_t cursor_start = 0x0A;
constexpr std::uint8_t cursor_end = 0x0B;
constexpr std::uint8_t cursor_high = 0x0E;
constexpr std::uint8_t cursor_low = 0x0F;
void set(std::uint8_t index, std::uint8_t value);
std::uint8_t get(std::uint8_t index);
std::uint16_t cursor_offset();
void set_cursor_offset(std::uint16_t offset);
// Where the beam stands after the last read of the status port.
bool in_retrace();
int retraces_begun();

}  // namespace emulator::crtc

#endif
