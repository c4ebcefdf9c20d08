// Whether the terminal that TERM names can show QUORVEL's screen at all.
#ifndef QUORVEL_TERMINAL_TERMINAL_TYPE_H
#define QUORVEL_TERMINAL_TERMINAL_TYPE_H

#include <string>

namespace terminal {

// Empty when the terminal on standard output is known to terminfo and can move the cursor to any
// cell; otherwise why it cannot be used, pointing to --keys for a run without a terminal.
std::string terminal_type_problem();

}  // namespace terminal

#endif
