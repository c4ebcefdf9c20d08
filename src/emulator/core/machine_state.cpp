// The machine's shared record, interrupts raised through the vector table, and the end of a run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "emulator/core/internal.h"
#include "machine/machine.h"

namespace emulator {
namespace {

machine::FarPointer vector(std::uint8_t number) {
  return {machine::read_word(0, static_cast<std::uint16_t>(number * 4)),
          machine::read_word(0, static_cast<std::uint16_t>(number * 4 + 2))};
}

void release_drives() {
  if (machine_state.release_drives != nullptr) machine_state.release_drives();
}

}  // namespace

MachineState machine_state;

RunEnd Pc::run(void (*program)()) {
  std::jmp_buf back;
  // setjmp's own value is all that may be tested; the end itself is in the machine's record.
  if (setjmp(back) == 0) {
    machine_state.run_return = &back;
    program();
    // A program entry that returns has ended as DOS ends a program that runs off its end.
    machine_state.run_end = RunEnd{true, 0, {}};
  }
  machine_state.run_return = nullptr;
  release_drives();
  return machine_state.run_end;
}

Pc& pc() {
  static Pc machine;
  return machine;
}

void tell_user(std::string text) {
  machine_state.notices.push_back(std::move(text));
}

const std::vector<std::string>& Pc::notices() const {
  return machine_state.notices;
}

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
  if (machine_state.run_return != nullptr) {
    machine_state.run_end = RunEnd{true, exit_code, {}};
    std::longjmp(*machine_state.run_return, 1);
  }
  release_drives();
  if (pc().on_program_end) pc().on_program_end(exit_code);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(exit_code);
}

[[noreturn]] void abandon_run(const char* why) {
  if (machine_state.run_return != nullptr) {
    machine_state.run_end = RunEnd{false, abandoned_run_exit_code, why};
    std::longjmp(*machine_state.run_return, 1);
  }
  release_drives();  // closing the files keeps what the program wrote so far
  if (pc().on_abandon) pc().on_abandon();
  std::fflush(stdout);
  std::fprintf(stderr, "quorvel: %s\n", why);
  std::fflush(stderr);
  std::_Exit(abandoned_run_exit_code);
}

}  // namespace emulator
