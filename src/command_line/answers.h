// What the user would answer to QUORVEL's questions (`quorvel --answer NAME=VALUE`), read from
// the command line.
#ifndef QUORVEL_COMMAND_LINE_ANSWERS_H
#define QUORVEL_COMMAND_LINE_ANSWERS_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/core/emulator.h"

namespace command_line {

struct Answers {
  std::optional<char> drive;  // 'A', 'B' or 'C'
  // The parameter field's whole text, as the keys that type it; nothing: the field is kept.
  std::optional<std::vector<emulator::KeyEvent>> parameters;
  std::optional<bool> create;                // a missing CONFIG.SYS
  std::optional<bool> move;                  // the driver line to the first DEVICE line
  std::optional<bool> delete_backup;         // an older CONFIG.TRP
  std::optional<bool> delete_marked_backup;  // also when it is read-only, system or hidden
};

// The answers' names, as --answer, the help and the messages give them.
namespace answer_names {
constexpr const char* drive = "drive";
constexpr const char* parameters = "parameters";
constexpr const char* create = "create";
constexpr const char* move = "move";
constexpr const char* delete_backup = "delete-backup";
constexpr const char* delete_marked_backup = "delete-marked-backup";
}  // namespace answer_names

// Takes one NAME=VALUE into `answers`. Returns what is wrong with it, naming it, or nothing.
std::string add_answer(Answers& answers, std::string_view name_and_value);

}  // namespace command_line

#endif
