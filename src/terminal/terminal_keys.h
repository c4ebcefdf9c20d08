// Terminal input as PC keys: the bytes a terminal sends (characters in UTF-8, control characters,
// escape sequences of the cursor and function keys, ESC followed by a letter for Alt) become the
// key events that the emulated keyboard stores with their BIOS scan codes.
#ifndef QUORVEL_TERMINAL_TERMINAL_KEYS_H
#define QUORVEL_TERMINAL_TERMINAL_KEYS_H

#include <string>
#include <string_view>
#include <vector>

#include "emulator/emulator.h"

namespace terminal {

// How long bytes that may begin a longer sequence (an ESC above all) wait for the rest before
// they count as keys of their own. Terminals send a sequence in one write, so a short wait is
// enough, and ESC pressed alone still reaches the program at once.
constexpr int sequence_timeout_ms = 25;

class KeyTranslator {
 public:
  // Takes bytes read from the terminal; the keys they complete are appended to `out`. Bytes that
  // may still grow into a longer sequence are held back.
  void feed(std::string_view bytes, std::vector<emulator::KeyEvent>& out);
  // True while bytes are held back waiting for the rest of a sequence.
  bool holding() const { return !held_.empty(); }
  // Nothing more came in time: the held bytes are keys as they stand (a lone ESC is ESC).
  void flush(std::vector<emulator::KeyEvent>& out);

 private:
  void translate(bool more_may_come, std::vector<emulator::KeyEvent>& out);
  std::string held_;
};

}  // namespace terminal

#endif
