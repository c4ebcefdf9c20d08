// Keys from a script instead of a terminal, and the final screen as plain text.
#include "terminal/scripted_session.h"

#include <signal.h>
#include <unistd.h>

#include "terminal/break_deadline.h"
#include "terminal/final_screen.h"

namespace terminal {

namespace {

volatile sig_atomic_t break_requested = 0;

void on_break_signal(int, siginfo_t* info, void*) {
  if (is_break_deadline(info)) return;
  break_requested = 1;
  start_break_deadline();
}

// A break that the program did not take in time: the run ends where it stands.
void stop_at_deadline() {
  write_to_stderr("quorvel: the run was busy and did not take the break in time; it was ended\n");
  ::_exit(break_exit_code);
}

}  // namespace

void ScriptedSession::start() {
  prepare_break_deadline(stop_at_deadline);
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
  if (next_ < keys_.size()) {
    pc_.type(keys_[next_++]);
    return;
  }
  // Every further wait gets a break as well, so the run ends however the program treats one.
  ran_out_ = true;
  pc_.type(emulator::keys::ctrl_break);
}

std::string plain_screen_text(const emulator::Screen& screen) {
  if (!screen.text_mode || screen.cells.empty()) return {};
  std::string text(final_screen_room(screen.rows, screen.columns), '\0');
  const std::size_t length =
      render_final_screen(screen.cells.data(), screen.rows, screen.columns, screen.monochrome(),
                          ColourDepth::none, false, text.data(), text.size());
  text.resize(length);
  return text;
}

}  // namespace terminal
