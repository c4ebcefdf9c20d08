// The screen painter on a terminal: changed cells only, glyphs, cursor, small terminals.
#include "terminal/terminal_display.h"

#include <curses.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace terminal {
namespace {

// ncurses on a pseudo-terminal of 80x25 whose output the test reads back.
class PainterOnTerminal : public ::testing::Test {
 protected:
  // Builds the terminal from the outside in: the pseudo-terminal, its size, ncurses on its slave
  // side, then the painter. The ASSERT lines stop the setup at the first step that fails, since
  // the later ones need its result.
  void SetUp() override {
    // Must come before newterm, because ncurses takes the character encoding from the locale; the
    // glyph tests expect UTF-8 bytes.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    // The slave side can't be opened until it is unlocked.
    ASSERT_EQ(::unlockpt(master_), 0);
    const int slave = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    // Rows come first, then columns. The size is set before newterm, which asks the terminal for
    // it.
    winsize size{25, 80, 0, 0};
    ::ioctl(slave, TIOCSWINSZ, &size);
    output_ = ::fdopen(slave, "w");
    // The second stream gets a descriptor of its own, because TearDown closes both streams and
    // each fclose closes its descriptor.
    input_ = ::fdopen(::dup(slave), "r");
    // The terminal type is named here so that the sequences and the colour depth don't depend on
    // TERM.
    screen_ = newterm("xterm-256color", output_, input_);
    ASSERT_NE(screen_, nullptr);
    set_term(screen_);
    painter_.start();
    sent();  // whatever ncurses sends on start
  }

  void TearDown() override {
    // ncurses goes first, as endwin still writes to output_ and the streams must outlive the
    // SCREEN that uses them.
    endwin();
    delscreen(screen_);
    std::fclose(output_);
    std::fclose(input_);
    ::close(master_);
  }

  // The bytes that reached the terminal since the last call.
  std::string sent() {
    std::string bytes;
    pollfd ready{master_, POLLIN, 0};
    // Output counts as complete once 20 ms pass without a byte, so an empty result means that
    // nothing came in that time.
    while (::poll(&ready, 1, 20) > 0) {
      char buffer[8192];
      const ssize_t count = ::read(master_, buffer, sizeof buffer);
      if (count <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
  }

  // All 2000 cells and the other fields have their default values, so a test sets only what it is
  // about.
  static emulator::Screen text_screen() {
    emulator::Screen screen;
    screen.cells.assign(25 * 80, emulator::Cell{});
    return screen;
  }

  // Changes characters and leaves attributes alone. The index is row * 80 + column, so row 3,
  // column 10 is cell 250; text that passes column 79 would run on into the next row.
  static void put(emulator::Screen& screen, int row, int column, const std::string& text) {
    for (char c : text)
      screen.cells[row * 80 + column++].character = static_cast<std::uint8_t>(c);
  }

  int master_ = -1;
  FILE* output_ = nullptr;
  FILE* input_ = nullptr;
  SCREEN* screen_ = nullptr;
  // Constructed before SetUp opens the terminal and destroyed after TearDown has deleted the
  // SCREEN, so ncurses work belongs in start() and paint().
  ScreenPainter painter_;
};

TEST_F(PainterOnTerminal, OnlyChangedCellsAreSent) {
  emulator::Screen screen = text_screen();
  put(screen, 3, 10, "HELLO");
  painter_.paint(screen);
  const std::string first = sent();
  EXPECT_NE(first.find("HELLO"), std::string::npos);

  painter_.paint(screen);
  EXPECT_EQ(sent(), "");  // nothing changed, nothing sent

  // Turns HELLO into HALLO: one cell differs, so the A must arrive without its neighbours.
  put(screen, 3, 11, "A");
  painter_.paint(screen);
  const std::string change = sent();
  EXPECT_NE(change.find('A'), std::string::npos);
  EXPECT_EQ(change.find("HELLO"), std::string::npos);
  EXPECT_LT(change.size(), 64u) << change;  // a move, the colours, the cell, a reset
}

TEST_F(PainterOnTerminal, ControlBytesOfTheScreenGoOutAsGlyphs) {
  emulator::Screen screen = text_screen();
  // The literal is split because a hex escape takes every hex digit that follows, and the 1 would
  // become part of \x9b. Sent raw, 9Bh is the one-byte form of ESC [ and would start a colour
  // sequence here.
  put(screen, 0, 0,
      "\x1b[2J\x07\x9b"
      "1m");
  screen.cells[10].character = 0x01;
  painter_.paint(screen);
  const std::string bytes = sent();
  EXPECT_NE(bytes.find("\xE2\x86\x90[2J\xE2\x80\xA2\xC2\xA2"
                       "1m"),
            std::string::npos);  // ←[2J•¢1m
  EXPECT_EQ(bytes.find('\x07'), std::string::npos);
  EXPECT_NE(bytes.find("\xE2\x98\xBA"), std::string::npos);  // the smiley of 01h
}

TEST_F(PainterOnTerminal, TheCursorFollowsTheScreen) {
  emulator::Screen screen = text_screen();
  screen.cursor_row = 7;
  screen.cursor_column = 12;
  painter_.paint(screen);
  // Terminal positions count from 1, so row 7, column 12 is sent as 8;13.
  EXPECT_NE(sent().find("\x1b[8;13H"), std::string::npos);
  screen.cursor_visible = false;
  painter_.paint(screen);
  EXPECT_NE(sent().find("\x1b[?25l"), std::string::npos);
}

TEST_F(PainterOnTerminal, ATooSmallTerminalShowsAMessageUntilItIsLargeEnough) {
  // This changes only the size ncurses works with; the pseudo-terminal itself stays at 80x25.
  resizeterm(20, 60);
  emulator::Screen screen = text_screen();
  put(screen, 0, 0, "SCREEN");
  painter_.paint(screen);
  std::string bytes = sent();
  EXPECT_NE(bytes.find("too small"), std::string::npos);
  EXPECT_NE(bytes.find("Ctrl-C or Ctrl-\\ (Ctrl-Break) ends the run."), std::string::npos);
  EXPECT_EQ(bytes.find("SCREEN"), std::string::npos);
  resizeterm(25, 80);
  // The cells are the same as at the last paint, and an unchanged screen alone sends nothing.
  painter_.invalidate();
  painter_.paint(screen);
  EXPECT_NE(sent().find("SCREEN"), std::string::npos);
}

TEST_F(PainterOnTerminal, OneRowShortTheFreeTopRowIsLeftOut) {
  resizeterm(24, 80);
  emulator::Screen screen = text_screen();
  screen.cursor_row = 24;
  screen.cursor_column = 3;
  put(screen, 1, 0, "SECOND");
  put(screen, 24, 0, "LAST");
  painter_.paint(screen);
  const std::string bytes = sent();
  EXPECT_EQ(bytes.find("too small"), std::string::npos);
  EXPECT_NE(bytes.find("SECOND"), std::string::npos);
  // Every row and the cursor one row up on the terminal.
  EXPECT_EQ(static_cast<char>(mvinch(0, 0) & A_CHARTEXT), 'S');
  EXPECT_EQ(static_cast<char>(mvinch(23, 0) & A_CHARTEXT), 'L');
  // curscr is ncurses' record of what the terminal shows. The mvinch calls above move the cursor
  // of stdscr, not this one.
  EXPECT_EQ(getcury(curscr), 23);
  EXPECT_EQ(getcurx(curscr), 3);

  put(screen, 0, 79, "X");  // the top row is needed now
  painter_.paint(screen);
  EXPECT_NE(sent().find("It needs 80 columns and 25 rows;"), std::string::npos);
}

TEST(FirstShownRow, TheTopRowIsLeftOutOnlyWhenItShowsNothing) {
  // Expected is the first screen row to draw: 0 for the whole screen, 1 when the top row is left
  // out, -1 when the screen doesn't fit.
  struct Case {
    const char* what;
    int lines, columns;
    std::uint8_t character, attribute;  // of one cell of the top row
    int cursor_row;
    std::uint8_t video_mode;
    int expected;
  };
  const Case cases[] = {
      {"the whole screen fits", 25, 80, 'X', 0x07, 0, 3, 0},
      {"a larger terminal", 50, 132, 'X', 0x07, 0, 3, 0},
      {"one row short, a blank top row", 24, 80, ' ', 0x07, 5, 3, 1},
      {"blanks as NUL and FFh", 24, 80, 0xFF, 0x07, 5, 3, 1},
      {"a character shows", 24, 80, 'X', 0x07, 5, 3, -1},
      {"a coloured background shows", 24, 80, ' ', 0x17, 5, 3, -1},
      {"black on black hides a character", 24, 80, 'X', 0x00, 5, 3, 1},
      {"the cursor stands on the top row", 24, 80, ' ', 0x07, 0, 3, -1},
      {"mode 7: reverse video shows", 24, 80, ' ', 0x70, 5, 7, -1},
      {"mode 7: underline shows", 24, 80, ' ', 0x01, 5, 7, -1},
      {"two rows short", 23, 80, ' ', 0x07, 5, 3, -1},
      {"too narrow", 25, 79, ' ', 0x07, 5, 3, -1},
  };
  for (const Case& c : cases) {
    emulator::Screen screen;
    screen.video_mode = c.video_mode;
    screen.cells.assign(25 * 80, emulator::Cell{' ', 0x07});
    // One cell in the middle of an otherwise blank top row decides whether that row shows
    // anything. A space counts too if its background or underline is visible, while an X in black
    // on black doesn't.
    screen.cells[40] = emulator::Cell{c.character, c.attribute};
    screen.cursor_row = c.cursor_row;
    EXPECT_EQ(first_shown_row(screen, c.lines, c.columns), c.expected) << c.what;
  }
  emulator::Screen graphics;
  graphics.text_mode = false;
  EXPECT_EQ(first_shown_row(graphics, 10, 10), 0) << "a graphics mode draws nothing";
}

TEST_F(PainterOnTerminal, ColoursOfTheVgaPalette) {
  ASSERT_EQ(painter_.depth(), ColourDepth::full256);
  emulator::Screen screen = text_screen();
  put(screen, 0, 0, "R");
  // Foreground 14 and background 4 go out as 227 and 124, numbers that hold only at the depth
  // asserted above.
  screen.cells[0].attribute = 0x4E;  // yellow on red
  painter_.paint(screen);
  const std::string bytes = sent();
  EXPECT_NE(bytes.find("38;5;227"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("48;5;124"), std::string::npos) << bytes;
}

}  // namespace
}  // namespace terminal
