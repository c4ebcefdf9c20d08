// BRKKEY.COM: a resident program for DOS machines whose keyboard BIOS never turns Ctrl+Pause
// into a break (DOSBox). On Ctrl+Pause it does what an AT BIOS does: empties the key buffer, sets
// the break flag (bit 7 of 0040:0071), raises interrupt 1Bh and stores the break word 0000h.
// Every other key goes on to the keyboard interrupt that was there before.
#include "machine/machine.h"

extern "C" char __bss_end[];

namespace {

constexpr uint16_t bios = 0x40;
constexpr uint16_t shift_flags = 0x17;
constexpr uint16_t buffer_head = 0x1A;
constexpr uint16_t buffer_tail = 0x1C;
constexpr uint16_t break_flag = 0x71;
constexpr uint16_t buffer_start = 0x80;
constexpr uint16_t buffer_end = 0x82;
constexpr uint8_t ctrl_held = 0x04;
constexpr uint8_t pause_prefix = 0xE1;  // Pause sends E1 1D 45 E1 9D C5, with or without Ctrl
constexpr int pause_length = 6;

machine::FarPointer previous_handler;
int pause_bytes_left;

void break_step() {
  machine::write_word(bios, buffer_head, machine::read_word(bios, buffer_tail));
  machine::write_byte(bios, break_flag, machine::read_byte(bios, break_flag) | 0x80);
  asm volatile("int $0x1b" ::: "memory");
  const uint16_t tail = machine::read_word(bios, buffer_tail);
  uint16_t next = static_cast<uint16_t>(tail + 2);
  if (next >= machine::read_word(bios, buffer_end)) next = machine::read_word(bios, buffer_start);
  if (next == machine::read_word(bios, buffer_head)) return;
  machine::write_word(bios, tail, 0x0000);
  machine::write_word(bios, buffer_tail, next);
}

void keyboard_interrupt(machine::Registers&) {
  const uint8_t code = machine::port_in(0x60);
  if (pause_bytes_left == 0 && code == pause_prefix &&
      (machine::read_byte(bios, shift_flags) & ctrl_held) != 0) {
    pause_bytes_left = pause_length;
  }
  if (pause_bytes_left == 0) {
    asm volatile("pushfw\n\tlcallw *%0" : : "m"(previous_handler) : "memory", "cc");
    return;
  }
  // The Ctrl+Pause bytes are this program's: the BIOS never sees them.
  --pause_bytes_left;
  if (pause_bytes_left == pause_length - 3) break_step();
  machine::port_out(0x20, 0x20);  // end of interrupt
}

}  // namespace

extern "C" [[noreturn]] void dos_main() {
  machine::Registers r{};
  r.ax = 0x3509;
  machine::call_interrupt(0x21, r);
  previous_handler = {r.bx, r.es};
  const machine::FarPointer handler = machine::handler_vector(keyboard_interrupt);
  r = {};
  r.ax = 0x2509;
  r.ds = handler.segment;
  r.ds_given = true;
  r.dx = handler.offset;
  machine::call_interrupt(0x21, r);
  r = {};
  r.ax = 0x3100;  // stay resident: the program's image up to the end of its data
  r.dx = static_cast<uint16_t>((reinterpret_cast<uintptr_t>(__bss_end) + 15) / 16);
  machine::call_interrupt(0x21, r);
  machine::end_program(1);
}
