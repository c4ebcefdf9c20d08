// Program start and end: saved interrupt vectors, the chain of exit steps, the standard streams.
#ifndef QUORVEL_RUNTIME_PROGRAM_H
#define QUORVEL_RUNTIME_PROGRAM_H

#include <stdint.h>

namespace runtime {

// An exit step runs once at program end. A module that installs one keeps the step it replaced
// and makes that one current again when it runs, so the chain goes on (see end_program).
using ExitStep = void (*)();

// The current exit step; null when the chain is empty.
extern ExitStep exit_step;

// Runs the program: saves the interrupt vectors the program may change, installs the DOS
// handlers, calls `program_main` and ends with exit code 0 if it returns.
[[noreturn]] void run_program(void (*program_main)());

// The program's one ordinary end: runs the exit steps (each may install the next), closes the
// standard streams (output still buffered is written first), restores the saved interrupt
// vectors and ends through DOS 4Ch with `exit_code`.
[[noreturn]] void end_program(uint8_t exit_code);

}  // namespace runtime

#endif
