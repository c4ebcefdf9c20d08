// The field editor with the standard display on the emulated PC's screen.
#include <string>

#include "emulator/testing/testing.h"
#include "kwcrt/field_editor_test_support.h"
#include "kwcrt/screen_output.h"
#include "runtime/text_file.h"

namespace kwcrt::field_test {
namespace {

namespace pc_keys = emulator::keys;

// An 80x25 colour text screen, the window the whole screen, the output stream on the console.
class FieldScreen : public FieldTest {
 protected:
  // Adds to the base set-up what drawing on a real screen needs. The base part runs first so that
  // its reset cannot undo the video and stream settings, and the stream is connected to the
  // console before it is opened for writing.
  void SetUp() override {
    FieldTest::SetUp();
    detect_video();
    console.text_attribute = 0x07;
    connect_console_stream(runtime::output);
    // A fatal failure here keeps the test body from running with an output stream that is not
    // open.
    ASSERT_EQ(runtime::open_for_writing(runtime::output), 0);
  }

  // Marks a screen row so that every cell the field writes is seen.
  static void fill_row(int row, char c) {
    for (int column = 0; column < 80; ++column) {
      // A cell is two bytes, the character first and the attribute after it. Only the character is
      // written, so the colours stay. Row 4, column 9 lies at (4 * 80 + 9) * 2 = 658.
      machine::write_byte(0xB800, static_cast<uint16_t>((row * 80 + column) * 2),
                          static_cast<uint8_t>(c));
    }
  }

  // Runs edit_field with scripted keys and a maximum length of 127. The source is kept in the
  // fixture, so its recorded screens can still be read after the editor has returned.
  BoundedString edit_on_screen(const std::string& initial, uint8_t width,
                               std::vector<emulator::KeyEvent> keys) {
    source_ = std::make_unique<emulator::testing::ScriptedKeySource>(std::move(keys));
    // Keeps a faulty test from waiting for ever: the failure is noted, then ESC empties the field
    // and Enter accepts the empty text, which ends the editor.
    source_->on_out_of_keys = [] {
      ADD_FAILURE() << "the editor wanted more keys";
      emulator::pc().type(pc_keys::escape);
      emulator::pc().type(pc_keys::enter);
    };
    emulator::pc().set_key_source(source_.get());
    return edit_field(bounded(initial), 127, width);
  }

  // The screens recorded by the key source. The tests below find one for each key they give,
  // showing the field as it stood before that key was taken.
  const std::vector<emulator::Screen>& screens() const { return source_->screens(); }
};

// The field covers columns 9 to 58, so 9 marks stay on its left and 80 - 59 = 21 on its right.
// While editing, the cursor stands after "abc" in column 12; at the end it returns to column 9.
TEST_F(FieldScreen, ShowsTheFieldAndPutsTheCursorBackAtItsStart) {
  fill_row(4, '#');
  set_cursor_in_window(10, 5);  // screen row 4, column 9
  const BoundedString result = edit_on_screen("abc", 50, {pc_keys::enter});
  EXPECT_EQ(host_text(result), "abc");

  ASSERT_EQ(screens().size(), 1u);
  const std::string expected_row =
      std::string(9, '#') + "abc" + std::string(47, ' ') + std::string(21, '#');
  EXPECT_EQ(screens()[0].row_text(4), expected_row);
  EXPECT_EQ(screens()[0].cursor_row, 4);
  EXPECT_EQ(screens()[0].cursor_column, 12);

  const emulator::Screen after = emulator::pc().screen();
  EXPECT_EQ(after.row_text(4), expected_row);
  EXPECT_EQ(after.cursor_row, 4);
  EXPECT_EQ(after.cursor_column, 9);
}

// The standard drawing fills a shorter visible part with blanks and cuts a longer one.
TEST_F(FieldScreen, StandardDrawingFillsOrCutsToTheWidth) {
  struct Case {
    std::string visible;
    std::string row_start;
  } cases[] = {{"ab", "##ab   ##"}, {"abcdefgh", "##abcde##"}};
  for (const Case& c : cases) {
    // Marked again for each case, so that the drawing before cannot hide a cell that was wrongly
    // written or left out.
    fill_row(2, '#');
    // Window column 3 is screen column 2, so the cursor offset of 1 puts the cursor in column 3.
    // The width is 5: "ab" gets three blanks and "abcdefgh" loses its last three letters.
    field_draw(3, 3, bounded(c.visible), 1, 5, true);
    EXPECT_EQ(emulator::pc().screen().row_text(2).substr(0, 9), c.row_start) << c.visible;
    EXPECT_EQ(emulator::pc().screen().cursor_column, 3) << c.visible;
  }
}

// The field fills columns 0 to 49, so the opening cursor in column 50 is already outside it.
TEST_F(FieldScreen, ScrolledTextAndHome) {
  const std::string sixty = letters(60);
  set_cursor_in_window(1, 3);
  edit_on_screen(sixty, 50, {pc_keys::home, pc_keys::enter});

  ASSERT_EQ(screens().size(), 2u);
  EXPECT_EQ(screens()[0].row_text(2).substr(0, 50), sixty.substr(10));
  EXPECT_EQ(screens()[0].cursor_column, 50);  // just right of the field
  EXPECT_EQ(screens()[1].row_text(2).substr(0, 50), sixty.substr(0, 50));
  EXPECT_EQ(screens()[1].cursor_column, 0);
  EXPECT_EQ(screens()[1].cursor_row, 2);
}

// The window starts at row 2, column 4, so window position (3, 2) is screen row 2 + 1 and column 4
// + 2. 'x' replaces the fresh "ab", and the blanks up to the width of 5 leave the dot in column 11
// alone.
TEST_F(FieldScreen, PositionsAreWindowRelative) {
  fill_row(3, '.');
  console.window_top_left = cell_pos(2, 4);
  set_cursor_in_window(3, 2);  // screen row 3, column 6
  const BoundedString result = edit_on_screen("ab", 5, {pc_keys::character('x'), pc_keys::enter});
  EXPECT_EQ(host_text(result), "x");

  ASSERT_EQ(screens().size(), 2u);
  EXPECT_EQ(screens()[1].row_text(3).substr(0, 12), "......x    .");
  EXPECT_EQ(screens()[1].cursor_row, 3);
  EXPECT_EQ(screens()[1].cursor_column, 7);
  const emulator::Screen after = emulator::pc().screen();
  EXPECT_EQ(after.cursor_row, 3);
  EXPECT_EQ(after.cursor_column, 6);
}

// The keys are in the keyboard buffer before the editor starts. The 'h' still counts as the first
// key and replaces "old", and afterwards the buffer must be empty, with the Enter taken too.
TEST_F(FieldScreen, KeysTypedAheadAreTaken) {
  for (const emulator::KeyEvent& key : pc_keys::text("hi"))
    emulator::pc().type(key);
  emulator::pc().type(pc_keys::enter);
  set_cursor_in_window(1, 1);
  const BoundedString result = edit_field(bounded("old"), 127, 10);
  EXPECT_EQ(host_text(result), "hi");
  EXPECT_EQ(emulator::pc().screen().row_text(0).substr(0, 11), "hi         ");
  EXPECT_EQ(emulator::pc().keys_waiting(), 0);
}

}  // namespace
}  // namespace kwcrt::field_test
