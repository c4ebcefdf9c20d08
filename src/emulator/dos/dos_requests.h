// The DOS requests of interrupt 21h, one function each; dos_requests.cpp dispatches on AH.
// Each one reads its arguments from `r` and leaves DOS's answer there: carry clear and the
// results, or carry set and AX = the error code.
#ifndef QUORVEL_EMULATOR_DOS_DOS_REQUESTS_H
#define QUORVEL_EMULATOR_DOS_DOS_REQUESTS_H

#include <cstdint>
#include <type_traits>

#include "emulator/dos_terms/dos_errors.h"
#include "machine/machine.h"

namespace emulator::dos {

void create_file(machine::Registers& r);        // 3Ch
void open_file(machine::Registers& r);          // 3Dh
void close_file(machine::Registers& r);         // 3Eh
void read_file(machine::Registers& r);          // 3Fh
void write_file(machine::Registers& r);         // 40h
void delete_file(machine::Registers& r);        // 41h
void file_attributes(machine::Registers& r);    // 43h
void current_directory(machine::Registers& r);  // 47h
void rename_file(machine::Registers& r);        // 56h
void commit_file(machine::Registers& r);        // 68h

inline void succeed(machine::Registers& r) {
  r.carry = false;
}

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
