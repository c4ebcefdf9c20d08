// Fuzz logic for full-path expansion, the existence tests and the zero-terminated string
// operations: one input drives one operation, whose result is checked against what must hold for
// every input. A broken property ends the process with a message (and the sanitisers report any
// access outside a buffer).
#ifndef QUORVEL_FUZZ_FILE_NAMES_FUZZ_H
#define QUORVEL_FUZZ_FILE_NAMES_FUZZ_H

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Brings up the emulated PC once: drive A with the longest current directory DOS allows, B
// without a diskette, C with current directory TOOLS\TARPIN. Call before the first input.
void start_emulated_pc();

void run_one_input(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz

#endif
