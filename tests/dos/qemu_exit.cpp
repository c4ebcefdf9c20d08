// QEMUEXIT.COM: ends the virtual machine of the FreeDOS tests once DOS has written its buffers,
// through QEMU's isa-debug-exit port, so that the host can read the disk images at once.
#include "machine/machine.h"

namespace {

constexpr uint16_t debug_exit_port = 0xF4;

}  // namespace

extern "C" [[noreturn]] void dos_main() {
  machine::Registers r{};
  r.ax = 0x0D00;  // disk reset: every dirty buffer goes to its disk
  machine::call_interrupt(0x21, r);
  machine::port_out(debug_exit_port, 0);
  // Without the debug-exit device nothing happens: end like any program.
  machine::end_program(0);
}
