// The emulated screen's last picture as text rows for the terminal's scrollback.
#include "terminal/final_screen.h"

#include "code_page/cp437.h"
#include "terminal/plain_glyphs.h"

namespace terminal {

namespace {

// The longest a cell can take: an SGR sequence (at most 40 bytes) and a glyph in UTF-8.
constexpr std::size_t cell_room = 48;
constexpr char reset[] = "\x1b[0m";

bool blank_glyph(std::uint8_t c) {
  return c == 0x00 || c == 0x20 || c == 0xFF;
}

// A cell that shows nothing: a blank glyph on the black background (in colour), or any blank.
bool empty_cell(const emulator::Cell& cell, bool monochrome, ColourDepth depth, bool styled) {
  const CellStyle style = cell_style(cell.attribute, monochrome, depth);
  if (!blank_glyph(cell.character) && !style.invisible) return false;
  if (!styled) return true;
  return style.background == 0 && !style.reverse && !style.underline;
}

}  // namespace

std::size_t final_screen_room(int rows, int columns) {
  return static_cast<std::size_t>(rows) *
         (static_cast<std::size_t>(columns) * cell_room + sizeof reset + 1);
}

std::size_t render_final_screen(const emulator::Cell* cells, int rows, int columns, bool monochrome,
                                ColourDepth depth, bool styled, char* out, std::size_t capacity,
                                bool unicode) {
  int last_row = rows - 1;
  auto row_end = [&](int row) {
    int end = columns;
    while (end > 0 && empty_cell(cells[row * columns + end - 1], monochrome, depth, styled))
      --end;
    return end;
  };
  while (last_row >= 0 && row_end(last_row) == 0)
    --last_row;

  std::size_t length = 0;
  for (int row = 0; row <= last_row; ++row) {
    const int end = row_end(row);
    if (length + static_cast<std::size_t>(end) * cell_room + sizeof reset + 1 > capacity) break;
    bool have_style = false;
    CellStyle current;
    for (int column = 0; column < end; ++column) {
      const emulator::Cell& cell = cells[row * columns + column];
      const CellStyle style = cell_style(cell.attribute, monochrome, depth);
      if (styled) {
        if (!have_style || !(style == current)) {
          length += static_cast<std::size_t>(sgr_sequence(style, depth, out + length));
          current = style;
          have_style = true;
        }
      }
      const std::uint8_t character = style.invisible ? 0x20 : cell.character;
      if (unicode) {
        length += code_page::put_utf8(code_page::cp437_glyph(character), out + length);
      } else {
        out[length++] = ascii_glyph(character);
      }
    }
    if (have_style) {
      for (const char* s = reset; *s; ++s)
        out[length++] = *s;
    }
    out[length++] = '\n';
  }
  return length;
}

}  // namespace terminal
