// What the rooms of the emulated PC share (not for use outside src/emulator): the memory map, the
// machine's configuration and handlers, raising an interrupt, and the end of a run.
#ifndef QUORVEL_EMULATOR_CORE_INTERNAL_H
#define QUORVEL_EMULATOR_CORE_INTERNAL_H

#include <csetjmp>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "emulator/core/machine_terms.h"
#include "machine/machine.h"

namespace emulator {

constexpr std::uint32_t memory_size = 0x100000;
// Where the program's prefix (PSP) stands; the program itself would follow at offset 100h.
constexpr std::uint16_t program_segment = 0x0800;
// Vectors into this segment reach the program's registered interrupt handlers: offset = slot.
constexpr std::uint16_t handler_segment = 0xF800;

// What the machine keeps that belongs to no single part of it.
struct MachineState {
  Config config;
  bool interrupts_enabled = true;
  int halt_count = 0;  // machine::wait_for_interrupt calls
  machine::InterruptHandler handlers[machine::max_interrupt_handlers] = {};
  // What the drives hold is let go of when a run ends (an image's last changes written, its lock
  // released). Set by the machine as a whole, so that the core can end a run without knowing DOS.
  void (*release_drives)() = nullptr;
  std::vector<std::string> notices;  // for the user, after the run (Pc::notices)
  // While Pc::run runs the program: where its end goes back to, and how it ended.
  std::jmp_buf* run_return = nullptr;
  RunEnd run_end;
  // A test that runs the program without Pc::run (emulator/testing/testing.h) learns of its end
  // here; the process then ends.
  std::function<void(std::uint8_t)> program_end_hook;
  std::function<void()> abandon_hook;
};

// The 1 MiB memory image. The rooms reach it directly, with the same wrap-around as the machine
// interface gives the program: the video BIOS and the CRT controller are called for every line
// the program counts, and a call through the interface costs more than the store itself.
extern std::uint8_t memory_image[memory_size];
// All of it zero, as a PC's memory is at a reset.
void clear_memory();

inline std::uint32_t linear_address(std::uint16_t segment, std::uint16_t offset) {
  return (static_cast<std::uint32_t>(segment) * 16 + offset) & (memory_size - 1);
}

// A word at segment:offset; at offset FFFFh the high byte is the segment's offset 0.
inline std::uint16_t memory_word(std::uint16_t segment, std::uint16_t offset) {
  return static_cast<std::uint16_t>(
      memory_image[linear_address(segment, offset)] |
      memory_image[linear_address(segment, static_cast<std::uint16_t>(offset + 1))] << 8);
}

inline void set_memory_word(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  memory_image[linear_address(segment, offset)] = static_cast<std::uint8_t>(value);
  memory_image[linear_address(segment, static_cast<std::uint16_t>(offset + 1))] =
      static_cast<std::uint8_t>(value >> 8);
}

// The machine's record is reached on every port access and service call, so it is a plain object
// rather than a function's static, which would be checked for its construction on every call.
extern MachineState machine_state;

// Raises interrupt `number` through the vector table, as hardware or DOS would: a vector that
// points at one of the program's handlers calls it with `r` (which it may change); a vector that
// points into the BIOS's default handlers does nothing. True when a program handler ran.
bool raise_interrupt(std::uint8_t number, machine::Registers& r);

// Keeps `text` (one line, without "quorvel: ") to be told on standard error when the run ends:
// something the user should know that the screen cannot say, such as a drive that is only read.
void tell_user(std::string text);

// The program has ended with DOS 4Ch. Under Pc::run the run comes back there; otherwise (a test
// that runs the program itself) the program end hook is called, then the process ends.
[[noreturn]] void program_ended(std::uint8_t exit_code);

// The run cannot go on (a key wait without any source of keys, more interrupt handlers than the
// machine has room for). Under Pc::run the run comes back there with `why`; otherwise the process
// ends at once with abandoned_run_exit_code after telling why on stderr.
[[noreturn]] void abandon_run(const char* why);

}  // namespace emulator

#endif
