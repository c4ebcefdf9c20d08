// Fuzz target: the field editor under arbitrary key sequences, with an arbitrary width, maximum
// length, Insert state and initial text. Every drawing shows exactly `width` characters with the
// cursor at an offset from 0 to `width`; no refused character is ever shown or returned; the text
// returned is within the maximum length. The same keys then go through the editor's state
// operations one by one: the length stays within 255, the cursor within 1 and length + 1, and the
// view starts at or before the cursor and reaches it.
//
// Input: width, maximum length, Insert state, length n of the initial text, its n bytes (refused
// characters in it are dropped), then one or two bytes per key.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "fuzz_check.h"
#include "kwcrt/console_state.h"
#include "kwcrt/field_editor.h"
#include "kwcrt/field_editor_internal.h"
#include "kwcrt/keyboard.h"
#include "machine/machine.h"

namespace {

namespace pc_keys = emulator::keys;
using kwcrt::BoundedString;

const std::uint8_t* input_data = nullptr;
std::size_t input_size = 0;

bool refused(std::uint8_t c) {
  for (std::uint8_t i = 0; i < kwcrt::refused_chars.length; ++i) {
    if (kwcrt::refused_chars.chars[i] == c) return true;
  }
  return false;
}

bool holds_refused(const BoundedString& s) {
  for (std::uint8_t i = 0; i < s.length; ++i) {
    if (refused(s.chars[i])) return true;
  }
  return false;
}

// The keys of the input: a byte below 80h is that character's key (Enter, ESC, Backspace, Tab,
// Ctrl-P and the other control characters among them), 80h to BFh one of the editing keys, and
// from C0h on the next byte is a key of its own kind (Alt with the numeric pad, or a BIOS word
// with that scan code).
std::vector<emulator::KeyEvent> keys_of(const std::uint8_t* bytes, std::size_t count) {
  static const emulator::KeyEvent editing[] = {
      pc_keys::left,
      pc_keys::right,
      pc_keys::up,
      pc_keys::down,
      pc_keys::home,
      pc_keys::end,
      pc_keys::page_up,
      pc_keys::page_down,
      pc_keys::del,
      pc_keys::grey_left,
      pc_keys::grey_right,
      pc_keys::grey_home,
      pc_keys::grey_end,
      pc_keys::grey_del,
      pc_keys::ctrl_left,
      pc_keys::ctrl_right,
      pc_keys::insert,
      pc_keys::function_key(1),
      pc_keys::function_key(12),
  };
  std::vector<emulator::KeyEvent> keys;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t b = bytes[i];
    if (b < 0x80) {
      keys.push_back(pc_keys::character(b));
    } else if (b < 0xC0) {
      keys.push_back(editing[(b - 0x80) % (sizeof editing / sizeof editing[0])]);
    } else if (i + 1 < count) {
      const std::uint8_t next = bytes[++i];
      if (b & 1) {
        keys.push_back(pc_keys::alt_numpad(next));
      } else if (next != 0) {
        // 0000h is the word of Ctrl-Break, which ends the program.
        keys.push_back(pc_keys::bios(static_cast<std::uint16_t>(next << 8 | (b & 0x3E))));
      }
    }
  }
  return keys;
}

// Hands over the keys one per wait; when they are used up, ESC and Enter, which every edit
// accepts.
class KeyList : public emulator::KeySource {
 public:
  explicit KeyList(std::vector<emulator::KeyEvent> keys) : keys_(std::move(keys)) {}
  void wait() override {
    if (next_ < keys_.size()) {
      emulator::pc().type(keys_[next_++]);
    } else {
      emulator::pc().type(++extra_ % 2 == 1 ? pc_keys::escape : pc_keys::enter);
    }
  }

 private:
  std::vector<emulator::KeyEvent> keys_;
  std::size_t next_ = 0;
  int extra_ = 0;
};

struct Field {
  std::uint8_t width = 0;
  int draws = 0;
};
Field field;

const kwcrt::FieldDisplayOps checking_ops = {
    [](std::uint16_t& column, std::uint16_t& row) {
      column = 5;
      row = 3;
    },
    [](std::uint16_t, std::uint16_t) {},
    [](std::uint16_t, std::uint16_t, const BoundedString& visible, std::uint8_t cursor_offset,
       std::uint8_t width, bool) {
      const std::uint8_t* data = input_data;
      const std::size_t size = input_size;
      ++field.draws;
      FUZZ_REQUIRE(width == field.width);
      FUZZ_REQUIRE(visible.length == width);
      FUZZ_REQUIRE(cursor_offset <= width);
      FUZZ_REQUIRE(!holds_refused(visible));
    },
};

void set_insert_state(bool on) {
  const std::uint8_t flags = machine::read_byte(0x40, 0x17);
  machine::write_byte(0x40, 0x17, static_cast<std::uint8_t>(on ? flags | 0x80 : flags & 0x7F));
}

bool accept_within(const BoundedString& text, const void* max_length) {
  return kwcrt::length_within_limit(text, max_length);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  input_data = data;
  input_size = size;
  const std::uint8_t width = data[0];
  const std::uint8_t max_length = data[1];
  const bool insert_on = data[2] & 1;
  std::size_t at = 4;
  BoundedString initial{};
  for (std::size_t n = 0; n < data[3] && at < size; ++n, ++at) {
    if (!refused(data[at])) initial.chars[initial.length++] = data[at];
  }
  const std::vector<emulator::KeyEvent> keys = keys_of(data + at, size - at);

  // The whole editor, keys from the emulated keyboard.
  emulator::pc().reset(emulator::Config{});
  kwcrt::console.idle_hook = kwcrt::default_idle_hook;
  kwcrt::console.keyboard_function_base = 0x10;  // an enhanced keyboard's BIOS functions
  kwcrt::console.break_pending = 0;
  set_insert_state(insert_on);
  KeyList source(keys);
  emulator::pc().set_key_source(&source);
  field = Field{width, 0};
  const BoundedString result = kwcrt::edit_field_with_ops(initial, max_length, width, checking_ops);
  emulator::pc().set_key_source(nullptr);
  FUZZ_REQUIRE(result.length <= max_length);
  FUZZ_REQUIRE(!holds_refused(result));
  FUZZ_REQUIRE(field.draws >= 2);

  // The same keys through the state operations.
  emulator::pc().reset(emulator::Config{});
  set_insert_state(insert_on);
  kwcrt::FieldEditorState state{};
  state.text = initial;
  state.fresh = true;
  kwcrt::reset_view(state);
  for (const emulator::KeyEvent& key : keys) {
    kwcrt::scroll_to_cursor(state, width);
    FUZZ_REQUIRE(state.text.length <= 255);
    FUZZ_REQUIRE(state.cursor >= 1 && state.cursor <= state.text.length + 1);
    FUZZ_REQUIRE(state.first_visible >= 1 && state.first_visible <= state.cursor);
    FUZZ_REQUIRE(state.cursor - state.first_visible <= width);
    FUZZ_REQUIRE(!holds_refused(state.text));
    // The key as the editor's loop gets it; the keyboard toggles the Insert state itself.
    emulator::pc().type(key);
    if (emulator::pc().keys_waiting() == 0) continue;  // a word the keyboard does not store
    const kwcrt::KeyCode code = kwcrt::read_key();
    if (kwcrt::take_field_key(state, code, initial, accept_within, &max_length)) break;
  }
  return 0;
}
