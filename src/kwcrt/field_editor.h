// The field editor: one line of text edited in a field of fixed width.
#ifndef QUORVEL_KWCRT_FIELD_EDITOR_H
#define QUORVEL_KWCRT_FIELD_EDITOR_H

#include <stdint.h>

#include "kwcrt/keyboard.h"
#include "runtime/bounded_string.h"

namespace kwcrt {

using runtime::BoundedString;

struct FieldDisplayOps {
  void (*get_position)(uint16_t& column, uint16_t& row);
  void (*set_position)(uint16_t column, uint16_t row);
  void (*draw)(uint16_t origin_column, uint16_t origin_row, const BoundedString& visible,
               uint8_t cursor_offset, uint8_t width, bool active);
};

using FieldAcceptTest = bool (*)(const BoundedString& text, const void* data);

struct FieldEditorState {
  uint16_t origin_column;
  uint16_t origin_row;
  BoundedString text;
  KeyCode key;
  bool fresh;
  bool literal_next;
  int16_t first_visible;
  int16_t cursor;
};

extern const FieldDisplayOps standard_field_ops;
extern const BoundedString refused_chars;
extern const BoundedString word_chars;

BoundedString edit_field(const BoundedString& initial, uint8_t max_length, uint8_t width);
BoundedString edit_field_with_ops(const BoundedString& initial, uint8_t max_length, uint8_t width,
                                  const FieldDisplayOps& ops);
BoundedString run_field_editor(const BoundedString& initial, uint8_t width,
                               FieldAcceptTest accept, const void* accept_data,
                               const FieldDisplayOps& ops);
bool length_within_limit(const BoundedString& text, const void* max_length);

void field_get_position(uint16_t& column, uint16_t& row);
void field_set_position(uint16_t column, uint16_t row);
void field_draw(uint16_t origin_column, uint16_t origin_row, const BoundedString& visible,
                uint8_t cursor_offset, uint8_t width, bool active);

}  // namespace kwcrt

#endif
