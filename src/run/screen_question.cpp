// Recognising the installer's questions on the emulated screen by their own texts.
#include "run/screen_question.h"

#include <string_view>
#include <vector>

#include "code_page/cp437.h"
#include "command_line/answers.h"
#include "installer/questions.h"
#include "reports/text_lines.h"

namespace run {

namespace q = installer::questions;

namespace {

struct KnownQuestion {
  Question question;
  const char* name_pattern;  // the file name written before the text, or null
  const char* text;          // lines separated by CR LF
};

constexpr KnownQuestion known_questions[] = {
    {Question::drive, nullptr, q::drive},
    {Question::create, q::config_name_pattern, q::create_after_config_name},
    {Question::move, nullptr, q::move},
    {Question::parameters, nullptr, q::parameters},
    {Question::delete_backup, q::backup_name_pattern, q::delete_after_backup_name},
    {Question::delete_read_only_backup, q::backup_name_pattern,
     q::delete_read_only_after_backup_name},
    {Question::delete_system_backup, q::backup_name_pattern, q::delete_system_after_backup_name},
    {Question::delete_hidden_backup, q::backup_name_pattern, q::delete_hidden_after_backup_name},
};

bool is_drive_letter(char c) {
  return c >= 'A' && c <= 'C';
}

std::vector<std::string> lines_of(const KnownQuestion& known) {
  const std::string text =
      known.name_pattern ? std::string(known.name_pattern) + known.text : std::string(known.text);
  std::vector<std::string> lines;
  for (const reports::TextLine& line : reports::split_lines(text))
    lines.emplace_back(line.text);
  // A question's last line ends where the answer begins; a text that ends in a line end asks on
  // the next line.
  if (text.ends_with('\n')) lines.emplace_back();
  return lines;
}

// Where `pattern` ends `text`, its placeholder standing for a drive letter; the letter matched
// goes to `drive`.
bool ends_with_pattern(std::string_view text, std::string_view pattern, char& drive) {
  if (text.size() < pattern.size()) return false;
  const std::string_view tail = text.substr(text.size() - pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == q::drive_placeholder && is_drive_letter(tail[i])) {
      drive = tail[i];
    } else if (pattern[i] != tail[i]) {
      return false;
    }
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  return text;
}

std::string utf8_of(std::string_view cp437) {
  return code_page::utf8_text(cp437, code_page::Tabs::as_glyph);
}

// The text before the cursor on its row that the question's last line must end: the answer's
// place for a yes or no (the cursor stands on the word), the letter typed at the drive question,
// anything typed into the field.
std::optional<std::string> matched_last_line(const KnownQuestion& known, const std::string& last,
                                             std::string_view before_cursor, char& drive) {
  if (ends_with_pattern(before_cursor, last, drive)) return std::string(before_cursor);
  if (known.question == Question::drive && !before_cursor.empty() &&
      is_drive_letter(before_cursor.back()) &&
      ends_with_pattern(before_cursor.substr(0, before_cursor.size() - 1), last, drive)) {
    return std::string(before_cursor);
  }
  if (known.question == Question::parameters) {
    const std::size_t at = before_cursor.rfind(last);
    if (at != std::string_view::npos) return std::string(before_cursor);
  }
  return std::nullopt;
}

std::optional<ShownQuestion> shown_as(const KnownQuestion& known, const emulator::Screen& screen) {
  const std::vector<std::string> lines = lines_of(known);
  const int row = screen.cursor_row;
  if (row + 1 < static_cast<int>(lines.size())) return std::nullopt;
  const std::string cursor_row = screen.row_text(row);
  const std::string_view before_cursor =
      std::string_view(cursor_row).substr(0, static_cast<std::size_t>(screen.cursor_column));
  char drive = 0;
  const std::optional<std::string> last =
      matched_last_line(known, lines.back(), before_cursor, drive);
  if (!last) return std::nullopt;
  // Earlier lines stand whole on the rows above, the window's margin before them.
  std::string text(trimmed(*last));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string above = screen.row_text(row - static_cast<int>(i));
    const std::string_view line = trimmed(lines[lines.size() - 1 - i]);
    if (!ends_with_pattern(trimmed(above), line, drive)) return std::nullopt;
    text = std::string(trimmed(above)) + " " + text;
  }
  if (known.question == Question::parameters || known.question == Question::drive) {
    // What was typed after it is the user's, not the question's.
    text = std::string(trimmed(lines.back()));
  }
  return ShownQuestion{known.question, utf8_of(text), drive};
}

}  // namespace

std::optional<ShownQuestion> question_at_cursor(const emulator::Screen& screen) {
  if (!screen.text_mode || screen.cells.empty() || screen.cursor_row < 0 ||
      screen.cursor_row >= screen.rows || screen.cursor_column < 0 ||
      screen.cursor_column > screen.columns) {
    return std::nullopt;
  }
  for (const KnownQuestion& known : known_questions) {
    if (auto shown = shown_as(known, screen)) return shown;
  }
  return std::nullopt;
}

std::optional<char> drive_answered_on_screen(const emulator::Screen& screen) {
  if (!screen.text_mode || screen.cells.empty()) return std::nullopt;
  const std::string_view prompt = trimmed(q::drive);
  for (int row = 0; row < screen.rows; ++row) {
    const std::string text = screen.row_text(row);
    const std::size_t at = text.find(prompt);
    if (at == std::string::npos) continue;
    const std::string_view after = trimmed(std::string_view(text).substr(at + prompt.size()));
    if (after.size() == 1 && is_drive_letter(after[0])) return after[0];
  }
  return std::nullopt;
}

std::string answer_hint(Question question) {
  namespace names = command_line::answer_names;
  auto yes_or_no = [](const char* name) {
    return std::string("--answer ") + name + "=yes or --answer " + name + "=no";
  };
  switch (question) {
    case Question::drive:
      return std::string("--answer ") + names::drive + "=A, B or C";
    case Question::create:
      return yes_or_no(names::create);
    case Question::move:
      return yes_or_no(names::move);
    case Question::parameters:
      return std::string("--answer ") + names::parameters + "=TEXT";
    case Question::delete_backup:
      return yes_or_no(names::delete_backup);
    case Question::delete_read_only_backup:
    case Question::delete_system_backup:
    case Question::delete_hidden_backup:
      return yes_or_no(names::delete_marked_backup);
  }
  return {};
}

}  // namespace run
