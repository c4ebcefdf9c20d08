// Typing the user's answers into QUORVEL's dialogue, one question at a time.
#include "run/answer_keys.h"

namespace run {

namespace keys = emulator::keys;
using emulator::KeyEvent;

namespace {

std::optional<std::vector<KeyEvent>> yes_no_keys(const std::optional<bool>& answer) {
  if (!answer) return std::nullopt;
  return std::vector<KeyEvent>{keys::character(*answer ? 'y' : 'n'), keys::enter};
}

}  // namespace

std::optional<std::vector<KeyEvent>> answer_keys(const command_line::Answers& answers,
                                                 Question question) {
  switch (question) {
    case Question::drive:
      if (!answers.drive) return std::nullopt;
      return std::vector<KeyEvent>{keys::character(static_cast<std::uint8_t>(*answers.drive)),
                                   keys::enter};
    case Question::parameters: {
      // ESC empties the field, so the text typed after it is the field's whole text.
      std::vector<KeyEvent> typed;
      // Without an answer only Enter is typed, which leaves the field's text alone; an answer
      // given as empty still sends ESC first, so the field is cleared.
      if (answers.parameters) {
        typed.push_back(keys::escape);
        typed.insert(typed.end(), answers.parameters->begin(), answers.parameters->end());
      }
      typed.push_back(keys::enter);
      return typed;
    }
    case Question::create:
      return yes_no_keys(answers.create);
    case Question::move:
      return yes_no_keys(answers.move);
    case Question::delete_backup:
      return yes_no_keys(answers.delete_backup);
    case Question::delete_read_only_backup:
    case Question::delete_system_backup:
    case Question::delete_hidden_backup:
      return yes_no_keys(answers.delete_marked_backup);
  }
  return std::nullopt;
}

std::optional<KeyEvent> AnswerKeys::next_key(const emulator::Screen& screen) {
  // The rest of an answer goes out before the screen is looked at, so a question is only searched
  // for once the last answer is fully typed.
  if (next_ < typing_.size()) return typing_[next_++];
  const std::optional<ShownQuestion> shown = question_at_cursor(screen);
  if (!shown) return std::nullopt;
  // The enum's value is the index, so `answered_` needs a slot for each Question; at() throws on a
  // value past its end.
  bool& answered = answered_.at(static_cast<std::size_t>(shown->question));
  if (answered) return std::nullopt;
  std::optional<std::vector<KeyEvent>> typed = answer_keys(answers_, shown->question);
  if (!typed || typed->empty()) return std::nullopt;
  // Set only once there are keys to type, and not cleared again: each question gets its answer at
  // most once in the life of this object, which keeps a refused answer from being typed forever.
  answered = true;
  typing_ = std::move(*typed);
  next_ = 0;
  return typing_[next_++];
}

}  // namespace run
