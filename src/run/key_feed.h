// Where the keys of a run without a terminal come from: a key script typed blindly, or answers
// given to the questions the screen shows.
#ifndef QUORVEL_RUN_KEY_FEED_H
#define QUORVEL_RUN_KEY_FEED_H

#include <cstddef>
#include <optional>
#include <vector>

#include "emulator/core/emulator.h"

namespace run {

class KeyFeed {
 public:
  virtual ~KeyFeed() = default;
  // The key for the program that waits with `screen` shown; nothing when there is none.
  virtual std::optional<emulator::KeyEvent> next_key(const emulator::Screen& screen) = 0;
};

// The keys of a script, one at each wait, whatever the screen shows.
class ScriptKeys : public KeyFeed {
 public:
  explicit ScriptKeys(std::vector<emulator::KeyEvent> keys) : keys_(std::move(keys)) {}
  std::optional<emulator::KeyEvent> next_key(const emulator::Screen&) override {
    if (next_ >= keys_.size()) return std::nullopt;
    return keys_[next_++];
  }

 private:
  std::vector<emulator::KeyEvent> keys_;
  std::size_t next_ = 0;
};

}  // namespace run

#endif
