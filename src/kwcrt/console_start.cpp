// The console's start-up, which connects everything above the state record, and its exit step.
#include "kwcrt/console_start.h"

#include "kwcrt/console_input.h"
#include "kwcrt/console_state.h"
#include "kwcrt/keyboard.h"
#include "kwcrt/screen_output.h"
#include "kwcrt/video_bios.h"
#include "runtime/dos_call.h"
#include "runtime/program.h"
#include "runtime/text_file.h"

namespace kwcrt {

namespace {

constexpr uint8_t print_screen_vector = 0x05;
constexpr uint8_t break_vector = 0x1B;
constexpr uint16_t machine_id_segment = 0xF000;
constexpr uint16_t machine_id_offset = 0xFFFE;
constexpr uint8_t at_class_machine = 0xFC;

// Only an AT-class BIOS is asked: on older machines function 12h may do something else.
uint8_t probe_keyboard_function_base() {
  if (machine::read_byte(machine_id_segment, machine_id_offset) != at_class_machine) return 0;
  machine::Registers r{};
  r.ax = 0x1200;
  machine::call_interrupt(keyboard_interrupt, r);
  return r.ax != 0x1200 ? 0x10 : 0x00;
}

uint8_t attribute_under_cursor() {
  machine::Registers r{};
  r.ah = 0x08;
  r.bh = 0;
  video_bios_call(r);
  return r.ah;
}

// Read without video_bios_call: nothing around it depends on the kept registers.
CursorShape read_cursor_shape() {
  machine::Registers r{};
  r.ah = 0x03;
  r.bh = machine::read_byte(bios_data_segment, bios_active_page);
  machine::call_interrupt(video_interrupt, r);
  return r.cx;
}

}  // namespace

void console_start() {
  console.startup_video_mode = current_video_mode();
  console.keyboard_function_base = probe_keyboard_function_base();
  console.saved_print_screen_vector = runtime::get_vector(print_screen_vector);

  machine::Registers alternate_print_screen{};
  alternate_print_screen.ah = 0x12;
  alternate_print_screen.bl = 0x20;
  video_bios_call(alternate_print_screen);

  detect_video();
  // Bit 7 is blink (or bright background): text written later must not inherit it.
  console.startup_attribute = attribute_under_cursor() & 0x7F;
  console.text_attribute = console.startup_attribute;

  // The previous 1Bh vector is restored by the program's end with the others saved at start.
  runtime::set_vector(break_vector, machine::handler_vector(break_interrupt_handler));

  connect_console_stream(runtime::input);
  (void)runtime::open_for_reading(runtime::input);
  connect_console_stream(runtime::output);
  (void)runtime::open_for_writing(runtime::output);

  console.startup_cursor_shape = read_cursor_shape();
  console.idle_hook = default_idle_hook;
  console.previous_exit_step = runtime::exit_step;
  runtime::exit_step = console_exit_step;
}

void console_exit_step() {
  runtime::exit_step = console.previous_exit_step;
  if (console.restore_cursor_shape_at_exit) restore_cursor_shape();
  if (console.restore_print_screen_at_exit) {
    runtime::set_vector(print_screen_vector, console.saved_print_screen_vector);
  }
}

void restore_cursor_shape() {
  machine::Registers r{};
  r.ah = 0x01;
  r.al = current_video_mode();
  r.cx = console.startup_cursor_shape;
  machine::call_interrupt(video_interrupt, r);
}

}  // namespace kwcrt
