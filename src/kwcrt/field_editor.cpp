// The field editor's key loop and its two simpler entries.
#include "kwcrt/field_editor.h"

namespace kwcrt {

namespace {

void draw_field(const FieldEditorState& state, uint8_t width, bool active,
                const FieldDisplayOps& ops) {
  const BoundedString visible = visible_part(state.text, state.first_visible, width);
  const auto cursor_offset = static_cast<uint8_t>(state.cursor - state.first_visible);
  ops.draw(state.origin_column, state.origin_row, visible, cursor_offset, width, active);
}

}  // namespace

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
