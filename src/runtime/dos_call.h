// DOS requests (interrupt 21h) as the program's modules make them, and the critical-error
// handling that keeps DOS's own "Abort, Retry, Fail" question away.
#ifndef QUORVEL_RUNTIME_DOS_CALL_H
#define QUORVEL_RUNTIME_DOS_CALL_H

#include "machine/machine.h"

namespace runtime {

// First of the error codes that stand for a DOS critical error: 150 + the critical error code
// (150 write-protected, 152 drive not ready, 162 general failure, ...).
constexpr uint16_t critical_error_base = 150;

// Issues interrupt 21h with `r`. When the request fails because of a critical error, the
// critical-error handler has answered Fail and AX comes back as 150 plus the critical error code
// instead of DOS's generic "fail on INT 24" code.
void dos_call(machine::Registers& r);

// DOS get vector (35h) and set vector (25h).
machine::FarPointer get_vector(uint8_t number);
void set_vector(uint8_t number, machine::FarPointer vector);

// Installs the critical-error handler (interrupt 24h) and a Ctrl-C handler (interrupt 23h) that
// lets DOS go on, so that DOS never ends the program behind the exit steps' back. Part of the
// program start.
void install_dos_handlers();

}  // namespace runtime

#endif
