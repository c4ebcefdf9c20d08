// The field editor: one line of text edited in a field of fixed width.
#ifndef QUORVEL_KWCRT_FIELD_EDITOR_H
#define QUORVEL_KWCRT_FIELD_EDITOR_H

#include <stdint.h>

#include "runtime/bounded_string.h"

namespace kwcrt {

using runtime::BoundedString;

// How the field is shown. Positions are window-relative and 1-based; set_position uses only the
// low bytes. draw gets the visible part (exactly `width` characters) and the cursor's offset from
// the origin column (0 to width); `active` is false for the last drawing after Enter.
struct FieldDisplayOps {
  void (*get_position)(uint16_t& column, uint16_t& row);
  void (*set_position)(uint16_t column, uint16_t row);
  void (*draw)(uint16_t origin_column, uint16_t origin_row, const BoundedString& visible,
               uint8_t cursor_offset, uint8_t width, bool active);
};

// Decides whether Enter ends the edit; `data` belongs to the caller.
using FieldAcceptTest = bool (*)(const BoundedString& text, const void* data);

// get_cursor_in_window, set_cursor_in_window and the console output stream.
extern const FieldDisplayOps standard_field_ops;

BoundedString edit_field(const BoundedString& initial, uint8_t max_length, uint8_t width);
BoundedString edit_field_with_ops(const BoundedString& initial, uint8_t max_length, uint8_t width,
                                  const FieldDisplayOps& ops);
// The key loop; returns the text at the moment an Enter was accepted.
BoundedString run_field_editor(const BoundedString& initial, uint8_t width, FieldAcceptTest accept,
                               const void* accept_data, const FieldDisplayOps& ops);
// The standard accept test. `max_length` points at one byte: the text may not be longer.
bool length_within_limit(const BoundedString& text, const void* max_length);

}  // namespace kwcrt

#endif
