// DOS's error codes, and how a request answers with one: carry set and AX = the code.
#ifndef QUORVEL_EMULATOR_DOS_ERRORS_H
#define QUORVEL_EMULATOR_DOS_ERRORS_H

#include <cstdint>
#include <type_traits>

#include "machine/machine.h"

namespace emulator::dos {

namespace error {
constexpr std::uint16_t invalid_function = 1;
constexpr std::uint16_t file_not_found = 2;
constexpr std::uint16_t path_not_found = 3;
constexpr std::uint16_t too_many_open_files = 4;
constexpr std::uint16_t access_denied = 5;
constexpr std::uint16_t invalid_handle = 6;
constexpr std::uint16_t invalid_access_code = 12;
constexpr std::uint16_t invalid_drive = 15;
constexpr std::uint16_t not_same_device = 17;
// The host behind a volume refused (volume.h): DOS's side raises these as critical errors.
constexpr std::uint16_t write_protect = 19;
constexpr std::uint16_t write_fault = 29;
constexpr std::uint16_t read_fault = 30;
constexpr std::uint16_t fail_on_int24 = 83;
}  // namespace error

// The request ends with DOS's error `code`. A request gives back nothing; an attempt that might
// have met a critical error (dos_critical.h) gives back its Outcome, here "none met":
// `return fail<Outcome>(r, code);`.
template <typename Answer = void>
Answer fail(machine::Registers& r, std::uint16_t code) {
  r.carry = true;
  r.ax = code;
  if constexpr (!std::is_void_v<Answer>) return Answer{};
}

}  // namespace emulator::dos

#endif
