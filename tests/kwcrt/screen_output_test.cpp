// Console output: cursors in step, line ends, scrolling the window, bell, backspace.
#include "kwcrt/screen_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "emulator/core/emulator.h"
#include "emulator/testing/testing.h"
#include "kwcrt/console_input.h"
#include "kwcrt/console_start.h"
#include "kwcrt/console_state.h"
#include "kwcrt/console_test_support.h"
#include "kwcrt/keyboard.h"
#include "machine/machine.h"

namespace kwcrt {
namespace {

using test_support::bios_cursor_word;
using test_support::fresh_console;
using test_support::set_cursor;
using test_support::write_to_console;

// The two ways console_write reaches the screen.
enum class Path { bios, video_memory };
// Tests that loop over these hold the two paths to the same expected result.
constexpr Path both_paths[] = {Path::bios, Path::video_memory};
const char* name_of(Path p) {
  return p == Path::bios ? "BIOS" : "video memory";
}

// Callers prepare the console and the cursor first; this changes the path and nothing else before
// the text goes out.
void write_through(Path path, const std::string& text) {
  console.use_video_memory = path == Path::video_memory;
  write_to_console(text);
}

// The cursor is kept in the BIOS data area and in the display hardware, and is also reported
// relative to the window. If one fell behind, the next write or a caller asking for the position
// would work from a stale place.
void expect_cursors_agree(CellPos expected, const char* context) {
  EXPECT_EQ(bios_cursor_word(), expected) << context;
  const emulator::Screen s = emulator::pc().screen();
  EXPECT_EQ(s.cursor_row, row_of(expected)) << context << " (hardware cursor)";
  EXPECT_EQ(s.cursor_column, column_of(expected)) << context << " (hardware cursor)";
  // Window positions count from 1 while screen cells count from 0. With the window's corner at
  // 5,10, the cell 6,10 is row 2, column 1 of the window.
  const CellPos in_window =
      cell_pos(static_cast<uint8_t>(row_of(expected) - row_of(console.window_top_left) + 1),
               static_cast<uint8_t>(column_of(expected) - column_of(console.window_top_left) + 1));
  EXPECT_EQ(get_cursor_in_window(), in_window) << context << " (window-relative)";
}

// Both window corners are inclusive and count from 0, so 0,0 to 24,79 is the full 80 by 25 screen.
struct CursorCase {
  const char* name;
  CellPos top_left;
  CellPos bottom_right;
  CellPos start;
  std::string text;
  CellPos end;
};

// Some rows worked out: "xyz" from 9,18 fills columns 18 and 19, scrolls the window, and puts z at
// column 10, leaving the cursor at 9,11. The 300 q's take three rows and 60 columns, CR LF leads
// to 4,0 and w to 4,1; that text also exceeds the stream's 128-byte buffer, so the position has to
// survive from one flush to the next.
TEST(ConsoleWriteTest, BiosWordHardwareCursorAndWindowCursorAgreeAfterEveryWrite) {
  const CellPos full_top = cell_pos(0, 0), full_bottom = cell_pos(24, 79);
  const CellPos top = cell_pos(5, 10), bottom = cell_pos(9, 19);
  const CursorCase cases[] = {
      {"plain text", full_top, full_bottom, cell_pos(0, 0), "abc", cell_pos(0, 3)},
      {"CR LF", full_top, full_bottom, cell_pos(0, 0), "abc\r\n", cell_pos(1, 0)},
      {"a full row wraps", full_top, full_bottom, cell_pos(0, 0), std::string(80, 'a'),
       cell_pos(1, 0)},
      {"a full row and CR LF", full_top, full_bottom, cell_pos(0, 0), std::string(80, 'a') + "\r\n",
       cell_pos(2, 0)},
      {"LF keeps the column", full_top, full_bottom, cell_pos(2, 5), "x\n", cell_pos(3, 6)},
      {"CR returns to the left", full_top, full_bottom, cell_pos(4, 9), "\r", cell_pos(4, 0)},
      {"BS moves left", full_top, full_bottom, cell_pos(0, 0), "ab\b", cell_pos(0, 1)},
      {"BS stops at the left edge", full_top, full_bottom, cell_pos(3, 0), "\b\b", cell_pos(3, 0)},
      {"BEL does not move", full_top, full_bottom, cell_pos(0, 0), "a\ab", cell_pos(0, 2)},
      {"a whole screen scrolls once", full_top, full_bottom, cell_pos(0, 0), std::string(2000, 'z'),
       cell_pos(24, 0)},
      {"CR LF on the bottom row", full_top, full_bottom, cell_pos(24, 3), "end\r\n",
       cell_pos(24, 0)},
      {"a window row wraps", top, bottom, cell_pos(5, 10), "0123456789", cell_pos(6, 10)},
      {"CR in a window", top, bottom, cell_pos(7, 12), "abc\r", cell_pos(7, 10)},
      {"BS at the window's left", top, bottom, cell_pos(7, 10), "\b", cell_pos(7, 10)},
      {"wrap on the window's bottom row", top, bottom, cell_pos(9, 18), "xyz", cell_pos(9, 11)},
      {"LF below the window keeps the row", top, bottom, cell_pos(20, 30), "\n", cell_pos(20, 30)},
      {"text longer than one buffer", full_top, full_bottom, cell_pos(0, 0),
       std::string(300, 'q') + "\r\nw", cell_pos(4, 1)},
  };
  for (Path path : both_paths) {
    for (const CursorCase& row : cases) {
      fresh_console();
      console.window_top_left = row.top_left;
      console.window_bottom_right = row.bottom_right;
      set_cursor(row_of(row.start), column_of(row.start));
      write_through(path, row.text);
      const std::string context = std::string(row.name) + " through " + name_of(path);
      expect_cursors_agree(row.end, context.c_str());
    }
  }
}

// The wrap happens as soon as column 79 is filled, not when the next character arrives. The cursor
// is therefore already at 1,0 when CR LF comes, which moves it to 2,0 and leaves row 1 blank.
TEST(ConsoleWriteTest, AFullWidthLineFollowedByCrLfLeavesOneEmptyRow) {
  for (Path path : both_paths) {
    fresh_console();
    set_cursor(0, 0);
    write_through(path, std::string(80, 'a') + "\r\nb");
    const emulator::Screen s = emulator::pc().screen();
    EXPECT_EQ(s.row_text(0), std::string(80, 'a')) << name_of(path);
    EXPECT_EQ(s.row_text(1), std::string(80, ' ')) << name_of(path);
    EXPECT_EQ(s.row_text(2), "b" + std::string(79, ' ')) << name_of(path);
  }
}

TEST(ConsoleWriteTest, CrLfOnTheBottomRowScrollsOnlyTheWindow) {
  for (Path path : both_paths) {
    fresh_console();
    // Each row gets its own letter, A for row 0 up to Y for row 24, so a cell shows which row it
    // came from. The attribute is the high byte of the word and the character the low byte.
    for (uint16_t cell = 0; cell < 80 * 25; ++cell) {
      machine::write_word(0xB800, static_cast<uint16_t>(cell * 2),
                          static_cast<uint16_t>(0x0700 | ('A' + cell / 80)));
    }
    // Moving this corner alone leaves a window that reaches to the bottom right of the screen, so
    // the cells above and to the left of it must stay as filled.
    console.window_top_left = cell_pos(10, 20);
    console.text_attribute = 0x1E;
    set_cursor(24, 20);
    write_through(path, "ab\r\n");

    const emulator::Screen s = emulator::pc().screen();
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < 80; ++c) {
        emulator::Cell expected{static_cast<uint8_t>('A' + r), 0x07};
        // Inside the window each row now shows the one below it: row 10 holds the L that was in
        // row 11. "ab" was written in row 24 and has moved to row 23, and the new bottom row is
        // blank in the current attribute.
        if (r >= 10 && c >= 20) {
          if (r == 24) {
            expected = {' ', 0x1E};
          } else if (r == 23 && c < 22) {
            expected = {static_cast<uint8_t>(c == 20 ? 'a' : 'b'), 0x1E};
          } else {
            // Scrolled cells bring their own attribute along, so these keep 07h and do not take on
            // 1Eh.
            expected.character = static_cast<uint8_t>('A' + r + 1);
          }
        }
        // Stops at the first wrong cell, since a misplaced scroll would otherwise report hundreds.
        ASSERT_EQ(s.at(r, c), expected) << name_of(path) << " row " << r << " column " << c;
      }
    }
    expect_cursors_agree(cell_pos(24, 20), name_of(path));
  }
}

// The b has to stand right beside the a: the bell takes up no cell and does not move the cursor.
TEST(ConsoleWriteTest, BelSoundsAndWritesNothing) {
  for (Path path : both_paths) {
    fresh_console();
    set_cursor(0, 0);
    write_through(path, "a\ab");
    const emulator::Screen s = emulator::pc().screen();
    EXPECT_EQ(s.row_text(0).substr(0, 3), "ab ") << name_of(path);
    EXPECT_EQ(emulator::testing::bell_count(), 1) << name_of(path);
  }
}

// Keeps what the screen showed each time the bell sounded.
struct BellWitness : emulator::Display {
  std::vector<std::string> first_rows;
  // Reads the screen at the moment of the bell, which a check after the write could not
  // reconstruct.
  void bell() override { first_rows.push_back(emulator::pc().screen().row_text(0).substr(0, 6)); }
};

// Characters collected for output have to be stored before the bell is sounded. The snapshots
// therefore hold "ab" and then "abcd", while "ef", which follows the second bell, appears only in
// the final row.
TEST(ConsoleWriteTest, TextBeforeABelIsOnTheScreenWhenTheBellSounds) {
  for (Path path : both_paths) {
    fresh_console();
    BellWitness witness;
    emulator::pc().set_display(&witness);
    set_cursor(0, 0);
    write_through(path, "ab\acd\aef");
    // The witness is local to this pass, so it is detached before it goes out of scope.
    emulator::pc().set_display(nullptr);
    const std::vector<std::string> expected = {"ab    ", "abcd  "};
    EXPECT_EQ(witness.first_rows, expected) << name_of(path);
    EXPECT_EQ(emulator::pc().screen().row_text(0).substr(0, 6), "abcdef") << name_of(path);
  }
}

// The text is compared from column 10, the window's left edge, wherever the cursor started.
struct BackspaceCase {
  CellPos start;
  std::string text;
  std::string row_text;  // the row's first characters afterwards
};

// Backspace only moves the cursor: after "abc" two steps lead back to column 11, where X replaces
// b and gives "aXc". Four steps after "ab" stop at column 10, so Z replaces a and gives "Zb".
TEST(ConsoleWriteTest, BackspaceNeverErasesAndStopsAtTheWindowsLeftColumn) {
  const BackspaceCase cases[] = {
      {cell_pos(3, 10), "abc\b\b", "abc"}, {cell_pos(3, 10), "abc\b\bX", "aXc"},
      {cell_pos(3, 10), "\b\b\bq", "q"},   {cell_pos(3, 10), "ab\b\b\b\bZ", "Zb"},
      {cell_pos(3, 12), "\b\b\bq", "q"},  // from column 2 of the window: two steps, not three
  };
  for (Path path : both_paths) {
    for (const BackspaceCase& row : cases) {
      fresh_console();
      console.window_top_left = cell_pos(2, 10);
      set_cursor(row_of(row.start), column_of(row.start));
      write_through(path, row.text);
      const std::string line = emulator::pc().screen().row_text(3).substr(10, row.row_text.size());
      EXPECT_EQ(line, row.row_text) << name_of(path) << " text " << row.text.size();
      // A backspace at the left edge must not climb to the end of the row above.
      EXPECT_EQ(emulator::pc().screen().row_text(2), std::string(80, ' '));
    }
  }
}

// Leaving out the four control bytes makes 252 characters, three full rows of 80 and 12 more, so
// the cursor ends at 3,12. NUL, Tab and ESC are among them and count as ordinary glyphs.
TEST(ConsoleWriteTest, EveryByteButBelBsLfCrIsOneGlyphCell) {
  std::string text;
  for (int b = 0; b < 256; ++b) {
    if (b != 0x07 && b != 0x08 && b != 0x0A && b != 0x0D) text += static_cast<char>(b);
  }
  for (Path path : both_paths) {
    fresh_console();
    console.text_attribute = 0x2F;
    set_cursor(0, 0);
    write_through(path, text);
    const emulator::Screen s = emulator::pc().screen();
    for (std::size_t i = 0; i < text.size(); ++i) {
      const emulator::Cell expected{static_cast<uint8_t>(text[i]), 0x2F};
      ASSERT_EQ(s.cells[i], expected) << name_of(path) << " byte " << int{uint8_t(text[i])};
    }
    // The cell after the last glyph keeps its old attribute, so the write did not run past its own
    // text.
    EXPECT_EQ(s.cells[text.size()], (emulator::Cell{' ', 0x07})) << name_of(path);
    expect_cursors_agree(cell_pos(3, 12), name_of(path));
  }
}

// There is no expected screen here: a case is run twice under different settings and the two
// results are compared.
struct SameScreenCase {
  const char* name;
  CellPos top_left;
  CellPos bottom_right;
  CellPos start;
  std::string text;
};

// The screen is filled with dots in 07h first. On a blank one, a cell cleared by mistake would
// look the same as a cell left alone; the text attribute 4Eh likewise sets written cells apart.
emulator::Screen screen_after(Path path, const SameScreenCase& row, bool retrace_wait) {
  fresh_console();
  test_support::fill_screen('.', 0x07);
  console.window_top_left = row.top_left;
  console.window_bottom_right = row.bottom_right;
  console.text_attribute = 0x4E;
  console.retrace_wait = retrace_wait;
  set_cursor(row_of(row.start), column_of(row.start));
  write_through(path, row.text);
  return emulator::pc().screen();
}

std::string long_text() {
  std::string text;
  for (int line = 0; line < 40; ++line) {
    text += "line " + std::to_string(line) + std::string(static_cast<std::size_t>(line * 3), '-');
    // The endings take turns: CR LF; a line feed that keeps the column, then two steps back and an
    // x; and a bell with CR alone, after which the next line overwrites this one.
    text += line % 3 == 0 ? "\r\n" : line % 3 == 1 ? "\n\b\bx" : "\a\r";
  }
  return text;
}

// The windowed cases include cursors outside the window, where wrapping and scrolling have no row
// of their own to rely on. The last text gives its length, 11, because it contains a NUL that
// would otherwise cut it short; from column 70 its first ten characters fill the row and the
// eleventh wraps.
const SameScreenCase same_screen_cases[] = {
    {"scrolling lines", cell_pos(0, 0), cell_pos(24, 79), cell_pos(0, 0), long_text()},
    {"a window", cell_pos(4, 7), cell_pos(12, 30), cell_pos(4, 7), long_text()},
    {"a cursor right of the window", cell_pos(4, 7), cell_pos(12, 30), cell_pos(6, 50), "ab\rcd\n"},
    {"a cursor below the window", cell_pos(4, 7), cell_pos(12, 30), cell_pos(20, 10),
     "abc\ndef\r\nghi"},
    {"control glyphs", cell_pos(0, 0), cell_pos(24, 79), cell_pos(10, 70),
     std::string("\t\x1a\x1b\x00\x01\xff tail", 11)},
};

// Cells are compared with their attributes. Both screens are printed as text on a mismatch, so a
// difference in colour alone shows two equal texts.
void expect_same_screens(const emulator::Screen& a, const emulator::Screen& b, const char* name) {
  EXPECT_EQ(a.cells, b.cells) << name << "\n" << a.text() << "\n" << b.text();
  EXPECT_EQ(a.cursor_row, b.cursor_row) << name;
  EXPECT_EQ(a.cursor_column, b.cursor_column) << name;
}

// Mode 1 has 40 columns, so 45 x's must fill row 4 and leave five in row 5. A path that assumed 80
// columns would compute the wrong offset for every row but the first and would wrap too late.
TEST(ConsoleWriteTest, OnAFortyColumnScreenBothPathsUseTheBiossColumnCount) {
  emulator::Config config;
  config.video_mode = 1;
  emulator::Screen screens[2];
  for (Path path : both_paths) {
    fresh_console(config);
    set_cursor(3, 0);
    write_through(path, "abc\r\n" + std::string(45, 'x'));
    // Index 0 holds the BIOS result and index 1 the direct one. The direct screen is checked
    // against fixed text, and the comparison at the end extends that to the BIOS screen.
    screens[path == Path::bios ? 0 : 1] = emulator::pc().screen();
  }
  EXPECT_EQ(screens[1].columns, 40);
  EXPECT_EQ(screens[1].row_text(4), std::string(40, 'x'));
  EXPECT_EQ(screens[1].row_text(5).substr(0, 6), "xxxxx ");
  expect_same_screens(screens[0], screens[1], "40 columns");
}

// The BIOS result serves as the reference for the direct path, which has to do its own wrapping,
// scrolling and cursor moves.
TEST(ConsoleWriteTest, BiosPathAndVideoMemoryGiveIdenticalScreens) {
  for (const SameScreenCase& row : same_screen_cases) {
    const emulator::Screen through_bios = screen_after(Path::bios, row, false);
    const emulator::Screen direct = screen_after(Path::video_memory, row, false);
    expect_same_screens(through_bios, direct, row.name);
  }
}

// Both runs store straight into video memory, so the wait is the one difference. It may change
// when a cell is stored, but not which cell or what goes into it.
TEST(ConsoleWriteTest, RetraceWaitChangesNothingOnTheScreen) {
  for (const SameScreenCase& row : same_screen_cases) {
    const emulator::Screen plain = screen_after(Path::video_memory, row, false);
    const emulator::Screen waited = screen_after(Path::video_memory, row, true);
    expect_same_screens(plain, waited, row.name);
  }
}

TEST(ConsoleWriteTest, MonochromeTextGoesToTheMonochromeSegment) {
  emulator::Config config;
  config.video_mode = 7;
  fresh_console(config);
  set_cursor(1, 2);
  write_through(Path::video_memory, "mono");
  EXPECT_EQ(emulator::pc().screen().row_text(1).substr(0, 7), "  mono ");
  // Reads the segment itself as well as the emulated screen. Row 1, column 2 is cell 82, and each
  // cell takes two bytes, so the m lies at offset 164.
  EXPECT_EQ(machine::read_byte(0xB000, 2 * (80 + 2)), 'm');
  expect_cursors_agree(cell_pos(1, 6), "mode 7");
}

// next_line takes a position and returns the one below, keeping column 7. The marker A shows when
// it scrolls: it stays in row 4 through the first two calls and moves to row 3 at the third, where
// the position returned is the one passed in.
TEST(NextLineTest, MovesDownWithinTheWindowAndScrollsAtItsBottom) {
  fresh_console();
  console.window_top_left = cell_pos(2, 0);
  console.window_bottom_right = cell_pos(4, 79);
  machine::write_word(0xB800, 2 * (4 * 80 + 5), 0x0741);  // 'A' on the window's bottom row
  EXPECT_EQ(next_line(cell_pos(2, 7)), cell_pos(3, 7));
  EXPECT_EQ(next_line(cell_pos(3, 7)), cell_pos(4, 7));
  EXPECT_EQ(emulator::pc().screen().at(4, 5).character, 'A');
  EXPECT_EQ(next_line(cell_pos(4, 7)), cell_pos(4, 7));
  EXPECT_EQ(emulator::pc().screen().at(3, 5).character, 'A');
  EXPECT_EQ(emulator::pc().screen().at(4, 5).character, ' ');
}

// Connecting leaves the stream closed with console_open as its open step; the transfer routines
// are chosen later, from the mode the stream has when it is opened.
TEST(ConsoleOpenTest, ChoosesTheOperationsByDirection) {
  runtime::FileVar stream{};
  stream.name[0] = 'X';
  stream.handle = 7;
  connect_console_stream(stream);
  EXPECT_EQ(stream.mode, runtime::FileMode::closed);
  EXPECT_EQ(stream.capacity, 128);
  EXPECT_EQ(stream.buffer, stream.own_buffer);
  EXPECT_EQ(stream.open, console_open);
  EXPECT_EQ(stream.name[0], '\0');
  EXPECT_EQ(stream.handle, 7);  // nothing else of the stream changes

  stream.mode = runtime::FileMode::reading;
  EXPECT_EQ(console_open(stream), 0);
  EXPECT_EQ(stream.mode, runtime::FileMode::reading);
  EXPECT_EQ(stream.transfer, read_console_line);
  EXPECT_EQ(stream.flush, console_no_op);
  EXPECT_EQ(stream.close, console_no_op);

  // A stream that is not opened for reading becomes a writing one. Its flush is console_write as
  // well, so waiting text goes out when a write statement ends and not just when the buffer is
  // full.
  stream.mode = runtime::FileMode::closed;
  EXPECT_EQ(console_open(stream), 0);
  EXPECT_EQ(stream.mode, runtime::FileMode::writing);
  EXPECT_EQ(stream.transfer, console_write);
  EXPECT_EQ(stream.flush, console_write);
  EXPECT_EQ(stream.close, console_no_op);
}

// Goes through the runtime's own output after console_start, so it covers the connection as well
// as the writing. "Hello" must be visible before the second statement runs, and ", world" must
// carry on from column 5.
TEST(ConsoleWriteTest, StandardOutputReachesTheScreenAtTheEndOfEveryWriteStatement) {
  test_support::fresh_machine();
  console_start();
  set_cursor(0, 0);
  EXPECT_EQ(runtime::write(runtime::output, "Hello"), 0);
  EXPECT_EQ(emulator::pc().screen().row_text(0).substr(0, 6), "Hello ");
  EXPECT_EQ(runtime::write_line(runtime::output, ", world"), 0);
  EXPECT_EQ(emulator::pc().screen().row_text(0).substr(0, 13), "Hello, world ");
  expect_cursors_agree(cell_pos(1, 0), "standard output");
}

// Prints the screen's first row and the cursor when the program ends, for the death tests.
void report_screen_at_end(std::uint8_t) {
  const emulator::Screen s = emulator::pc().screen();
  std::fprintf(stderr, "[%s] cursor %d,%d\n", s.row_text(0).substr(0, 10).c_str(), s.cursor_row,
               s.cursor_column);
}

// The flag is set directly, with no key typed. An empty write stores no cell but still has to
// reach the break check, or a program that writes nothing visible could not be stopped there.
TEST(ConsoleWriteDeathTest, AFlushWithNothingWaitingStillChecksForABreak) {
  EXPECT_EXIT(
      {
        fresh_console();
        emulator::pc().on_program_end = report_screen_at_end;
        set_cursor(0, 0);
        console.break_pending = 1;
        write_to_console("");
      },
      ::testing::ExitedWithCode(255), "\\[\\^C        \\] cursor 1,0");
}

// The break is already pending when the write begins, yet "hi" has to appear first and ^C after it
// at column 2. Checking before storing would lose text the program had already handed over.
TEST(ConsoleWriteDeathTest, ABreakEndsTheProgramRightAfterTheWaitingCharactersAreShown) {
  for (Path path : both_paths) {
    EXPECT_EXIT(
        {
          fresh_console();
          emulator::pc().on_program_end = report_screen_at_end;
          set_cursor(0, 0);
          console.break_pending = 1;
          write_through(path, "hi");
        },
        ::testing::ExitedWithCode(255), "\\[hi\\^C      \\] cursor 1,0")
        << name_of(path);
  }
}

}  // namespace
}  // namespace kwcrt
