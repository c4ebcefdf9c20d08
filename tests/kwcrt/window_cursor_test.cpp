// The window's cursor and clearing the window or a line of it.
#include <gtest/gtest.h>

#include "emulator/emulator.h"
#include "kwcrt/console_state.h"
#include "kwcrt/console_test_support.h"
#include "machine/machine.h"

namespace kwcrt {
namespace {

using test_support::bios_cursor_word;
using test_support::fresh_console;
using test_support::set_cursor;

struct SetCursorCase {
  CellPos top_left;
  CellPos bottom_right;
  uint8_t column;
  uint8_t row;
  bool moves;
  CellPos screen_position;  // when it moves
};

TEST(SetCursorInWindowTest, MovesOnlyWithinTheWindow) {
  const CellPos full_top = cell_pos(0, 0);
  const CellPos full_bottom = cell_pos(24, 79);
  const CellPos inner_top = cell_pos(5, 10);
  const CellPos inner_bottom = cell_pos(9, 19);
  const SetCursorCase cases[] = {
      {full_top, full_bottom, 1, 1, true, cell_pos(0, 0)},
      {full_top, full_bottom, 80, 25, true, cell_pos(24, 79)},
      {full_top, full_bottom, 81, 1, false, 0},
      {full_top, full_bottom, 0, 1, false, 0},
      {full_top, full_bottom, 1, 0, false, 0},
      {full_top, full_bottom, 1, 26, false, 0},
      {full_top, full_bottom, 255, 255, false, 0},
      {inner_top, inner_bottom, 1, 1, true, cell_pos(5, 10)},
      {inner_top, inner_bottom, 10, 5, true, cell_pos(9, 19)},
      {inner_top, inner_bottom, 11, 5, false, 0},
      {inner_top, inner_bottom, 10, 6, false, 0},
      {inner_top, inner_bottom, 0, 3, false, 0},
      {inner_top, inner_bottom, 3, 0, false, 0},
      // 0 - 1 + left wraps to left - 1 on eight bits: still refused, never a carry into range
      {cell_pos(5, 200), cell_pos(9, 250), 57, 1, false, 0},
  };
  for (const SetCursorCase& row : cases) {
    fresh_console();
    console.window_top_left = row.top_left;
    console.window_bottom_right = row.bottom_right;
    set_cursor(12, 34);
    set_cursor_in_window(row.column, row.row);
    const CellPos expected = row.moves ? row.screen_position : cell_pos(12, 34);
    EXPECT_EQ(bios_cursor_word(), expected)
        << "column " << int{row.column} << " row " << int{row.row} << " window " << row.top_left;
    set_cursor(12, 34);
    set_cursor_cell_in_window(cell_pos(row.row, row.column));
    EXPECT_EQ(bios_cursor_word(), expected) << "as one CellPos";
  }
}

struct GetCursorCase {
  CellPos top_left;
  uint8_t row;
  uint8_t column;
  CellPos expected;
};

TEST(GetCursorInWindowTest, OneBasedFromTheWindowCornerWrappingOnEightBits) {
  const GetCursorCase cases[] = {
      {cell_pos(0, 0), 0, 0, cell_pos(1, 1)},      {cell_pos(0, 0), 24, 79, cell_pos(25, 80)},
      {cell_pos(5, 1), 5, 1, cell_pos(1, 1)},      {cell_pos(5, 1), 5, 0, cell_pos(1, 0)},
      {cell_pos(5, 1), 4, 1, cell_pos(0, 1)},      {cell_pos(5, 1), 3, 1, cell_pos(255, 1)},
      {cell_pos(5, 10), 2, 0, cell_pos(254, 247)},
  };
  for (const GetCursorCase& row : cases) {
    fresh_console();
    console.window_top_left = row.top_left;
    set_cursor(row.row, row.column);
    EXPECT_EQ(get_cursor_in_window(), row.expected)
        << "cursor " << int{row.row} << "," << int{row.column};
    EXPECT_EQ(get_cursor_row_in_window(), row_of(row.expected));
  }
}

TEST(GetCursorInWindowTest, ReadsPageZeroWhateverPageIsActive) {
  fresh_console();
  set_cursor(7, 8);
  machine::write_byte(0x40, 0x62, 1);               // page 1 active
  machine::write_word(0x40, 0x52, cell_pos(1, 1));  // its cursor
  EXPECT_EQ(get_cursor_in_window(), cell_pos(8, 9));
}

// What a row of the screen holds between two columns, as (character, attribute) pairs.
std::vector<emulator::Cell> cells_of(const emulator::Screen& s, int row, int from, int to) {
  std::vector<emulator::Cell> cells;
  for (int c = from; c <= to; ++c)
    cells.push_back(s.at(row, c));
  return cells;
}

TEST(ClearWindowTest, BlanksOnlyTheWindowInTheTextAttribute) {
  fresh_console();
  test_support::fill_screen('X', 0x07);
  console.window_top_left = cell_pos(5, 10);
  console.window_bottom_right = cell_pos(9, 19);
  console.text_attribute = 0x1E;
  set_cursor(20, 40);
  clear_window();
  const emulator::Screen s = emulator::pc().screen();
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      const bool inside = r >= 5 && r <= 9 && c >= 10 && c <= 19;
      const emulator::Cell expected =
          inside ? emulator::Cell{' ', 0x1E} : emulator::Cell{'X', 0x07};
      ASSERT_EQ(s.at(r, c), expected) << "row " << r << " column " << c;
    }
  }
  EXPECT_EQ(bios_cursor_word(), cell_pos(5, 10));
  EXPECT_EQ(get_cursor_in_window(), cell_pos(1, 1));
}

TEST(ClearWindowLineTest, BlanksTheCursorRowAcrossTheWindowAndGoesToItsLeftColumn) {
  const uint8_t rows[] = {5, 7, 9, 20};  // 20 lies below the window: the row is not checked
  for (uint8_t row : rows) {
    fresh_console();
    test_support::fill_screen('X', 0x07);
    console.window_top_left = cell_pos(5, 10);
    console.window_bottom_right = cell_pos(9, 19);
    console.text_attribute = 0x70;
    set_cursor(row, 15);
    clear_window_line();
    const emulator::Screen s = emulator::pc().screen();
    EXPECT_EQ(cells_of(s, row, 10, 19), std::vector<emulator::Cell>(10, {' ', 0x70}))
        << "row " << int{row};
    EXPECT_EQ(s.at(row, 9), (emulator::Cell{'X', 0x07}));
    EXPECT_EQ(s.at(row, 20), (emulator::Cell{'X', 0x07}));
    const int other_row = row == 5 ? 6 : row - 1;
    EXPECT_EQ(cells_of(s, other_row, 0, 79), std::vector<emulator::Cell>(80, {'X', 0x07}));
    EXPECT_EQ(bios_cursor_word(), cell_pos(row, 10));
  }
}

}  // namespace
}  // namespace kwcrt
