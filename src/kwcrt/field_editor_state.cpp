// The field editor's operations on the text, the cursor and the view.
#include "kwcrt/field_editor.h"
#include "kwtools/kwtools.h"

namespace kwcrt {

namespace {
constexpr uint8_t blank = 0x20;
constexpr int16_t past_last_position = runtime::max_string_length + 1;
}  // namespace

BoundedString visible_part(const BoundedString& text, int16_t first_visible, uint8_t width) {
  BoundedString from_first{};
  for (int16_t i = first_visible; i >= 1 && i <= text.length; ++i) {
    from_first.chars[from_first.length++] = text.chars[i - 1];
  }
  return kwtools::pad_to_length(from_first, width, blank);
}

void insert_typed_char(FieldEditorState& state, uint8_t ch) {
  if (state.cursor >= past_last_position) return;
  if (kwtools::char_position(ch, refused_chars) != 0) return;
  BoundedString& text = state.text;
  const int16_t at = state.cursor;
  if (insert_mode_on() || at > text.length) {
    // A full text makes room by losing its last character.
    if (text.length < runtime::max_string_length) ++text.length;
    for (int16_t i = text.length; i > at; --i)
      text.chars[i - 1] = text.chars[i - 2];
  }
  text.chars[at - 1] = ch;
  ++state.cursor;
}

void delete_at_cursor(FieldEditorState& state) {
  BoundedString& text = state.text;
  for (int16_t i = state.cursor; i < text.length; ++i)
    text.chars[i - 1] = text.chars[i];
  --text.length;
}

void cursor_to_end(FieldEditorState& state) {
  state.cursor = static_cast<int16_t>(state.text.length + 1);
}

void reset_view(FieldEditorState& state) {
  state.first_visible = 1;
  cursor_to_end(state);
}

void clear_if_fresh(FieldEditorState& state) {
  if (!state.fresh) return;
  state.text.length = 0;
  reset_view(state);
}

// Unscrolled, the cursor roams the field's columns and the one just right of it; scrolled, the
// view follows the cursor so that it stays in that right-hand column, until the text's start is
// in view again.
void scroll_to_cursor(FieldEditorState& state, uint8_t width) {
  const int16_t c = state.cursor;
  int16_t& f = state.first_visible;
  if (c < f) f = c;
  const int16_t view_end = static_cast<int16_t>(f + width);
  if (view_end < c || (view_end > c && f > 1)) f = static_cast<int16_t>(c - width);
}

}  // namespace kwcrt
