// The PC's keyboard and screen in a scripted run (`quorvel --keys` or `--answer`): no terminal at
// all. Each time the program waits for a key it gets the feed's next one; a feed that has none
// left while the program still waits is answered with Ctrl-Break, so the drives are left as a
// break leaves them, and the session keeps where that was. SIGINT, SIGTERM and SIGHUP are a
// Ctrl-Break too.
#ifndef QUORVEL_RUN_SCRIPTED_SESSION_H
#define QUORVEL_RUN_SCRIPTED_SESSION_H

#include <optional>
#include <string>

#include "emulator/core/emulator.h"
#include "run/key_feed.h"
#include "run/screen_question.h"

namespace run {

class ScriptedSession : public emulator::KeySource, public emulator::Display {
 public:
  ScriptedSession(emulator::Pc& pc, KeyFeed& feed) : pc_(pc), feed_(feed) {}

  // Installs the signal handlers.
  void start();
  // True once the program has waited for a key that the feed did not have.
  bool ran_out() const { return ran_out_; }
  // Where that was: the question at the cursor (nothing when the cursor stood at none), and the
  // drive that was being worked on (0 before one was chosen).
  const std::optional<ShownQuestion>& stopped_at() const { return stopped_at_; }
  char stopped_on_drive() const { return stopped_on_drive_; }

  void poll() override;
  void wait() override;
  void tick() override;

 private:
  void handle_signals();

  emulator::Pc& pc_;
  KeyFeed& feed_;
  bool ran_out_ = false;
  std::optional<ShownQuestion> stopped_at_;
  char chosen_drive_ = 0;  // the letter last seen typed at the drive question
  char stopped_on_drive_ = 0;
};

// The message for a run that stopped where the feed had no key: the drive, the question as the
// screen showed it and the --answer that would answer it. `answering` tells answers from a key
// script.
std::string stopped_message(const ScriptedSession& session, bool answering);

// The screen as plain UTF-8 text: one line per row, blanks at the ends of rows and empty rows at
// the bottom left out.
std::string plain_screen_text(const emulator::Screen& screen);

}  // namespace run

#endif
