// DOS's handle table: 0 to 4 are the standard devices, files get the free numbers from 5 up, and
// at most max_handles are open at once.
#ifndef QUORVEL_EMULATOR_DOS_KERNEL_HANDLES_H
#define QUORVEL_EMULATOR_DOS_KERNEL_HANDLES_H

#include <cstdint>

#include "emulator/dos_kernel/dos_state.h"
#include "emulator/dos_kernel/dos_words.h"

namespace emulator::dos_kernel {

// The lowest free handle number, or -1 when all are taken ("too many open files").
int free_handle();

// The open file handle `number`, or null when it is not one (the standard devices are not).
Handle* file_handle(std::uint16_t number);

bool is_standard_handle(std::uint16_t number);

// Closes the file behind `h` and frees the handle: 0 or DOS's error code.
std::uint16_t close_handle(Handle& h);

// Closes every file handle (program-load state).
void close_all_handles();

// File handles open now.
int count_open_handles();

}  // namespace emulator::dos_kernel

#endif
