// Keys from a script instead of a terminal, and the final screen as plain text.
#include "run/scripted_session.h"

#include <signal.h>
#include <unistd.h>

#include "terminal/break_deadline.h"
#include "terminal/final_screen.h"

using terminal::break_exit_code;

namespace run {

namespace {

volatile sig_atomic_t break_requested = 0;

void on_break_signal(int, siginfo_t* info, void*) {
  if (terminal::is_break_deadline(info)) return;
  break_requested = 1;
  terminal::start_break_deadline();
}

// A break that the program did not take in time: the run ends where it stands.
void stop_at_deadline() {
  terminal::write_to_stderr(
      "quorvel: the run was busy and did not take the break in time; it was ended\n");
  ::_exit(break_exit_code);
}

}  // namespace

void ScriptedSession::start() {
  terminal::prepare_break_deadline(stop_at_deadline);
  struct sigaction action {};
  action.sa_sigaction = on_break_signal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
    sigaction(signal_number, &action, nullptr);
  // Standard output may be a pipe whose reader has gone: the write fails instead.
  signal(SIGPIPE, SIG_IGN);
}

void ScriptedSession::handle_signals() {
  if (break_requested) {
    break_requested = 0;
    pc_.type(emulator::keys::ctrl_break);
  }
}

void ScriptedSession::poll() {
  handle_signals();
}

void ScriptedSession::tick() {
  handle_signals();
}

void ScriptedSession::wait() {
  handle_signals();
  if (pc_.keys_waiting() > 0) return;
  const emulator::Screen screen = pc_.screen();
  // The drive question scrolls out of the window later in the dialogue: its letter is kept.
  if (std::optional<char> drive = drive_answered_on_screen(screen)) chosen_drive_ = *drive;
  if (std::optional<emulator::KeyEvent> key = feed_.next_key(screen)) {
    pc_.type(*key);
    return;
  }
  if (!ran_out_) {
    ran_out_ = true;
    stopped_at_ = question_at_cursor(screen);
    stopped_on_drive_ = stopped_at_ && stopped_at_->drive != 0 ? stopped_at_->drive : chosen_drive_;
    if (stopped_at_ && stopped_at_->question == Question::drive) stopped_on_drive_ = 0;
  }
  // Every further wait gets a break as well, so the run ends however the program treats one.
  pc_.type(emulator::keys::ctrl_break);
}

std::string stopped_message(const ScriptedSession& session, bool answering) {
  const std::optional<ShownQuestion>& question = session.stopped_at();
  std::string where;
  if (session.stopped_on_drive() != 0) {
    where = std::string("on drive ") + session.stopped_on_drive() + ": ";
  } else {
    where = "before a drive was chosen, ";
  }
  std::string message = "quorvel: ";
  if (!question) {
    message += answering ? "QUORVEL waited for a key " + where +
                               "at no question that an answer "
                               "covers"
                         : "the key script ran out " + where + "while QUORVEL waited for a key";
  } else if (answering) {
    message += "no answer was given " + where + "to \"" + question->text + "\"; " +
               answer_hint(question->question) + " answers it";
  } else {
    message += "the key script ran out " + where + "at \"" + question->text + "\" (" +
               answer_hint(question->question) + " answers it)";
  }
  return message + "; the run was ended with Ctrl-Break\n";
}

std::string plain_screen_text(const emulator::Screen& screen) {
  if (!screen.text_mode || screen.cells.empty()) return {};
  std::string text(terminal::final_screen_room(screen.rows, screen.columns), '\0');
  const std::size_t length = terminal::render_final_screen(
      screen.cells.data(), screen.rows, screen.columns, screen.monochrome(),
      terminal::ColourDepth::none, false, text.data(), text.size());
  text.resize(length);
  return text;
}

}  // namespace run
