// The PC's keyboard and screen in a scripted run (`quorvel --keys`): no terminal at all. Each time
// the program waits for a key it gets the script's next one; a script that runs out while the
// program still waits is answered with Ctrl-Break, so the drives are left as a break leaves them.
// SIGINT, SIGTERM and SIGHUP are a Ctrl-Break too.
#ifndef QUORVEL_TERMINAL_SCRIPTED_SESSION_H
#define QUORVEL_TERMINAL_SCRIPTED_SESSION_H

#include <cstddef>
#include <string>
#include <vector>

#include "emulator/core/emulator.h"

namespace terminal {

class ScriptedSession : public emulator::KeySource, public emulator::Display {
 public:
  ScriptedSession(emulator::Pc& pc, std::vector<emulator::KeyEvent> keys)
      : pc_(pc), keys_(std::move(keys)) {}

  // Installs the signal handlers.
  void start();
  // True once the program has waited for a key after the script's last one.
  bool ran_out() const { return ran_out_; }

  void poll() override;
  void wait() override;
  void tick() override;

 private:
  void handle_signals();

  emulator::Pc& pc_;
  std::vector<emulator::KeyEvent> keys_;
  std::size_t next_ = 0;
  bool ran_out_ = false;
};

// The screen as plain UTF-8 text: one line per row, blanks at the ends of rows and empty rows at
// the bottom left out.
std::string plain_screen_text(const emulator::Screen& screen);

}  // namespace terminal

#endif
