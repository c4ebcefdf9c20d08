// The keys that answer the question the screen shows, from the user's answers (--answer).
#ifndef QUORVEL_TERMINAL_ANSWER_KEYS_H
#define QUORVEL_TERMINAL_ANSWER_KEYS_H

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "terminal/answers.h"
#include "terminal/key_feed.h"
#include "terminal/screen_question.h"

namespace terminal {

// The keys that give `answers`' answer to `question`; nothing when no answer was given.
std::optional<std::vector<emulator::KeyEvent>> answer_keys(const Answers& answers,
                                                           Question question);

// At each wait: the rest of the answer being typed, or else the first key of the answer to the
// question at the cursor. Nothing for a wait at no known question, for a question without an
// answer, and for a question asked once more after its answer, which the answer did not settle.
class AnswerKeys : public KeyFeed {
 public:
  explicit AnswerKeys(Answers answers) : answers_(std::move(answers)) {}
  std::optional<emulator::KeyEvent> next_key(const emulator::Screen& screen) override;

 private:
  Answers answers_;
  std::vector<emulator::KeyEvent> typing_;
  std::size_t next_ = 0;
  std::array<bool, 8> answered_ = {};  // by Question
};

}  // namespace terminal

#endif
