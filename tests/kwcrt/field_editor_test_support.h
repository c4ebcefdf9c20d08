// Shared pieces of the field editor's tests: strings from host text, a fresh emulated PC, a
// display that records what the editor asks of it, and keys for the key loop.
#ifndef QUORVEL_KWCRT_FIELD_EDITOR_TEST_SUPPORT_H
#define QUORVEL_KWCRT_FIELD_EDITOR_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "emulator/core/emulator.h"
#include "emulator/testing/testing.h"
#include "kwcrt/console_state.h"
#include "kwcrt/field_editor.h"
#include "kwcrt/field_editor_internal.h"
#include "machine/machine.h"

namespace kwcrt::field_test {

// Any bytes, NUL included; what does not fit in 255 characters is dropped.
inline BoundedString bounded(const std::string& s) {
  BoundedString b{};
  for (char c : s) {
    if (b.length == runtime::max_string_length) break;
    b.chars[b.length++] = static_cast<uint8_t>(c);
  }
  return b;
}

inline std::string host_text(const BoundedString& s) {
  return std::string(reinterpret_cast<const char*>(s.chars), s.length);
}

// The text abcdefghij... of `length` characters, repeating the alphabet.
inline std::string letters(int length) {
  std::string s;
  for (int i = 0; i < length; ++i)
    s += static_cast<char>('a' + i % 26);
  return s;
}

inline void set_insert_state(bool on) {
  const uint8_t flags = machine::read_byte(0x40, 0x17);
  machine::write_byte(0x40, 0x17, static_cast<uint8_t>(on ? flags | 0x80 : flags & 0x7F));
}

inline FieldEditorState state_with(const std::string& text, int16_t cursor,
                                   int16_t first_visible = 1, bool fresh = false) {
  FieldEditorState state{};
  state.text = bounded(text);
  state.cursor = cursor;
  state.first_visible = first_visible;
  state.fresh = fresh;
  return state;
}

// What the recording display was asked to do.
struct DrawCall {
  uint16_t origin_column;
  uint16_t origin_row;
  std::string visible;
  int cursor_offset;
  int width;
  bool active;
};
struct PositionCall {
  uint16_t column;
  uint16_t row;
};

struct RecordingDisplay {
  uint16_t origin_column = 7;  // what get_position answers
  uint16_t origin_row = 3;
  std::vector<DrawCall> draws;
  std::vector<PositionCall> positions_set;
};
inline RecordingDisplay recording;

inline const FieldDisplayOps recording_ops = {
    [](uint16_t& column, uint16_t& row) {
      column = recording.origin_column;
      row = recording.origin_row;
    },
    [](uint16_t column, uint16_t row) {
      recording.positions_set.push_back({column, row});
    },
    [](uint16_t origin_column, uint16_t origin_row, const BoundedString& visible,
       uint8_t cursor_offset, uint8_t width, bool active) {
      recording.draws.push_back(
          {origin_column, origin_row, host_text(visible), cursor_offset, width, active});
    },
};

// A fresh emulated PC with the keyboard side of the console ready and Insert on, and an empty
// recording display.
class FieldTest : public testing::Test {
 protected:
  void SetUp() override {
    emulator::pc().reset(emulator::Config{});
    console.idle_hook = default_idle_hook;
    console.keyboard_function_base = 0;
    console.break_pending = 0;
    set_insert_state(true);
    recording = RecordingDisplay{};
  }
  void TearDown() override { emulator::pc().set_key_source(nullptr); }

  // Runs the editor with the recording display on `keys`, handed over one at a time as the
  // editor waits. Running out of keys is a failure; the editor is then ended with ESC and Enter.
  BoundedString run_with_keys(const std::string& initial, uint8_t max_length, uint8_t width,
                              std::vector<emulator::KeyEvent> keys) {
    source_ = std::make_unique<emulator::testing::ScriptedKeySource>(std::move(keys));
    source_->on_out_of_keys = [] {
      ADD_FAILURE() << "the editor wanted more keys";
      emulator::pc().type(emulator::keys::escape);
      emulator::pc().type(emulator::keys::enter);
    };
    emulator::pc().set_key_source(source_.get());
    return edit_field_with_ops(bounded(initial), max_length, width, recording_ops);
  }

  std::unique_ptr<emulator::testing::ScriptedKeySource> source_;
};

// Keys in the order typed.
inline std::vector<emulator::KeyEvent> key_list(
    std::initializer_list<std::vector<emulator::KeyEvent>> parts) {
  std::vector<emulator::KeyEvent> all;
  for (const auto& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace kwcrt::field_test

#endif
