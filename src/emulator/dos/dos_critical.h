// Critical errors: a drive without a medium, or a write to a write-protected disk, raises
// interrupt 24h as DOS does, and the handler's answer decides how the request ends.
#ifndef QUORVEL_EMULATOR_DOS_CRITICAL_H
#define QUORVEL_EMULATOR_DOS_CRITICAL_H

#include <cstdint>
#include <optional>

#include "emulator/dos/dos_requests.h"
#include "emulator/dos_terms/dos_errors.h"
#include "machine/machine.h"

namespace emulator::dos {

namespace critical {
constexpr std::uint8_t write_protected = 0x00;
constexpr std::uint8_t not_ready = 0x02;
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

}  // namespace emulator::dos

#endif
