// The cursor in window-relative, 1-based coordinates, and blanking the window.
#include "kwcrt/console_state.h"
#include "kwcrt/video_bios.h"

namespace kwcrt {

CellPos get_cursor_in_window() {
  const CellPos cursor = read_bios_cursor();
  const uint8_t row = static_cast<uint8_t>(row_of(cursor) - row_of(console.window_top_left) + 1);
  const uint8_t column =
      static_cast<uint8_t>(column_of(cursor) - column_of(console.window_top_left) + 1);
  return cell_pos(row, column);
}

uint8_t get_cursor_row_in_window() {
  return row_of(get_cursor_in_window());
}

void set_cursor_cell_in_window(CellPos position) {
  // 0 - 1 wraps to 255 on eight bits, and the sums are kept unclipped: a row or column of 0,
  // or one whose sum would carry out of the byte, ends up beyond the window's edge and is refused.
  const unsigned x =
      static_cast<uint8_t>(column_of(position) - 1) + unsigned{column_of(console.window_top_left)};
  if (x > column_of(console.window_bottom_right)) return;
  const unsigned y =
      static_cast<uint8_t>(row_of(position) - 1) + unsigned{row_of(console.window_top_left)};
  if (y > row_of(console.window_bottom_right)) return;
  set_bios_cursor(cell_pos(static_cast<uint8_t>(y), static_cast<uint8_t>(x)));
}

void set_cursor_in_window(uint8_t column, uint8_t row) {
  set_cursor_cell_in_window(cell_pos(row, column));
}

void clear_window() {
  scroll_up(0, console.window_top_left, console.window_bottom_right);
  set_bios_cursor(console.window_top_left);
}

void clear_window_line() {
  const uint8_t row = row_of(read_bios_cursor());
  const CellPos line_start = cell_pos(row, column_of(console.window_top_left));
  set_bios_cursor(line_start);
  scroll_up(0, line_start, cell_pos(row, column_of(console.window_bottom_right)));
}

}  // namespace kwcrt
