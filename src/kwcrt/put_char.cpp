// Character output through the video BIOS, one character at a time.
#include "kwcrt/console_state.h"
#include "kwcrt/screen_output.h"
#include "kwcrt/video_bios.h"

namespace kwcrt {

namespace {

// Service 09h leaves the cursor where it is, so put_char works out the next position itself.
void write_cell_at_cursor(uint8_t ch) {
  machine::Registers r{};
  r.ah = 0x09;
  r.al = ch;
  r.bl = console.text_attribute;
  r.bh = 0;
  r.cx = 1;
  video_bios_call(r);
}

}  // namespace

// Keeps the column. On the window's last row the text scrolls up instead, and the unchanged
// position then lies on a blanked row.
CellPos next_line(CellPos position) {
  if (row_of(position) + 1 <= row_of(console.window_bottom_right)) {
    return cell_pos(static_cast<uint8_t>(row_of(position) + 1), column_of(position));
  }
  scroll_up(1, console.window_top_left, console.window_bottom_right);
  return position;
}

void put_char(uint8_t ch) {
  CellPos position = read_bios_cursor();
  const uint8_t left = column_of(console.window_top_left);
  switch (ch) {
    case control::bell:
      sound_bell();
      break;
    case control::backspace:
      // Stops at the window's left edge and erases nothing.
      if (column_of(position) != left) {
        position = cell_pos(row_of(position), static_cast<uint8_t>(column_of(position) - 1));
      }
      break;
    case control::carriage_return:
      position = cell_pos(row_of(position), left);
      break;
    case control::line_feed:
      position = next_line(position);
      break;
    default: {
      write_cell_at_cursor(ch);
      // With a right edge of 79, a character written in column 79 gives 80 and wraps at once,
      // scrolling the window if this was its last row.
      const unsigned column = column_of(position) + 1u;
      if (column > column_of(console.window_bottom_right)) {
        position = next_line(cell_pos(row_of(position), left));
      } else {
        position = cell_pos(row_of(position), static_cast<uint8_t>(column));
      }
      break;
    }
  }
  set_bios_cursor(position);
}

// The line feed alone would keep the column; the carriage return brings the cursor to the left
// edge.
void put_newline() {
  put_char(control::carriage_return);
  put_char(control::line_feed);
}

}  // namespace kwcrt
