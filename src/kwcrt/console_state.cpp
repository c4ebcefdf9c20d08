// KWCRT's one record of settings and state, with its values from program load.
#include "kwcrt/console_state.h"

#include "runtime/program.h"

namespace kwcrt {

ConsoleState console = {
    .restore_print_screen_at_exit = 1,
    .accept_ctrl_z = 0,
    .e0_keys_as_extended = 1,
    .dos_idle_while_waiting = 1,
    .break_key_enabled = 1,
    .restore_cursor_shape_at_exit = 1,
    .break_pending = 0,
    .pending_scan_code = 0,
    .keyboard_function_base = 0,
    .use_video_memory = 0,
    .retrace_wait = 0,
    .text_attribute = 0,
    .startup_attribute = 0,
    .window_top_left = 0,
    .window_bottom_right = 0,
    .idle_hook = nullptr,
    .startup_video_mode = 0,
    .startup_cursor_shape = 0,
    .previous_exit_step = nullptr,
    .saved_print_screen_vector = {0, 0},
};

uint8_t get_startup_video_mode() {
  return console.startup_video_mode;
}

void end_program_on_break() {
  runtime::end_program(255);
}

void default_idle_hook() {}

}  // namespace kwcrt
