// The keys that answer the question the screen shows, from the user's answers (--answer).
#ifndef QUORVEL_RUN_ANSWER_KEYS_H
#define QUORVEL_RUN_ANSWER_KEYS_H

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "command_line/answers.h"
#include "run/key_feed.h"
#include "run/screen_question.h"

namespace run {

// The keys that give `answers`' answer to `question`; nothing when no answer was given.
std::optional<std::vector<emulator::KeyEvent>> answer_keys(const command_line::Answers& answers,
                                                           Question question);

// At each wait: the rest of the answer being typed, or else the first key of the answer to the
// question at the cursor. Nothing for a wait at no known question, for a question without an
// answer, and for a question asked once more after its answer, which the answer did not settle.
class AnswerKeys : public KeyFeed {
 public:
  explicit AnswerKeys(command_line::Answers answers) : answers_(std::move(answers)) {}
  std::optional<emulator::KeyEvent> next_key(const emulator::Screen& screen) override;

 private:
  command_line::Answers answers_;
  std::vector<emulator::KeyEvent> typing_;
  std::size_t next_ = 0;
  std::array<bool, 8> answered_ = {};  // by Question
};

}  // namespace run

#endif
