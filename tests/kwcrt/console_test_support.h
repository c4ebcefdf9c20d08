// Shared set-up for the console's tests: a fresh emulated PC, the console record as at program
// load, and small readers of what the screen and the BIOS show.
#ifndef QUORVEL_KWCRT_CONSOLE_TEST_SUPPORT_H
#define QUORVEL_KWCRT_CONSOLE_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "kwcrt/console_start.h"
#include "kwcrt/console_state.h"
#include "kwcrt/screen_output.h"
#include "machine/machine.h"
#include "runtime/program.h"
#include "runtime/text_file.h"

namespace kwcrt::test_support {

// Taken before any test runs: the record is constant-initialised, so this is its load state.
inline const ConsoleState console_at_load = console;

// A key source that hands over a fixed list of keys, one per wait, and counts the polls and
// waits it was asked for.
class CountingKeySource : public emulator::KeySource {
 public:
  explicit CountingKeySource(std::vector<emulator::KeyEvent> keys) : keys_(std::move(keys)) {}
  void poll() override { ++polls; }
  void wait() override {
    ++waits;
    if (next_ < keys_.size()) emulator::pc().type(keys_[next_++]);
  }
  int polls = 0;
  int waits = 0;

 private:
  std::vector<emulator::KeyEvent> keys_;
  std::size_t next_ = 0;
};

// A fresh PC and the console as it stands at program load.
inline void fresh_machine(const emulator::Config& config = {}) {
  emulator::pc().reset(config);
  emulator::pc().set_key_source(nullptr);
  console = console_at_load;
  runtime::exit_step = nullptr;
  runtime::input = runtime::FileVar{};
  runtime::output = runtime::FileVar{};
}

// A fresh PC with the console's display part set up as console_start would leave it, without
// touching the standard streams or the vectors.
inline void fresh_console(const emulator::Config& config = {}) {
  fresh_machine(config);
  detect_video();
  console.text_attribute = 0x07;
  console.startup_attribute = 0x07;
  console.idle_hook = default_idle_hook;
}

inline CellPos bios_cursor_word() {
  return machine::read_word(0x40, 0x50);
}

inline void set_cursor(uint8_t row, uint8_t column) {
  machine::Registers r{};
  r.ah = 0x02;
  r.bh = 0;
  r.dh = row;
  r.dl = column;
  machine::call_interrupt(0x10, r);
}

// Fills the whole 80x25 colour screen with one character and attribute.
inline void fill_screen(uint8_t character, uint8_t attribute) {
  for (uint16_t cell = 0; cell < 80 * 25; ++cell) {
    machine::write_word(0xB800, static_cast<uint16_t>(cell * 2),
                        static_cast<uint16_t>(attribute << 8 | character));
  }
}

// Hands `text` to console_write in pieces of at most one buffer, as the text layer would.
inline void write_to_console(const std::string& text) {
  static runtime::FileVar stream;
  connect_console_stream(stream);
  stream.mode = runtime::FileMode::writing;
  console_open(stream);
  std::size_t done = 0;
  do {
    const std::size_t piece = std::min<std::size_t>(text.size() - done, stream.capacity);
    for (std::size_t i = 0; i < piece; ++i) {
      stream.buffer[i] = static_cast<uint8_t>(text[done + i]);
    }
    stream.position = static_cast<uint16_t>(piece);
    stream.flush(stream);
    done += piece;
  } while (done < text.size());  // an empty text is still one flush
}

}  // namespace kwcrt::test_support

#endif
