// DOS's own look for Ctrl-Break at the start of a request: a break the BIOS has flagged and
// nobody has taken yet is taken by DOS, which echoes it as ^C, raises interrupt 23h and, when no
// handler of the program answers it, ends the program there (exit code 0, as DOS ends a program
// on Ctrl-C).
#include "emulator/core/bios_data.h"
#include "emulator/core/internal.h"
#include "emulator/dos_kernel/dos.h"
#include "emulator/video/video.h"
#include "machine/machine.h"

namespace emulator::dos_kernel {
namespace {

constexpr std::uint8_t break_pressed = 0x80;

bool is_console_request(std::uint8_t function) {
  return function >= 0x01 && function <= 0x0C;
}

// Get and set vector are served before DOS looks at the break flag.
bool looks_for_break(std::uint8_t function) {
  if (function == 0x25 || function == 0x35) return false;
  return machine_state.config.break_on || is_console_request(function);
}

void echo_break() {
  for (const char c : {'^', 'C', '\r', '\n'}) {
    machine::Registers r{};
    r.ah = 0x0E;
    r.al = static_cast<std::uint8_t>(c);
    video_bios::request(r);
  }
}

}  // namespace

void take_pending_break(std::uint8_t function) {
  if (!looks_for_break(function)) return;
  // Every request looks: the flag is read in place.
  std::uint8_t& flags = memory_image[linear_address(bios::data_segment, bios::break_flag)];
  if ((flags & break_pressed) == 0) return;
  flags = static_cast<std::uint8_t>(flags & ~break_pressed);
  echo_break();
  machine::Registers r{};
  // A handler of the program returns and the request goes on.
  if (raise_interrupt(0x23, r)) return;
  program_ended(0);
}

}  // namespace emulator::dos_kernel
