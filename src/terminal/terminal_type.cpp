// The check of the terminal type before the screen is taken over.
#include "terminal/terminal_type.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>

namespace terminal {

namespace {

// Short enough that each message stays on one line of an 80-column terminal.
constexpr const char* keys_hint = "; use another terminal, or --answer NAME=VALUE or --keys SCRIPT";

bool capability_present(const char* value) {
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

}  // namespace

std::string terminal_type_problem() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    return std::string("TERM is not set, so no screen can be drawn") + keys_hint;
  }
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
    return std::string("TERM=") + term + " is not in terminfo" + keys_hint;
  }
  // A terminal without cursor addressing (dumb, a printing terminal) would show only the last
  // row of each screen, and the user would answer blind.
  const bool usable = capability_present(tigetstr("cup")) && tigetflag("hc") <= 0;
  del_curterm(cur_term);
  if (usable) return {};
  return std::string("TERM=") + term + " cannot move the cursor" + keys_hint;
}

}  // namespace terminal
