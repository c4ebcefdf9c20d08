// Reading `--answer NAME=VALUE`: the names, and each value checked before the program starts.
#include "command_line/answers.h"

#include <string>

#include "command_line/key_script.h"
#include "installer/questions.h"

namespace command_line {

namespace {

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// As the program's own questions take them: yes or no, or their first letters, in any case.
std::optional<bool> yes_or_no(std::string_view value) {
  if (same_letters(value, "yes") || same_letters(value, "y")) return true;
  if (same_letters(value, "no") || same_letters(value, "n")) return false;
  return std::nullopt;
}

std::optional<char> drive_letter(std::string_view value) {
  if (value.size() != 1) return std::nullopt;
  const char c = value[0];
  if (c >= 'A' && c <= 'C') return c;
  if (c >= 'a' && c <= 'c') return static_cast<char>(c - 'a' + 'A');
  return std::nullopt;
}

// The keys that type `text` into the field; `problem` says why it cannot be typed.
std::optional<std::vector<emulator::KeyEvent>> parameter_keys(std::string_view text,
                                                              std::string& problem) {
  std::vector<emulator::KeyEvent> keys;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++characters) {
    const std::size_t length = next_character_key(text.substr(i), keys, problem);
    if (length == 0) {
      problem = "character " + std::to_string(characters + 1) + " is " + problem;
      return std::nullopt;
    }
    i += length;
  }
  constexpr std::size_t longest = installer::questions::max_parameters_length;
  if (characters > longest) {
    problem = "the field takes at most " + std::to_string(longest) + " characters, not " +
              std::to_string(characters);
    return std::nullopt;
  }
  return keys;
}

template <typename T>
std::string set_once(std::optional<T>& answer, T value, std::string_view name) {
  if (answer) return "--answer " + std::string(name) + " is given twice";
  answer = std::move(value);
  return {};
}

}  // namespace

std::string add_answer(Answers& answers, std::string_view name_and_value) {
  const std::string given = "--answer " + std::string(name_and_value);
  const std::size_t equals = name_and_value.find('=');
  if (equals == std::string_view::npos) {
    return given + ": give NAME=VALUE, such as drive=C or create=no";
  }
  const std::string_view name = name_and_value.substr(0, equals);
  const std::string_view value = name_and_value.substr(equals + 1);
  auto bad_value = [&](std::string_view wanted) {
    return given + ": " + std::string(name) + " takes " + std::string(wanted);
  };

  namespace names = answer_names;
  if (name == names::drive) {
    const std::optional<char> letter = drive_letter(value);
    if (!letter) return bad_value("A, B or C");
    return set_once(answers.drive, *letter, name);
  }
  if (name == names::parameters) {
    std::string problem;
    auto keys = parameter_keys(value, problem);
    if (!keys) return given + ": " + problem;
    return set_once(answers.parameters, std::move(*keys), name);
  }
  std::optional<bool>* yes_no_answer = name == names::create          ? &answers.create
                                       : name == names::move          ? &answers.move
                                       : name == names::delete_backup ? &answers.delete_backup
                                       : name == names::delete_marked_backup
                                           ? &answers.delete_marked_backup
                                           : nullptr;
  if (yes_no_answer == nullptr) {
    return given + ": unknown name " + std::string(name) + "; the names are " + names::drive +
           ", " + names::parameters + ", " + names::create + ", " + names::move + ", " +
           names::delete_backup + " and " + names::delete_marked_backup;
  }
  const std::optional<bool> answer = yes_or_no(value);
  if (!answer) return bad_value("yes or no");
  return set_once(*yes_no_answer, *answer, name);
}

}  // namespace command_line
