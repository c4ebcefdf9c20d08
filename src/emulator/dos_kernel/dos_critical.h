// Critical errors: a drive without a medium, a write to a write-protected disk, or a host that
// could not read or write the drive's files raises interrupt 24h as DOS does, and the handler's
// answer decides how the request ends.
#ifndef QUORVEL_EMULATOR_DOS_KERNEL_CRITICAL_H
#define QUORVEL_EMULATOR_DOS_KERNEL_CRITICAL_H

#include <cstdint>
#include <optional>

#include "emulator/dos_kernel/dos_requests.h"
#include "emulator/dos_kernel/dos_words.h"
#include "emulator/dos_terms/dos_errors.h"
#include "machine/machine.h"

namespace emulator::dos_kernel {

namespace critical {
constexpr std::uint8_t write_protected = 0x00;
constexpr std::uint8_t not_ready = 0x02;
constexpr std::uint8_t write_fault = 0x0A;
constexpr std::uint8_t read_fault = 0x0B;
}  // namespace critical

struct CriticalError {
  int drive = 0;       // 0 = A
  bool write = false;  // the request was writing
  std::uint8_t code = critical::not_ready;
};

// What an attempt at a request gives back: the critical error it met, if any.
using Outcome = std::optional<CriticalError>;

enum class CriticalAnswer { fail, ignore, retry };

// Raises interrupt 24h for `e` and reads the handler's answer in AL. A vector still at the BIOS's
// default counts as Fail; so does Abort, since ending the program from inside a request is never
// what this program wants.
CriticalAnswer ask_critical_handler(const CriticalError& e);

// What an error answered by drive `drive`'s volume gives: the host's failures (error::
// write_protect, write_fault, read_fault) are critical errors, and a read-only host file system
// write-protects the drive for the rest of the run; any other error ends the request with it.
Outcome volume_failed(machine::Registers& r, int drive, bool write, std::uint16_t error);

// The same for a request that cannot be made again (closing a handle): the handler is asked
// once, and Retry counts as Fail.
void volume_failed_once(machine::Registers& r, int drive, std::uint16_t error);

// How often a Retry answer repeats the request before it fails.
constexpr int max_critical_retries = 3;

// Runs `attempt(r)` until it completes without a critical error, answering a critical error as
// the handler says: Fail (and Retry too often) set carry and AX = 83; Ignore calls `ignored(r)`,
// which reports success without effect. `attempt` returns the critical error it met, if any,
// and leaves `r` unchanged in that case.
template <typename Attempt, typename Ignored>
void run_with_critical_errors(machine::Registers& r, Attempt attempt, Ignored ignored) {
  for (int retries = 0;; ++retries) {
    Outcome e = attempt(r);
    if (!e) return;
    CriticalAnswer answer = ask_critical_handler(*e);
    if (answer == CriticalAnswer::retry && retries < max_critical_retries) continue;
    if (answer == CriticalAnswer::ignore) {
      r.carry = false;
      ignored(r);
      return;
    }
    fail(r, error::fail_on_int24);
    return;
  }
}

}  // namespace emulator::dos_kernel

#endif
