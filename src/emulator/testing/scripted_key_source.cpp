// The scripted key source: hands over a fixed list of keys, recording the screen every time the
// program waits for one.
#include <cstdio>
#include <utility>

#include "emulator/core/internal.h"
#include "emulator/keyboard/keyboard.h"
#include "emulator/testing/testing.h"

namespace emulator::testing {

ScriptedKeySource::ScriptedKeySource(std::vector<KeyEvent> keys) : keys_(std::move(keys)) {}

void ScriptedKeySource::wait() {
  screens_.push_back(pc().screen());
  if (next_ < keys_.size()) {
    pc().type(keys_[next_++]);
    return;
  }
  if (on_out_of_keys) on_out_of_keys();
  // The program would wait for ever: the run ends unless the handler typed something.
  if (keyboard_bios::keys_waiting() == 0)
    abandon_run("the program waits for a key after the last scripted key");
}

}  // namespace emulator::testing
