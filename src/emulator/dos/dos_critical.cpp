// Asking the program's interrupt 24h handler about a critical error, and reading its answer.
#include "emulator/dos/dos_critical.h"

#include "emulator/core/internal.h"

namespace emulator::dos {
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

}  // namespace emulator::dos
