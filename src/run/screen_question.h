// Which of QUORVEL's questions the program waits at, told by the screen: the question's text,
// as the installer writes it, stands just before the cursor.
#ifndef QUORVEL_RUN_SCREEN_QUESTION_H
#define QUORVEL_RUN_SCREEN_QUESTION_H

#include <optional>
#include <string>

#include "emulator/core/emulator.h"

namespace run {

enum class Question {
  drive,
  create,
  move,
  parameters,
  delete_backup,
  delete_read_only_backup,
  delete_system_backup,
  delete_hidden_backup,
};

struct ShownQuestion {
  Question question = Question::drive;
  std::string text;  // as the screen shows it, in UTF-8, its rows joined by a blank
  char drive = 0;    // the drive letter its text names; 0 when it names none
};

// The question the cursor stands at, if it stands at one.
std::optional<ShownQuestion> question_at_cursor(const emulator::Screen& screen);

// The drive letter typed at the drive question, when that question is still on the screen.
std::optional<char> drive_answered_on_screen(const emulator::Screen& screen);

// The --answer that answers `question` ("create=yes or create=no").
std::string answer_hint(Question question);

}  // namespace run

#endif
