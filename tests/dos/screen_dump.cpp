// SCRDUMP.COM: saves the text screen (video memory and the BIOS cursor) to SCREEN.BIN, so that a
// test on a real DOS machine can read what the previous program left on the screen.
// SCREEN.BIN: mode byte, columns byte, rows byte, cursor column, cursor row, the cells, the BIOS
// cursor shape word (0040:0060), then the whole interrupt vector table (1024 bytes), which a
// program must leave as it found it.
#include "machine/machine.h"

namespace {

uint8_t cells[2 * 80 * 50];
uint8_t header[5];
uint16_t cursor_shape;
uint16_t vectors[2 * 256];
char file_name[] = "SCREEN.BIN";

void dos_write(uint16_t handle, void* data, uint16_t count) {
  machine::Registers r{};
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = count;
  r.dx_pointer = data;
  machine::call_interrupt(0x21, r);
}

}  // namespace

extern "C" [[noreturn]] void dos_main() {
  uint8_t mode = machine::read_byte(0x40, 0x49);
  uint8_t columns = machine::read_byte(0x40, 0x4A);
  uint8_t rows = static_cast<uint8_t>(machine::read_byte(0x40, 0x84) + 1);
  if (rows < 25 || rows > 50) rows = 25;
  if (columns != 40 && columns != 80) columns = 80;
  uint16_t segment = mode == 7 ? 0xB000 : 0xB800;
  uint16_t size = static_cast<uint16_t>(2 * columns * rows);
  for (uint16_t i = 0; i < size; ++i)
    cells[i] = machine::read_byte(segment, i);
  uint16_t cursor = machine::read_word(0x40, 0x50);
  header[0] = mode;
  header[1] = columns;
  header[2] = rows;
  header[3] = static_cast<uint8_t>(cursor);
  header[4] = static_cast<uint8_t>(cursor >> 8);

  cursor_shape = machine::read_word(0x40, 0x60);
  for (uint16_t i = 0; i < 2 * 256; ++i)
    vectors[i] = machine::read_word(0, static_cast<uint16_t>(2 * i));

  machine::Registers r{};
  r.ax = 0x3C00;
  r.dx_pointer = file_name;
  machine::call_interrupt(0x21, r);
  if (r.carry) machine::end_program(1);
  uint16_t handle = r.ax;
  dos_write(handle, header, sizeof header);
  dos_write(handle, cells, size);
  dos_write(handle, &cursor_shape, sizeof cursor_shape);
  dos_write(handle, vectors, sizeof vectors);
  r = {};
  r.ax = 0x3E00;
  r.bx = handle;
  machine::call_interrupt(0x21, r);
  machine::end_program(0);
}
