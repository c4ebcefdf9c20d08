// The installer's spine: the program's main body, the title screen, the two prompts and the one
// way in which the installer reports a failure and stops.
#ifndef QUORVEL_INSTALLER_INSTALLER_H
#define QUORVEL_INSTALLER_INSTALLER_H

#include <stdint.h>

#include "runtime/bounded_string.h"

namespace installer {

using runtime::BoundedString;

// The driver that the program installs: its file name in the start directory, and the name that
// marks its line in CONFIG.SYS.
constexpr char driver_name[] = "TARPIN.SYS";
constexpr uint8_t driver_name_length = sizeof driver_name - 1;

// Exit codes of the program's ends.
constexpr uint8_t exit_finished = 0;
constexpr uint8_t exit_failed = 1;  // every end through fatal_exit

// The drive letter that ask_drive returned; 0 until then.
extern uint8_t chosen_drive;

// The program entry of both builds; runs the whole dialogue and does not return.
[[noreturn]] void installer_main();

void show_title_screen();

// Writes the message framed by an empty line before and after it and ends the program with
// exit_failed. A message may hold a line end of its own.
[[noreturn]] void fatal_exit(const BoundedString& message);
[[noreturn]] void fatal_exit(const char* message);

// 'A', 'B' or 'C'.
uint8_t ask_drive();
bool ask_yes_no(const BoundedString& question, bool default_answer);
bool ask_yes_no(const char* question, bool default_answer);

// `text` followed by `name`, as one message or question.
BoundedString joined(const char* text, const BoundedString& name);
BoundedString joined(const BoundedString& name, const char* text);

}  // namespace installer

#endif
