// Ctrl-Left and Ctrl-Right: the cursor jumps over words and the separators between them.
#include "kwcrt/field_editor.h"
#include "kwtools/kwtools.h"

namespace kwcrt {

namespace {

bool is_word_char(uint8_t ch) {
  return kwtools::char_position(ch, word_chars) != 0;
}

// The character left of the cursor and the one under it (1-based text positions).
bool word_char_left_of(const FieldEditorState& state) {
  return is_word_char(state.text.chars[state.cursor - 2]);
}
bool word_char_under(const FieldEditorState& state) {
  return is_word_char(state.text.chars[state.cursor - 1]);
}

}  // namespace

void word_left(FieldEditorState& state) {
  if (state.cursor <= 1) return;
  --state.cursor;
  while (state.cursor > 1 && !word_char_left_of(state))
    --state.cursor;
  if (state.cursor > 1) {
    --state.cursor;
    while (state.cursor > 1 && word_char_left_of(state))
      --state.cursor;
  }
  // The next pass's scroll step places the view around the moved cursor.
  state.first_visible = 1;
}

void word_right(FieldEditorState& state) {
  const int16_t length = state.text.length;
  if (state.cursor > length) return;
  if (state.cursor < length) {
    ++state.cursor;
    while (state.cursor < length && word_char_under(state))
      ++state.cursor;
  }
  if (state.cursor < length) {
    ++state.cursor;
    while (state.cursor < length && !word_char_under(state))
      ++state.cursor;
  }
  state.first_visible = 1;
}

}  // namespace kwcrt
