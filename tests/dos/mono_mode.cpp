// MONO.COM: switches the PC to monochrome text (video mode 7) as DOS's MODE MONO does: the
// equipment word says "80-column monochrome", then the video BIOS sets mode 7.
#include "machine/machine.h"

extern "C" [[noreturn]] void dos_main() {
  constexpr uint16_t equipment = 0x10;
  const uint16_t word = machine::read_word(0x40, equipment);
  machine::write_word(0x40, equipment, static_cast<uint16_t>(word | 0x30));
  machine::Registers r{};
  r.ax = 0x0007;
  machine::call_interrupt(0x10, r);
  machine::end_program(0);
}
