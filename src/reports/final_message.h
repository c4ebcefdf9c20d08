// The program's last message as one line for standard error, so that a script that sends the
// screen away still learns why a run did not end well.
#ifndef QUORVEL_REPORTS_FINAL_MESSAGE_H
#define QUORVEL_REPORTS_FINAL_MESSAGE_H

#include <string>

#include "emulator/core/emulator.h"

namespace reports {

// The message the program wrote last: the rows above the blank ones at the bottom of the screen,
// up to the blank row or the separator line above them, joined by blanks and in UTF-8. Empty
// when the screen holds no text.
std::string final_message(const emulator::Screen& screen);

// "drive C: MESSAGE", naming the drive (0 = A) the run was about.
std::string reason_line(int drive, const std::string& message);

}  // namespace reports

#endif
