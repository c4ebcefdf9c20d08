// The terminal as the emulated PC's keyboard and screen: raw input turned into PC keys, the
// screen drawn while the program waits for a key and several times a second while it works,
// Ctrl-Break from Ctrl-C, Ctrl-\ and the signals SIGINT, SIGTERM and SIGHUP, and the terminal
// given back in its old state on every end: a crash, and every other signal that ends a process.
// Keys wait while the terminal cannot show the screen, so nothing is answered unseen.
#ifndef QUORVEL_TERMINAL_TERMINAL_SESSION_H
#define QUORVEL_TERMINAL_TERMINAL_SESSION_H

#include <chrono>
#include <deque>
#include <string>

#include "emulator/emulator.h"
#include "terminal/terminal_display.h"
#include "terminal/terminal_keys.h"

namespace terminal {

class TerminalSession : public emulator::KeySource, public emulator::Display {
 public:
  explicit TerminalSession(emulator::Pc& pc) : pc_(pc) {}

  // Takes over the terminal on standard input and output: ncurses, raw mode (so Ctrl-C and
  // Ctrl-\ arrive as keys), and the signal handlers. False with `error` set when it cannot.
  bool start(std::string& error);
  // Gives the terminal back and prints the final screen into the scrollback (with colours when
  // standard output is a terminal). Does nothing the second time. When a signal that ends the
  // process has come, the process then ends by that signal.
  void finish();

  void poll() override;
  void wait() override;
  void bell() override;
  void tick() override;

 private:
  using Clock = std::chrono::steady_clock;
  // Acts on the flags the signal handlers set: ends (first as a break), breaks and resizes.
  void handle_signals();
  // What finish does before it looks for a signal.
  void give_back();
  // After a signal that ends the process: the terminal is given back and the signal takes its
  // default course. Returns when no such signal has come.
  void end_by_pending_signal();
  // Reads what the terminal has sent, waiting up to `timeout_ms` (-1: until something happens).
  void take_input(int timeout_ms);
  // Hands queued keys to the PC while its keyboard buffer has room.
  void deliver();
  void paint();

  emulator::Pc& pc_;
  ScreenPainter painter_;
  KeyTranslator translator_;
  std::deque<emulator::KeyEvent> queued_;
  bool started_ = false;
  bool finished_ = false;
  bool terminal_gone_ = false;
  bool ending_ = false;  // a signal that ends the process came at ending_since_
  Clock::time_point ending_since_{};
  Clock::time_point last_paint_{};
  Clock::time_point last_look_{};
  bool holding_ = false;  // the translator holds bytes since holding_since_
  Clock::time_point holding_since_{};
};

}  // namespace terminal

#endif
