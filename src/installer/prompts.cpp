// The two prompts: the drive letter, and a question answered Yes or No.
#include "installer/installer.h"
#include "installer/questions.h"
#include "kwcrt/console_state.h"
#include "kwcrt/keyboard.h"
#include "kwcrt/screen_output.h"
#include "kwtools/kwtools.h"
#include "runtime/text_file.h"

namespace installer {

namespace {

constexpr char bell = static_cast<char>(kwcrt::control::bell);
constexpr const char* escape_message = "You pressed ESC - program terminated.";

bool is_drive_key(kwcrt::KeyCode k) {
  return (k >= 'A' && k <= 'C') || (k >= 'a' && k <= 'c');
}

// The line end leaves the prompt's line; fatal_exit then adds its own before the message and ends
// the run with exit_failed.
[[noreturn]] void escape_pressed() {
  runtime::write(runtime::output, "\r\n");
  fatal_exit(escape_message);
}

}  // namespace

uint8_t ask_drive() {
  using runtime::output;
  runtime::write(output, questions::drive);
  // Taken after the question is written, so that each pass of the loop puts the letter over the
  // one before it.
  const kwcrt::CellPos answer_cell = kwcrt::get_cursor_in_window();
  uint8_t letter = 0;
  for (;;) {
    kwcrt::set_cursor_cell_in_window(answer_cell);
    if (letter != 0) runtime::write(output, static_cast<char>(letter));
    const kwcrt::KeyCode k = kwcrt::read_key();
    // A letter key only selects: 'b' shows B, a later 'c' replaces it with C, and Enter confirms.
    // Enter with no letter chosen yet falls through to the bell.
    if (is_drive_key(k)) {
      letter = kwtools::upper_case_char(static_cast<uint8_t>(k));
    } else if (k == kwcrt::keys::enter && letter != 0) {
      runtime::write(output, "\r\n");
      return letter;
    } else if (k == kwcrt::keys::escape) {
      escape_pressed();
    } else {
      runtime::write(output, bell);
    }
  }
}

// Y and N only change the word shown; Enter returns it, so Enter as the first key gives
// default_answer.
bool ask_yes_no(const BoundedString& question, bool default_answer) {
  using runtime::output;
  runtime::write(output, question);
  bool answer = default_answer;
  for (;;) {
    // The backspaces bring the cursor back to the word's first letter; the blank of "No "
    // covers the s of a "Yes" shown before.
    runtime::write(output, answer ? "Yes\b\b\b" : "No \b\b\b");
    const kwcrt::KeyCode k = kwcrt::read_key();
    // Does not return, so a caller never gets an answer for ESC and need not test for it.
    if (k == kwcrt::keys::escape) escape_pressed();
    if (k == kwcrt::keys::enter) {
      runtime::write(output, "\r\n");
      return answer;
    }
    if (k == 'Y' || k == 'y') {
      answer = true;
    } else if (k == 'N' || k == 'n') {
      answer = false;
    } else {
      // The answer stays as it was, and the next pass writes the same word again in place.
      runtime::write(output, bell);
    }
  }
}

bool ask_yes_no(const char* question, bool default_answer) {
  return ask_yes_no(runtime::make_string(question), default_answer);
}

}  // namespace installer
