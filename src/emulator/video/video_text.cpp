// Characters on a text page: scrolling a rectangle (AH=06h, AH=07h), reading and writing cells
// at the cursor (AH=08h, AH=09h) and the teletype writer (AH=0Eh). In a graphics mode they change
// nothing, apart from the teletype's bell.
#include <algorithm>
#include <cstdint>

#include "emulator/core/bios_data.h"
#include "emulator/video/display.h"
#include "emulator/video/video.h"
#include "machine/machine.h"

namespace emulator::video_bios {
namespace {

bool in_text_mode() {
  return is_text_mode(machine::read_byte(bios::data_segment, bios::video_mode));
}

std::uint16_t cell_offset(const TextPage& page, int row, int column) {
  return static_cast<std::uint16_t>(page.start + 2 * (row * page.columns + column));
}

std::uint16_t read_cell_word(const TextPage& page, int row, int column) {
  return machine::read_word(page.segment, cell_offset(page, row, column));
}

void write_cell_word(const TextPage& page, int row, int column, std::uint16_t cell) {
  machine::write_word(page.segment, cell_offset(page, row, column), cell);
}

struct Rectangle {
  int top, left, bottom, right;
};

// The rectangle of CX (top-left) and DX (bottom-right), cut to the screen.
Rectangle rectangle(const machine::Registers& r, const TextPage& page) {
  return {r.ch, r.cl, std::min<int>(r.dh, page.rows - 1), std::min<int>(r.dl, page.columns - 1)};
}

void copy_row(const TextPage& page, const Rectangle& area, int from, int to) {
  for (int column = area.left; column <= area.right; ++column) {
    write_cell_word(page, to, column, read_cell_word(page, from, column));
  }
}

void blank_rows(const TextPage& page, const Rectangle& area, int first, int last,
                std::uint8_t attribute) {
  const std::uint16_t blank = static_cast<std::uint16_t>(attribute << 8 | ' ');
  for (int row = first; row <= last; ++row) {
    for (int column = area.left; column <= area.right; ++column) {
      write_cell_word(page, row, column, blank);
    }
  }
}

enum class Direction { up, down };

// Moves the rectangle's contents by `lines` rows; 0 lines, or as many as it is high, blank it.
void scroll(const TextPage& page, const Rectangle& area, int lines, std::uint8_t attribute,
            Direction direction) {
  if (area.top > area.bottom || area.left > area.right) return;
  const int height = area.bottom - area.top + 1;
  if (lines == 0 || lines >= height) {
    blank_rows(page, area, area.top, area.bottom, attribute);
    return;
  }
  if (direction == Direction::up) {
    for (int row = area.top; row <= area.bottom - lines; ++row) {
      copy_row(page, area, row + lines, row);
    }
    blank_rows(page, area, area.bottom - lines + 1, area.bottom, attribute);
  } else {
    for (int row = area.bottom; row >= area.top + lines; --row) {
      copy_row(page, area, row - lines, row);
    }
    blank_rows(page, area, area.top, area.top + lines - 1, attribute);
  }
}

void scroll_request(const machine::Registers& r, Direction direction) {
  if (!in_text_mode()) return;
  const TextPage page = text_page(active_page());
  scroll(page, rectangle(r, page), r.al, r.bh, direction);
}

}  // namespace

void scroll_up(machine::Registers& r) {
  scroll_request(r, Direction::up);
}
void scroll_down(machine::Registers& r) {
  scroll_request(r, Direction::down);
}

void read_cell(machine::Registers& r) {
  if (!in_text_mode()) {
    r.ax = 0;
    return;
  }
  const std::uint16_t position = cursor(r.bh);
  r.ax = read_cell_word(text_page(r.bh), position >> 8, position & 0xFF);
}

void write_cells(machine::Registers& r) {
  if (!in_text_mode()) return;
  const TextPage page = text_page(r.bh);
  const std::uint16_t position = cursor(r.bh);
  // The cells follow one another across row ends, up to the end of the page.
  const int first = (position >> 8) * page.columns + (position & 0xFF);
  const int end = std::min(first + r.cx, page.rows * page.columns);
  const std::uint16_t cell = static_cast<std::uint16_t>(r.bl << 8 | r.al);
  for (int index = first; index < end; ++index) {
    write_cell_word(page, index / page.columns, index % page.columns, cell);
  }
}

void teletype(machine::Registers& r) {
  const std::uint8_t character = r.al;
  if (character == 0x07) {
    sound_bell();
    return;
  }
  if (!in_text_mode()) return;
  const std::uint8_t page_number = active_page();
  const TextPage page = text_page(page_number);
  const std::uint16_t position = cursor(page_number);
  int row = position >> 8;
  int column = position & 0xFF;
  switch (character) {
    case 0x08:
      if (column > 0) --column;
      break;
    case 0x0D:
      column = 0;
      break;
    case 0x0A:
      ++row;
      break;
    default: {
      // The character takes the cell's present attribute.
      const std::uint16_t old = read_cell_word(page, row, column);
      write_cell_word(page, row, column, static_cast<std::uint16_t>((old & 0xFF00) | character));
      if (++column >= page.columns) {
        column = 0;
        ++row;
      }
      break;
    }
  }
  if (row >= page.rows) {
    // The new bottom line takes the attribute of the cell the cursor comes to.
    row = page.rows - 1;
    const std::uint8_t attribute =
        static_cast<std::uint8_t>(read_cell_word(page, row, column) >> 8);
    scroll(page, {0, 0, page.rows - 1, page.columns - 1}, 1, attribute, Direction::up);
  }
  set_cursor(page_number, static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column));
}

}  // namespace emulator::video_bios
