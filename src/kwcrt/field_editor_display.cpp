// The field on the console: cursor moves in the window and the console output stream.
#include "kwcrt/console_state.h"
#include "kwcrt/field_editor.h"
#include "kwtools/kwtools.h"
#include "runtime/text_file.h"

namespace kwcrt {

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
  (void)runtime::write(runtime::output, kwtools::pad_to_length(visible, width, ' '));
  field_set_position(static_cast<uint16_t>(origin_column + cursor_offset), origin_row);
}

}  // namespace kwcrt
