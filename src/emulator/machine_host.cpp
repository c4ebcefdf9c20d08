// The machine interface on the emulated PC: software interrupts go to the BIOS and DOS services
// of the emulator, the program's interrupt handlers are callbacks reached through the vector
// table, and the program's end is DOS function 4Ch.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "emulator/bios_data.h"
#include "emulator/internal.h"
#include "machine/machine.h"

namespace emulator {
namespace {

machine::FarPointer vector(std::uint8_t number) {
  return {machine::read_word(0, static_cast<std::uint16_t>(number * 4)),
          machine::read_word(0, static_cast<std::uint16_t>(number * 4 + 2))};
}

}  // namespace

bool raise_interrupt(std::uint8_t number, machine::Registers& r) {
  const machine::FarPointer target = vector(number);
  if (target.segment != handler_segment || target.offset >= machine::max_interrupt_handlers) {
    return false;  // the BIOS's own default: nothing to do
  }
  machine::InterruptHandler handler = machine_state.handlers[target.offset];
  if (handler == nullptr) return false;
  handler(r);
  return true;
}

[[noreturn]] void program_ended(std::uint8_t exit_code) {
  dos::release_drives();
  if (pc().on_program_end) pc().on_program_end(exit_code);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(exit_code);
}

[[noreturn]] void abandon_run(const char* why) {
  dos::release_drives();  // closing the files keeps what the program wrote so far
  if (pc().on_abandon) pc().on_abandon();
  std::fflush(stdout);
  std::fprintf(stderr, "quorvel: %s\n", why);
  std::fflush(stderr);
  std::_Exit(abandoned_run_exit_code);
}

}  // namespace emulator

namespace machine {

void call_interrupt(uint8_t number, Registers& r) {
  emulator::note_activity();
  // As on DOS: a segment register that the caller does not give is the program's own segment.
  if (!r.ds_given) r.ds = emulator::program_segment;
  if (!r.es_given) r.es = emulator::program_segment;
  switch (number) {
    case 0x10:
      emulator::video_bios::request(r);
      break;
    case 0x16:
      emulator::keyboard_bios::request(r);
      break;
    case 0x21:
      emulator::dos::request(r);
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
