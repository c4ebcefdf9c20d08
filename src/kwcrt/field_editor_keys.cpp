// What each key does in the field.
#include "kwcrt/field_editor.h"

namespace kwcrt {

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

}  // namespace kwcrt
