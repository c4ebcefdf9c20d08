// The machine interface on the emulated PC: software interrupts go to the BIOS and DOS services
// of the emulator, the program's interrupt handlers are callbacks reached through the vector
// table, and the program's end is DOS function 4Ch.
#include <cstdint>

#include "emulator/core/internal.h"
#include "emulator/dos_kernel/dos.h"
#include "emulator/keyboard/keyboard.h"
#include "emulator/video/display.h"
#include "emulator/video/video.h"
#include "machine/machine.h"

namespace machine {

void call_interrupt(uint8_t number, Registers& r) {
  emulator::note_activity();
  // As on DOS: a segment register that the caller does not give is the program's own segment.
  if (!r.ds_given) r.ds = emulator::program_segment;
  if (!r.es_given) r.es = emulator::program_segment;
  // The program sets the cursor before every line number it writes: that request goes to the
  // video BIOS's service at once, as its dispatch on AH would send it.
  if (number == 0x10 && r.ah == 0x02) return emulator::video_bios::set_cursor(r.bh, r.dh, r.dl);
  switch (number) {
    case 0x10:
      emulator::video_bios::request(r);
      break;
    case 0x16:
      emulator::keyboard_bios::request(r);
      break;
    case 0x21:
      emulator::dos_kernel::request(r);
      break;
    case 0x28:
      emulator::keyboard_bios::idle();
      break;
    default:
      emulator::raise_interrupt(number, r);
      break;
  }
}

void disable_interrupts() {
  emulator::machine_state.interrupts_enabled = false;
}
void enable_interrupts() {
  emulator::machine_state.interrupts_enabled = true;
}
void wait_for_interrupt() {
  // The timer's next tick ends the halt at once: the emulated PC keeps no time of its own. A key
  // wait costs no host time all the same, because it blocks in interrupt 28h, where the key
  // source waits.
  emulator::machine_state.interrupts_enabled = true;
  ++emulator::machine_state.halt_count;
}

FarPointer handler_vector(InterruptHandler handler) {
  InterruptHandler* slots = emulator::machine_state.handlers;
  for (uint16_t slot = 0; slot < max_interrupt_handlers; ++slot) {
    if (slots[slot] == nullptr) slots[slot] = handler;
    if (slots[slot] == handler) return {slot, emulator::handler_segment};
  }
  emulator::abandon_run("the program registered more interrupt handlers than the machine holds");
}

uint16_t program_prefix_segment() {
  return emulator::program_segment;
}

void end_program(uint8_t exit_code) {
  Registers r{};
  r.ah = 0x4C;
  r.al = exit_code;
  call_interrupt(0x21, r);
  // DOS does not come back from 4Ch; should it, the program ends all the same.
  emulator::program_ended(exit_code);
}

}  // namespace machine
