// KWCRT's one record of settings and state, the video mode, the window and the window-relative
// cursor.
#ifndef QUORVEL_KWCRT_CONSOLE_STATE_H
#define QUORVEL_KWCRT_CONSOLE_STATE_H

#include <stdint.h>

#include "machine/machine.h"
#include "runtime/program.h"

namespace kwcrt {

// A screen position: row in the high byte, column in the low byte. 0-based for screen
// positions, 1-based and window-relative for the cursor operations.
using CellPos = uint16_t;
constexpr CellPos cell_pos(uint8_t row, uint8_t column) {
  return static_cast<CellPos>(row << 8 | column);
}
constexpr uint8_t row_of(CellPos p) {
  return static_cast<uint8_t>(p >> 8);
}
constexpr uint8_t column_of(CellPos p) {
  return static_cast<uint8_t>(p);
}

// Start scan line in the high byte, end scan line in the low byte.
using CursorShape = uint16_t;

using IdleHook = void (*)();

struct ConsoleState {
  // Settings and flags with their values from program load.
  uint8_t restore_print_screen_at_exit;
  uint8_t accept_ctrl_z;
  uint8_t e0_keys_as_extended;
  uint8_t dos_idle_while_waiting;
  uint8_t break_key_enabled;
  uint8_t restore_cursor_shape_at_exit;
  volatile uint8_t break_pending;  // written by the Ctrl-Break interrupt
  uint8_t pending_scan_code;
  uint8_t keyboard_function_base;
  // Zero at program load, filled by console_start.
  uint8_t use_video_memory;
  uint8_t retrace_wait;
  uint8_t text_attribute;
  uint8_t startup_attribute;
  CellPos window_top_left;
  CellPos window_bottom_right;
  IdleHook idle_hook;
  uint8_t startup_video_mode;
  CursorShape startup_cursor_shape;
  runtime::ExitStep previous_exit_step;
  machine::FarPointer saved_print_screen_vector;
};

extern ConsoleState console;

// The BIOS video mode of the monochrome adapter's text screen; every other text mode is colour.
constexpr uint8_t monochrome_text_mode = 7;

// Video mode word flags for set_video_mode.
constexpr uint16_t mode_font_8x8 = 0x100;
constexpr uint16_t mode_vesa = 0x200;
constexpr uint16_t mode_extra_row = 0x400;

void detect_video();
void set_video_mode(uint16_t mode);
uint8_t get_startup_video_mode();
void clear_window();
void clear_window_line();
uint8_t get_cursor_row_in_window();
CellPos get_cursor_in_window();
void set_cursor_cell_in_window(CellPos position);
void set_cursor_in_window(uint8_t column, uint8_t row);
[[noreturn]] void end_program_on_break();
void default_idle_hook();

}  // namespace kwcrt

#endif
