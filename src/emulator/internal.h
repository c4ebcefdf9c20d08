// What the parts of the emulated PC need of one another (not for use outside src/emulator).
#ifndef QUORVEL_EMULATOR_INTERNAL_H
#define QUORVEL_EMULATOR_INTERNAL_H

#include <cstdint>

#include "emulator/emulator.h"
#include "machine/machine.h"

namespace emulator {

// Raises interrupt `number` through the vector table, as hardware or DOS would: a vector that
// points at one of the program's handlers calls it with `r` (which it may change); a vector that
// points into the BIOS's default handlers does nothing.
void raise_interrupt(std::uint8_t number, machine::Registers& r);

// The program has ended with DOS 4Ch: calls Pc::on_program_end, then ends the process.
[[noreturn]] void program_ended(std::uint8_t exit_code);

// Gives the display a chance to redraw; the services call it as the program works.
void note_activity();

namespace dos {
// Program-load state of DOS: drives, current drive and directories, handles, counters, faults.
void reset(const Config& config);
// Interrupt 21h.
void request(machine::Registers& r);
int file_requests();
int open_handles();
void fail_request(int n, std::uint16_t error_code);
void fail_function(std::uint8_t ah, std::uint16_t error_code);
std::string drive_directory(int drive);
}  // namespace dos

}  // namespace emulator

#endif
