// Keys from the keyboard BIOS, the Ctrl-Break flag and its check, the Insert state.
#include "kwcrt/keyboard.h"

#include "kwcrt/console_state.h"
#include "kwcrt/screen_output.h"
#include "kwcrt/video_bios.h"

namespace kwcrt {

namespace {

constexpr uint8_t dos_idle_interrupt = 0x28;
constexpr uint8_t multiplex_interrupt = 0x2F;
constexpr uint8_t keyboard_read = 0x00;
constexpr uint8_t keyboard_peek = 0x01;
constexpr uint8_t enhanced_key_prefix = 0xE0;
constexpr uint8_t insert_active = 0x80;
constexpr uint8_t break_pressed = 0x80;

bool key_waiting(uint8_t function_base) {
  machine::Registers r{};
  r.ah = static_cast<uint8_t>(function_base + keyboard_peek);
  machine::call_interrupt(keyboard_interrupt, r);
  return !r.zero;
}

// The BIOS word of the next key: scan code high, character low.
uint16_t take_key(uint8_t function_base) {
  machine::Registers r{};
  r.ah = static_cast<uint8_t>(function_base + keyboard_read);
  machine::call_interrupt(keyboard_interrupt, r);
  return r.ax;
}

void dos_idle() {
  machine::Registers r{};
  machine::call_interrupt(dos_idle_interrupt, r);
}

constexpr uint16_t release_time_slice_request = 0x1680;

// Gives the rest of the time slice away: to a multitasker or virtual machine that answers the
// multiplex request 1680h with AL = 0, else by halting until the next interrupt. The buffer is
// looked at with interrupts disabled, so that a key arriving after the poll ends the wait at once
// instead of waiting for the timer.
void release_time_slice() {
  machine::Registers r{};
  r.ax = release_time_slice_request;
  machine::call_interrupt(multiplex_interrupt, r);
  if (r.al == 0) return;
  machine::disable_interrupts();
  if (machine::read_word(bios_data_segment, bios_key_buffer_head) ==
      machine::read_word(bios_data_segment, bios_key_buffer_tail)) {
    machine::wait_for_interrupt();
  } else {
    machine::enable_interrupts();
  }
}

}  // namespace

KeyCode read_key() {
  const uint8_t base = console.keyboard_function_base;
  // Never block in the BIOS: each empty poll gives the idle hook and DOS's idle interrupt (and
  // through it resident programs and a multitasker) a turn; then the processor is given away
  // until something can have happened, so that a virtual PC costs its host nothing while waiting.
  while (!key_waiting(base)) {
    if (console.idle_hook) console.idle_hook();
    if (console.dos_idle_while_waiting) {
      dos_idle();
      release_time_slice();
    }
  }
  const uint16_t word = take_key(base);
  check_break();

  const uint8_t character = static_cast<uint8_t>(word);
  const uint8_t scan = static_cast<uint8_t>(word >> 8);
  if (character == 0) return static_cast<KeyCode>(scan << 8);
  if (scan == 0) return character;  // Alt with digits on the numeric pad
  if (character == enhanced_key_prefix) {
    return console.e0_keys_as_extended ? static_cast<KeyCode>(scan << 8) : word;
  }
  return character;
}

uint8_t read_char() {
  const uint8_t pending = console.pending_scan_code;
  console.pending_scan_code = 0;
  uint8_t result = pending;
  if (pending == 0) {
    const uint16_t word = take_key(0);
    const uint8_t character = static_cast<uint8_t>(word);
    const uint8_t scan = static_cast<uint8_t>(word >> 8);
    if (character != 0) {
      result = character;
    } else if (scan != 0) {
      console.pending_scan_code = scan;
      result = 0;
    } else {
      result = 0x03;  // the BIOS's Ctrl-Break word reads as Ctrl-C
    }
  }
  check_break();
  return result;
}

void check_break() {
  if (!console.break_pending) return;
  console.break_pending = 0;
  // The break is ours now. A DOS that looks at the BIOS's break flag at its requests (FreeDOS
  // with BREAK ON) would otherwise take it again at the program's last request, once the vectors
  // are back, and end the program through the shell's Ctrl-C handler with exit code 0.
  const uint8_t flags = machine::read_byte(bios_data_segment, bios_break_flag);
  machine::write_byte(bios_data_segment, bios_break_flag, flags & ~break_pressed);
  // Keys typed ahead (the BIOS's 0000h break word among them) are dropped, never read later.
  while (key_waiting(0))
    (void)take_key(0);
  put_char('^');
  put_char('C');
  put_newline();
  end_program_on_break();
}

// Runs inside the keyboard interrupt: one byte store, nothing else.
void break_interrupt_handler(machine::Registers&) {
  if (console.break_key_enabled) console.break_pending = 1;
}

bool insert_mode_on() {
  return (machine::read_byte(bios_data_segment, bios_shift_flags) & insert_active) != 0;
}

}  // namespace kwcrt
