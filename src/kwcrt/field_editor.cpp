// The field editor: one line of text edited in a field of fixed width, with horizontal scrolling,
// insert or overwrite, word moves, a literal-next prefix, clearing and restoring.
#include "kwcrt/field_editor.h"

#include "kwcrt/console_state.h"
#include "kwcrt/field_editor_internal.h"
#include "kwcrt/keyboard.h"
#include "kwtools/kwtools.h"
#include "runtime/text_file.h"

namespace kwcrt {

namespace {

constexpr uint8_t blank = 0x20;
constexpr int16_t past_last_position = runtime::max_string_length + 1;

struct CharRange {
  uint8_t first;
  uint8_t last;
};

template <int count>
constexpr BoundedString string_of_ranges(const CharRange (&ranges)[count]) {
  BoundedString s{};
  for (const CharRange& range : ranges) {
    for (int c = range.first; c <= range.last; ++c) {
      s.chars[s.length++] = static_cast<uint8_t>(c);
    }
  }
  return s;
}

// Bell, backspace, tab, line feed and carriage return would upset the field's one-line display.
// Ctrl-Z is refused as well: the installer writes the field into CONFIG.SYS, where a 1Ah ends
// the file for DOS and would hide every line after the Device= line.
constexpr CharRange refused_ranges[] = {{0x07, 0x0A}, {0x0D, 0x0D}, {0x1A, 0x1A}};

// Digits, the Latin letters and the accented letters of code page 437 (up to the cent sign,
// which sits among them), then the Spanish letters and the sharp s.
constexpr CharRange word_ranges[] = {
    {0x30, 0x39}, {0x41, 0x5A}, {0x61, 0x7A}, {0x80, 0x9B}, {0xA0, 0xA5}, {0xE1, 0xE1},
};

constexpr BoundedString refused_value = string_of_ranges(refused_ranges);
constexpr BoundedString word_value = string_of_ranges(word_ranges);
static_assert(refused_value.length == 6);
static_assert(word_value.length == 97);

}  // namespace

constinit const BoundedString refused_chars = refused_value;
constinit const BoundedString word_chars = word_value;

// ---------------------------------------------------------------- the field on the console

constinit const FieldDisplayOps standard_field_ops = {
    field_get_position,
    field_set_position,
    field_draw,
};

void field_get_position(uint16_t& column, uint16_t& row) {
  const CellPos position = get_cursor_in_window();
  column = column_of(position);
  row = row_of(position);
}

void field_set_position(uint16_t column, uint16_t row) {
  set_cursor_in_window(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
}

// Every drawing writes the whole field again. Ending the write statement puts the characters
// on the screen at once and gives a pending Ctrl-Break its turn.
void field_draw(uint16_t origin_column, uint16_t origin_row, const BoundedString& visible,
                uint8_t cursor_offset, uint8_t width, bool /*active*/) {
  field_set_position(origin_column, origin_row);
  (void)runtime::write(runtime::output, kwtools::pad_to_length(visible, width, blank));
  field_set_position(static_cast<uint16_t>(origin_column + cursor_offset), origin_row);
}

// ---------------------------------------------------------------- operations on the state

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

// ---------------------------------------------------------------- word moves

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

// ---------------------------------------------------------------- keys and the key loop

namespace {

// The key table. True when the key was an Enter that the accept test took.
bool apply_key_table(FieldEditorState& state, const BoundedString& initial, FieldAcceptTest accept,
                     const void* accept_data) {
  const int16_t length = state.text.length;
  switch (state.key) {
    case keys::enter:
      return accept(state.text, accept_data);
    case keys::escape:
      state.text.length = 0;
      reset_view(state);
      break;
    case keys::page_up:
    case keys::page_down:
      state.text = initial;
      reset_view(state);
      break;
    case keys::left:
      if (state.cursor > 1) --state.cursor;
      break;
    case keys::right:
      if (state.cursor <= length) ++state.cursor;
      break;
    case keys::del:
      if (state.cursor <= length) delete_at_cursor(state);
      break;
    case keys::backspace:
      if (state.cursor > 1) {
        --state.cursor;
        delete_at_cursor(state);
      }
      break;
    case keys::ctrl_left:
      word_left(state);
      break;
    case keys::ctrl_right:
      word_right(state);
      break;
    case keys::home:
      state.cursor = 1;
      break;
    case keys::end:
      cursor_to_end(state);
      break;
    case keys::ctrl_p:
    case keys::ctrl_q:
      state.literal_next = true;
      break;
    case keys::insert:
      // The keyboard toggles the Insert state itself; insert_typed_char reads it.
      break;
    default:
      if (state.key <= 0x00FF) {
        clear_if_fresh(state);
        insert_typed_char(state, static_cast<uint8_t>(state.key));
      }
      break;
  }
  return false;
}

void draw_field(const FieldEditorState& state, uint8_t width, bool active,
                const FieldDisplayOps& ops) {
  const BoundedString visible = visible_part(state.text, state.first_visible, width);
  const auto cursor_offset = static_cast<uint8_t>(state.cursor - state.first_visible);
  ops.draw(state.origin_column, state.origin_row, visible, cursor_offset, width, active);
}

}  // namespace

bool take_field_key(FieldEditorState& state, KeyCode key, const BoundedString& initial,
                    FieldAcceptTest accept, const void* accept_data) {
  state.key = key;
  if (state.literal_next) {
    // An extended key goes in as character 00h; refused characters stay refused.
    insert_typed_char(state, static_cast<uint8_t>(key & 0xFF));
    state.literal_next = false;
    return false;
  }
  const bool accepted = apply_key_table(state, initial, accept, accept_data);
  state.fresh = false;
  return accepted;
}

BoundedString run_field_editor(const BoundedString& initial, uint8_t width, FieldAcceptTest accept,
                               const void* accept_data, const FieldDisplayOps& ops) {
  FieldEditorState state{};
  ops.get_position(state.origin_column, state.origin_row);
  state.text = initial;
  state.literal_next = false;
  state.fresh = true;
  reset_view(state);
  for (;;) {
    scroll_to_cursor(state, width);
    draw_field(state, width, true, ops);
    if (take_field_key(state, read_key(), initial, accept, accept_data)) break;
  }
  // The accepted text is shown once more as it stands, without a scroll step, and the caller
  // goes on from the field's first column.
  draw_field(state, width, false, ops);
  ops.set_position(state.origin_column, state.origin_row);
  return state.text;
}

bool length_within_limit(const BoundedString& text, const void* max_length) {
  return text.length <= *static_cast<const uint8_t*>(max_length);
}

BoundedString edit_field_with_ops(const BoundedString& initial, uint8_t max_length, uint8_t width,
                                  const FieldDisplayOps& ops) {
  return run_field_editor(initial, width, length_within_limit, &max_length, ops);
}

BoundedString edit_field(const BoundedString& initial, uint8_t max_length, uint8_t width) {
  return edit_field_with_ops(initial, max_length, width, standard_field_ops);
}

}  // namespace kwcrt
