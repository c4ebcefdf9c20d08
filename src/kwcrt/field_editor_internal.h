// The field editor's state and the operations of its key loop, for tests and fuzz targets that
// drive them one at a time; callers use field_editor.h.
#ifndef QUORVEL_KWCRT_FIELD_EDITOR_INTERNAL_H
#define QUORVEL_KWCRT_FIELD_EDITOR_INTERNAL_H

#include <stdint.h>

#include "kwcrt/field_editor.h"
#include "kwcrt/keyboard.h"

namespace kwcrt {

// The state of one edit.
struct FieldEditorState {
  uint16_t origin_column;
  uint16_t origin_row;
  BoundedString text;
  KeyCode key;
  bool fresh;             // no key handled yet: a character key replaces the initial text
  bool literal_next;      // the next key goes into the text as a character, whatever it is
  int16_t first_visible;  // 1-based index of the character in the field's first column
  int16_t cursor;         // 1-based index of the character under the cursor, 1 to 256
};

// Characters the editor never puts into the text.
extern const BoundedString refused_chars;
// Characters that make up words for Ctrl-Left and Ctrl-Right; everything else separates them.
extern const BoundedString word_chars;

// The operations of standard_field_ops.
void field_get_position(uint16_t& column, uint16_t& row);
void field_set_position(uint16_t column, uint16_t row);
void field_draw(uint16_t origin_column, uint16_t origin_row, const BoundedString& visible,
                uint8_t cursor_offset, uint8_t width, bool active);

// Exactly `width` characters of `text` from index `first_visible` on, blanks after its end.
BoundedString visible_part(const BoundedString& text, int16_t first_visible, uint8_t width);
// Inserts or overwrites (by the keyboard's Insert state) at the cursor and moves it right;
// refused characters and a cursor past 255 change nothing.
void insert_typed_char(FieldEditorState& state, uint8_t ch);
// Removes the character under the cursor (the cursor must be within the text).
void delete_at_cursor(FieldEditorState& state);
void cursor_to_end(FieldEditorState& state);
void reset_view(FieldEditorState& state);
void clear_if_fresh(FieldEditorState& state);
// Moves first_visible so that the cursor stands within the field or just right of it.
void scroll_to_cursor(FieldEditorState& state, uint8_t width);
// Ctrl-Left: to the first character of the word that starts before the cursor, or to 1.
void word_left(FieldEditorState& state);
// Ctrl-Right: to the first character of the next word, or to the last character.
void word_right(FieldEditorState& state);
// Handles one key read by the loop: after Ctrl-P or Ctrl-Q as a character, otherwise by the key
// table, after which `fresh` is over. True when it was an Enter that the accept test took.
bool take_field_key(FieldEditorState& state, KeyCode key, const BoundedString& initial,
                    FieldAcceptTest accept, const void* accept_data);

}  // namespace kwcrt

#endif
