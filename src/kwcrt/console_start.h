// The console's start-up and exit step: the console is connected at program start and gives the
// cursor shape and the print-screen vector back at its end.
#ifndef QUORVEL_KWCRT_CONSOLE_START_H
#define QUORVEL_KWCRT_CONSOLE_START_H

namespace kwcrt {

// Runs once, after the tool module's start-up and before the installer's own code.
void console_start();
void console_exit_step();
// Gives the cursor its shape from the start.
void restore_cursor_shape();

}  // namespace kwcrt

#endif
