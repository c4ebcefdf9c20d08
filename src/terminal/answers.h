// What the user would answer to QUORVEL's questions (`quorvel --answer NAME=VALUE`), read from
// the command line, and the keys that give an answer.
#ifndef QUORVEL_TERMINAL_ANSWERS_H
#define QUORVEL_TERMINAL_ANSWERS_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/core/emulator.h"

namespace terminal {

struct Answers {
  std::optional<char> drive;  // 'A', 'B' or 'C'
  // The parameter field's whole text, as the keys that type it; nothing: the field is kept.
  std::optional<std::vector<emulator::KeyEvent>> parameters;
  std::optional<bool> create;                // a missing CONFIG.SYS
  std::optional<bool> move;                  // the driver line to the first DEVICE line
  std::optional<bool> delete_backup;         // an older CONFIG.TRP
  std::optional<bool> delete_marked_backup;  // also when it is read-only, system or hidden
};

// The longest text the parameter field takes.
constexpr std::size_t max_parameters_length = 127;

// Takes one NAME=VALUE into `answers`. Returns what is wrong with it, naming it, or nothing.
std::string add_answer(Answers& answers, std::string_view name_and_value);

}  // namespace terminal

#endif
