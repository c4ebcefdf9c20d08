// The cursor: its shape (AH=01h), each page's position (AH=02h, AH=03h) and the CRT controller
// registers that make the active page's cursor visible.
#include <cstdint>

#include "emulator/core/bios_data.h"
#include "emulator/core/internal.h"
#include "emulator/video/crtc.h"
#include "emulator/video/video.h"
#include "machine/machine.h"

namespace emulator::video_bios {
namespace {

std::uint16_t cursor_word(std::uint8_t page) {
  return static_cast<std::uint16_t>(bios::cursor_positions + (page & 7) * 2);
}

}  // namespace

std::uint16_t cursor(std::uint8_t page) {
  return memory_word(bios::data_segment, cursor_word(page));
}

// The program sets the cursor before every line number it writes: the BIOS data are read and
// written in place, and the page's start and width are all that is needed of the page.
void set_cursor(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
  set_memory_word(bios::data_segment, cursor_word(page),
                  static_cast<std::uint16_t>(row << 8 | column));
  if (page != memory_image[linear_address(bios::data_segment, bios::active_page)]) return;
  const unsigned page_start = page * memory_word(bios::data_segment, bios::page_size);
  const unsigned columns = memory_image[linear_address(bios::data_segment, bios::columns)];
  crtc::set_cursor_offset(static_cast<std::uint16_t>(page_start / 2 + row * columns + column));
}

void set_cursor_shape(std::uint16_t shape) {
  machine::write_word(bios::data_segment, bios::cursor_shape, shape);
  crtc::set(crtc::cursor_start, static_cast<std::uint8_t>(shape >> 8));
  crtc::set(crtc::cursor_end, static_cast<std::uint8_t>(shape));
}

void get_cursor(machine::Registers& r) {
  r.dx = cursor(r.bh);
  r.cx = machine::read_word(bios::data_segment, bios::cursor_shape);
}

}  // namespace emulator::video_bios
