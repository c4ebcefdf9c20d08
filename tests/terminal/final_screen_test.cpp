// The final screen as text: trailing blanks, glyphs, colours and a buffer too small.
#include "terminal/final_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace terminal {
namespace {

// Lays out small text screens, renders them through render_final_screen into a buffer of chosen
// capacity and compares the resulting bytes exactly. screen_of cuts or pads each row to the given
// width, so the cells lie row after row with no gaps, and render passes them on as a bare pointer
// with the dimensions, which must match those used to build the screen.
std::vector<emulator::Cell> screen_of(const std::vector<std::string>& rows, int columns,
                                      std::uint8_t attribute = 0x07) {
  std::vector<emulator::Cell> cells;
  for (const std::string& row : rows) {
    for (int column = 0; column < columns; ++column) {
      const std::uint8_t c =
          column < static_cast<int>(row.size()) ? static_cast<std::uint8_t>(row[column]) : ' ';
      cells.push_back({c, attribute});
    }
  }
  return cells;
}

std::string render(const std::vector<emulator::Cell>& cells, int rows, int columns, bool styled,
                   std::size_t capacity = 4096, bool monochrome = false) {
  std::string out(capacity, '\0');
  // The return value is the length written, so this drops the unused NULs.
  out.resize(render_final_screen(cells.data(), rows, columns, monochrome, ColourDepth::eight,
                                 styled, out.data(), capacity));
  return out;
}

TEST(FinalScreen, PlainRowsWithoutTrailingBlanksOrEmptyRows) {
  const auto cells = screen_of({"Hello  ", "", "  x", "", ""}, 7);
  EXPECT_EQ(render(cells, 5, 7, false), "Hello\n\n  x\n");
}

TEST(FinalScreen, ControlBytesBecomeGlyphs) {
  const auto cells = screen_of({"\x1b[2J\x07\x01"}, 6);
  EXPECT_EQ(render(cells, 1, 6, false), "\xE2\x86\x90[2J\xE2\x80\xA2\xE2\x98\xBA\n");
}

TEST(FinalScreen, ColoursChangeOnlyWhereTheAttributeChanges) {
  auto cells = screen_of({"ab cd"}, 5);
  cells[3].attribute = cells[4].attribute = 0x1E;
  EXPECT_EQ(render(cells, 1, 5, true), "\x1b[0;37;40mab \x1b[0;1;33;44mcd\x1b[0m\n");
}

TEST(FinalScreen, ABlankOnAColouredBackgroundIsKeptWhenStyled) {
  auto cells = screen_of({"a  "}, 3);
  // The coloured last cell keeps the blank before it too; as plain text both go.
  cells[2].attribute = 0x70;
  EXPECT_EQ(render(cells, 1, 3, true), "\x1b[0;37;40ma \x1b[0;30;47m \x1b[0m\n");
  EXPECT_EQ(render(cells, 1, 3, false), "a\n");
}

TEST(FinalScreen, OutputIsCutAtARowWhenTheBufferIsSmall) {
  const auto cells = screen_of({"row one", "row two"}, 7);
  // Both rows together take only 16 bytes, far below these 346, yet one row is expected: the limit
  // is not the text's actual length.
  const std::string out = render(cells, 2, 7, false, 7 * 48 + 10);
  EXPECT_EQ(out, "row one\n");
}

}  // namespace
}  // namespace terminal
