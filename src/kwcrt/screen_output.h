// Text output into the window: the console output stream, the BIOS character writer and the
// direct path into video memory.
#ifndef QUORVEL_KWCRT_SCREEN_OUTPUT_H
#define QUORVEL_KWCRT_SCREEN_OUTPUT_H

#include <stdint.h>

#include "kwcrt/console_state.h"
#include "runtime/text_file.h"

namespace kwcrt {

// The control characters that act on the cursor instead of showing their glyph.
namespace control {
constexpr uint8_t bell = 0x07;
constexpr uint8_t backspace = 0x08;
constexpr uint8_t line_feed = 0x0A;
constexpr uint8_t carriage_return = 0x0D;
}  // namespace control

// A stretch of buffer characters without BEL, BS, LF or CR that lands on one screen row.
struct Run {
  uint16_t first;  // buffer index of the first character
  uint16_t end;    // one past the last
  CellPos cell;    // screen position of the first character
};

void connect_console_stream(runtime::FileVar& stream);
uint16_t console_open(runtime::FileVar& stream);
uint16_t console_write(runtime::FileVar& stream);
uint16_t console_no_op(runtime::FileVar& stream);
void put_char(uint8_t ch);
void put_newline();
CellPos next_line(CellPos position);
void write_block_direct(const uint8_t* buffer, uint16_t count);
void write_run_to_video(const uint8_t* buffer, const Run& run);

}  // namespace kwcrt

#endif
