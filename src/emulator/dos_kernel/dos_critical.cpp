// Asking the program's interrupt 24h handler about a critical error, and reading its answer.
#include "emulator/dos_kernel/dos_critical.h"

#include "emulator/core/internal.h"
#include "emulator/dos_kernel/dos_state.h"

namespace emulator::dos_kernel {
namespace {

// AH bits of a disk critical error.
constexpr std::uint8_t flag_write = 0x01;
constexpr std::uint8_t area_data = 0x06;  // bits 1-2: the error was in the data area
constexpr std::uint8_t allows_fail = 0x08;
constexpr std::uint8_t allows_retry = 0x10;
constexpr std::uint8_t allows_ignore = 0x20;

// The handler's answers in AL.
constexpr std::uint8_t answer_ignore = 0;
constexpr std::uint8_t answer_retry = 1;
constexpr std::uint8_t answer_fail = 3;

}  // namespace

CriticalAnswer ask_critical_handler(const CriticalError& e) {
  machine::Registers r{};
  r.ah = static_cast<std::uint8_t>((e.write ? flag_write : 0) | area_data | allows_fail |
                                   allows_retry | allows_ignore);
  r.al = static_cast<std::uint8_t>(e.drive);
  r.di = e.code;
  // No handler of the program behind the vector: nobody to ask, so the request fails.
  if (!raise_interrupt(0x24, r)) return CriticalAnswer::fail;
  switch (r.al) {
    case answer_ignore:
      return CriticalAnswer::ignore;
    case answer_retry:
      return CriticalAnswer::retry;
    case answer_fail:
    default:
      return CriticalAnswer::fail;
  }
}

Outcome volume_failed(machine::Registers& r, int drive, bool write, std::uint16_t e) {
  switch (e) {
    case error::write_protect:
      if (Drive* d = find_drive(drive)) d->write_protected = true;
      return CriticalError{drive, true, critical::write_protected};
    case error::write_fault:
      return CriticalError{drive, true, critical::write_fault};
    case error::read_fault:
      return CriticalError{drive, write, critical::read_fault};
    default:
      return fail<Outcome>(r, e);
  }
}

void volume_failed_once(machine::Registers& r, int drive, std::uint16_t e) {
  Outcome critical = volume_failed(r, drive, true, e);
  if (!critical) return;
  if (ask_critical_handler(*critical) == CriticalAnswer::ignore) {
    r.carry = false;
    return;
  }
  fail(r, error::fail_on_int24);
}

}  // namespace emulator::dos_kernel
