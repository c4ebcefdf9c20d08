// Reading one console line with editing, and standard input from the console.
#include "kwcrt/console_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "kwcrt/console_start.h"
#include "kwcrt/console_state.h"
#include "kwcrt/console_test_support.h"
#include "kwcrt/screen_output.h"
#include "runtime/text_file.h"

namespace kwcrt {
namespace {

namespace ek = emulator::keys;
using Keys = std::vector<emulator::KeyEvent>;
using test_support::CountingKeySource;
using test_support::fresh_console;

// The tests feed scripted keys to the console's line reader and check the line it hands over, the
// cells it echoed and the cursor it left. The table test calls read_console_line directly on a
// stream of its own, with an optional earlier line that the recall keys can draw on. The last test
// goes through runtime::read_line on the standard input that console_start has connected. Key
// lists are joined with this operator so that a case reads in typing order.
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Keys typed(const std::string& s) {
  return ek::text(s);
}
Keys repeated(emulator::KeyEvent key, int count) {
  return Keys(static_cast<std::size_t>(count), key);
}
const Keys enter = {ek::enter};

// handed_over includes the line's ending: CR LF after Enter, or 1Ah after an accepted Ctrl-Z. The
// cursor is given as row, then column.
struct LineCase {
  const char* name;
  bool accept_ctrl_z;
  Keys previous_line;  // read and taken by the reader before the line under test, if any
  Keys keys;
  std::string handed_over;
  std::vector<std::string> screen_rows;  // what the first rows begin with afterwards
  CellPos cursor;
};

std::string line_of(const runtime::FileVar& stream) {
  // Built from a byte count, so the text ends at stream.end whatever the buffer still holds behind
  // it.
  return std::string(reinterpret_cast<const char*>(stream.buffer), stream.end);
}

TEST(ReadConsoleLineTest, EditsOneLineAndHandsItOver) {
  // With the CR LF, 126 characters make 128 bytes.
  const std::string x126(126, 'x');
  // Recall works by position in the line. After abc, typing x and Ctrl-F gives x plus bc from
  // position 1; after ab, wxyz is already past the old end, so nothing is added. Of 130 x's the
  // last four are dropped, and the 126 kept fill one row of 80 and 46 cells of the next. In the
  // full-line case Backspace leaves 125, y takes the free place and z is dropped. An accepted
  // Ctrl-Z ends the line without Enter, so the cursor stays at column 2.
  const LineCase cases[] = {
      {"abc Enter", false, {}, typed("abc") + enter, "abc\r\n", {"abc "}, cell_pos(1, 0)},
      {"Enter alone", false, {}, enter, "\r\n", {" "}, cell_pos(1, 0)},
      {"characters from 80h up",
       false,
       {},
       Keys{ek::alt_numpad(0xE0), ek::alt_numpad(0x82)} + enter,
       "\xE0\x82\r\n",
       {"\xE0\x82 "},
       cell_pos(1, 0)},
      {"Ctrl-F brings back the rest of the previous line",
       false,
       typed("abc") + enter,
       typed("x") + Keys{ek::ctrl('f')} + enter,
       "xbc\r\n",
       {"abc ", "xbc "},
       cell_pos(2, 0)},
      {"Ctrl-F on an empty line recalls the whole previous line",
       false,
       typed("abc") + enter,
       Keys{ek::ctrl('f')} + enter,
       "abc\r\n",
       {"abc ", "abc "},
       cell_pos(2, 0)},
      {"Ctrl-D brings back one character",
       false,
       typed("abcdef") + enter,
       Keys{ek::ctrl('d'), ek::ctrl('d')} + enter,
       "ab\r\n",
       {"abcdef ", "ab "},
       cell_pos(2, 0)},
      {"Ctrl-D at the first read does nothing",
       false,
       {},
       Keys{ek::ctrl('d')} + typed("a") + enter,
       "a\r\n",
       {"a "},
       cell_pos(1, 0)},
      {"Ctrl-F stops at the previous line's end",
       false,
       typed("ab") + enter,
       typed("wxyz") + Keys{ek::ctrl('f')} + enter,
       "wxyz\r\n",
       {"ab ", "wxyz "},
       cell_pos(2, 0)},
      {"ESC erases the whole line",
       false,
       {},
       typed("abcd") + Keys{ek::escape} + typed("z") + enter,
       "z\r\n",
       {"z    "},
       cell_pos(1, 0)},
      {"Ctrl-A erases like ESC",
       false,
       {},
       typed("abcd") + Keys{ek::ctrl('a')} + enter,
       "\r\n",
       {"     "},
       cell_pos(1, 0)},
      {"Backspace erases one",
       false,
       {},
       typed("abc") + Keys{ek::backspace, ek::backspace} + enter,
       "a\r\n",
       {"a   "},
       cell_pos(1, 0)},
      {"Ctrl-S erases one",
       false,
       {},
       typed("abc") + Keys{ek::ctrl('s')} + enter,
       "ab\r\n",
       {"ab  "},
       cell_pos(1, 0)},
      {"erasing on an empty line does nothing",
       false,
       {},
       Keys{ek::backspace, ek::escape} + typed("q") + enter,
       "q\r\n",
       {"q "},
       cell_pos(1, 0)},
      {"erased characters can be brought back",
       false,
       {},
       typed("abcd") + Keys{ek::escape, ek::ctrl('f')} + enter,
       "abcd\r\n",
       {"abcd "},
       cell_pos(1, 0)},
      {"Ctrl-Z ignored",
       false,
       {},
       typed("ab") + Keys{ek::ctrl('z')} + typed("c") + enter,
       "abc\r\n",
       {"abc "},
       cell_pos(1, 0)},
      {"Ctrl-Z ends the input",
       true,
       {},
       typed("ab") + Keys{ek::ctrl('z')},
       "ab\x1A",
       {"ab "},
       cell_pos(0, 2)},
      {"other control characters are ignored",
       false,
       {},
       Keys{ek::ctrl('b'), ek::tab, ek::ctrl('g')} + typed("a") + Keys{ek::ctrl('j')} + enter,
       "a\r\n",
       {"a "},
       cell_pos(1, 0)},
      {"extended keys are ignored, scan code included",
       false,
       {},
       typed("a") + Keys{ek::left, ek::function_key(1), ek::ctrl_left} + typed("b") + enter,
       "ab\r\n",
       {"ab "},
       cell_pos(1, 0)},
      {"at most 126 characters",
       false,
       {},
       repeated(ek::character('x'), 130) + enter,
       x126 + "\r\n",
       {std::string(80, 'x'), std::string(46, 'x') + " "},
       cell_pos(2, 0)},
      {"a full line takes more after an erase",
       false,
       {},
       repeated(ek::character('x'), 126) + Keys{ek::backspace} + typed("yz") + enter,
       x126.substr(1) + "y\r\n",
       {std::string(80, 'x'), std::string(45, 'x') + "y "},
       cell_pos(2, 0)},
  };
  for (const LineCase& row : cases) {
    fresh_console();
    console.accept_ctrl_z = row.accept_ctrl_z;
    // Both lines come from one source, because the same stream is read twice and its buffer is
    // what Ctrl-F and Ctrl-D recall from.
    CountingKeySource source(row.previous_line + row.keys);
    emulator::pc().set_key_source(&source);
    test_support::set_cursor(0, 0);
    runtime::FileVar stream{};
    connect_console_stream(stream);
    stream.mode = runtime::FileMode::reading;
    console_open(stream);
    if (!row.previous_line.empty()) {
      EXPECT_EQ(read_console_line(stream), 0);
      stream.position = stream.end;  // the reader took all of it
    }
    EXPECT_EQ(read_console_line(stream), 0) << row.name;
    EXPECT_EQ(line_of(stream), row.handed_over) << row.name;
    // After an earlier line the position stood at that line's end, so this shows that a read sets
    // it back to the start.
    EXPECT_EQ(stream.position, 0) << row.name;
    const emulator::Screen s = emulator::pc().screen();
    for (std::size_t r = 0; r < row.screen_rows.size(); ++r) {
      // Only the beginning of the row is compared. The blanks that end an expected text therefore
      // matter: after abc and two Backspaces, "a   " proves that the cells of b and c were
      // cleared.
      EXPECT_EQ(s.row_text(static_cast<int>(r)).substr(0, row.screen_rows[r].size()),
                row.screen_rows[r])
          << row.name << " row " << r;
    }
    EXPECT_EQ(test_support::bios_cursor_word(), row.cursor) << row.name;
    // One wait for each key means that none was left unread and none was asked for beyond the
    // line's end. An extended key counts once, so its scan code must not cause a second wait.
    EXPECT_EQ(source.waits, static_cast<int>((row.previous_line + row.keys).size())) << row.name;
    // The source is local to this pass of the loop, so the PC must let go of it before it is
    // destroyed.
    emulator::pc().set_key_source(nullptr);
  }
}

// The c fills column 2 and the cursor wraps to row 1, column 0. Backspace cannot step back to the
// row above, so it drops c from the line but leaves it on the screen.
TEST(ReadConsoleLineTest, AnEraseAtTheWindowsLeftColumnBlanksThatCellAndStaysThere) {
  fresh_console();
  console.window_bottom_right = cell_pos(24, 2);  // three columns: abc wraps after the c
  CountingKeySource source(typed("abc") + Keys{ek::backspace} + enter);
  emulator::pc().set_key_source(&source);
  test_support::set_cursor(0, 0);
  // Two bytes per cell and 80 cells per row put row 1, column 0 at offset 160. Without the mark,
  // the cell would be blank with or without the erase.
  machine::write_word(0xB800, 2 * 80, 0x0721);  // a mark in the cell the erase blanks
  runtime::FileVar stream{};
  connect_console_stream(stream);
  stream.mode = runtime::FileMode::reading;
  console_open(stream);
  EXPECT_EQ(read_console_line(stream), 0);
  EXPECT_EQ(line_of(stream), "ab\r\n");
  const emulator::Screen s = emulator::pc().screen();
  EXPECT_EQ(s.row_text(0).substr(0, 4), "abc ");
  EXPECT_EQ(s.at(1, 0).character, ' ');
  // Enter was pressed on row 1, so the cursor goes to row 2.
  EXPECT_EQ(test_support::bios_cursor_word(), cell_pos(2, 0));
  emulator::pc().set_key_source(nullptr);
}

// The second line types x and recalls ello from hello, which shows that the input buffer keeps the
// previous line between two read_line calls.
TEST(ReadConsoleLineTest, StandardInputReadsLinesFromTheConsole) {
  test_support::fresh_machine();
  console_start();
  CountingKeySource source(typed("hello") + enter + typed("x") + Keys{ek::ctrl('f')} + enter);
  emulator::pc().set_key_source(&source);
  test_support::set_cursor(0, 0);
  runtime::BoundedString line{};
  EXPECT_EQ(runtime::read_line(runtime::input, line), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(line.chars), line.length), "hello");
  EXPECT_EQ(runtime::read_line(runtime::input, line), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(line.chars), line.length), "xello");
  emulator::pc().set_key_source(nullptr);
}

}  // namespace
}  // namespace kwcrt
