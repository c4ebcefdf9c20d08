// Ctrl-Left and Ctrl-Right: the cursor jumps to the start of a word; a word is a run of word_chars.
#include "kwcrt/field_editor.h"
#include "kwtools/kwtools.h"

namespace kwcrt {

namespace {

bool is_word_char(uint8_t ch) {
  return kwtools::char_position(ch, word_chars) != 0;
}

// True when a word begins at the 1-based `position`: a word character with none to its left.
bool word_starts_at(const BoundedString& text, int16_t position) {
  if (!is_word_char(text.chars[position - 1])) return false;
  return position == 1 || !is_word_char(text.chars[position - 2]);
}

}  // namespace

void word_left(FieldEditorState& state) {
  if (state.cursor <= 1) return;
  // A word of one character is a word too: the nearest start left of the cursor, or 1.
  do {
    --state.cursor;
  } while (state.cursor > 1 && !word_starts_at(state.text, state.cursor));
  // The next pass's scroll step places the view around the moved cursor.
  state.first_visible = 1;
}

void word_right(FieldEditorState& state) {
  const int16_t length = state.text.length;
  if (state.cursor > length) return;
  // The nearest word start right of the cursor; without one, the last character.
  while (state.cursor < length) {
    ++state.cursor;
    if (word_starts_at(state.text, state.cursor)) break;
  }
  state.first_visible = 1;
}

}  // namespace kwcrt
