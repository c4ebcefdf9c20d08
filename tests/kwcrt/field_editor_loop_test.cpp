// The key loop with keys from the emulated keyboard and a display that records its calls.
#include <string>

#include "emulator/testing/testing.h"
#include "kwcrt/field_editor_test_support.h"

namespace kwcrt::field_test {
namespace {

namespace pc_keys = emulator::keys;
using Keys = std::vector<emulator::KeyEvent>;

// One whole editing session: the text the field opens with, the keys typed, and the text returned.
// A key list has to end with an Enter that is accepted, or the editor would go on asking for keys.
struct LoopCase {
  const char* what;
  std::string initial;
  Keys keys;
  std::string expected;
};

class FieldLoop : public FieldTest {};

// The last row runs the word moves together. "abc def" opens with the cursor at 8; Ctrl-Left goes
// to 5 and 'X' makes "abc Xdef". Home and Ctrl-Right lead to 5 again, and the second Ctrl-Right
// finds no further word and stops on the last character, 8. 'Y' is inserted before it, giving "abc
// XdeYf".
TEST_F(FieldLoop, KeysEditTheTextUntilAnAcceptedEnter) {
  const LoopCase cases[] = {
      {"Enter at once returns the text untouched", "  a b  ", {pc_keys::enter}, "  a b  "},
      {"a first letter replaces the initial text",
       "abc",
       {pc_keys::character('x'), pc_keys::enter},
       "x"},
      {"after a first Left letters are inserted",
       "abc",
       {pc_keys::left, pc_keys::character('y'), pc_keys::enter},
       "abyc"},
      {"a first Del keeps the text",
       "abc",
       {pc_keys::del, pc_keys::character('d'), pc_keys::enter},
       "abcd"},
      {"a first Backspace keeps the rest",
       "abc",
       {pc_keys::backspace, pc_keys::character('d'), pc_keys::enter},
       "abd"},
      {"a first Tab empties the field", "abc", {pc_keys::tab, pc_keys::enter}, ""},
      {"a first Ctrl-Z empties the field", "abc", {pc_keys::ctrl('Z'), pc_keys::enter}, ""},
      {"Ctrl-Z is never inserted",
       "abc",
       {pc_keys::end, pc_keys::ctrl('Z'), pc_keys::enter},
       "abc"},
      {"Ctrl-Z after Ctrl-P is never inserted",
       "abc",
       {pc_keys::ctrl('P'), pc_keys::ctrl('Z'), pc_keys::ctrl('Q'), pc_keys::ctrl('Z'),
        pc_keys::enter},
       "abc"},
      {"ESC empties and the editor goes on",
       "abc",
       {pc_keys::escape, pc_keys::character('z'), pc_keys::enter},
       "z"},
      {"PgUp brings the initial text back",
       "abc",
       {pc_keys::character('x'), pc_keys::page_up, pc_keys::character('d'), pc_keys::enter},
       "abcd"},
      {"PgDn brings the initial text back",
       "abc",
       {pc_keys::escape, pc_keys::page_down, pc_keys::enter},
       "abc"},
      {"Ctrl-P and Left insert 00h",
       "",
       {pc_keys::ctrl('P'), pc_keys::left, pc_keys::enter},
       std::string(1, '\0')},
      {"Ctrl-P and the cursor-block Left insert 00h",
       "",
       {pc_keys::ctrl('P'), pc_keys::grey_left, pc_keys::enter},
       std::string(1, '\0')},
      {"Ctrl-P and ESC insert 1Bh",
       "ab",
       {pc_keys::end, pc_keys::ctrl('P'), pc_keys::escape, pc_keys::enter},
       "ab\x1B"},
      {"Ctrl-P and Enter insert nothing and go on",
       "ab",
       {pc_keys::ctrl('P'), pc_keys::enter, pc_keys::character('c'), pc_keys::enter},
       "abc"},
      {"word moves and Home",
       "abc def",
       {pc_keys::ctrl_left, pc_keys::character('X'), pc_keys::home, pc_keys::ctrl_right,
        pc_keys::ctrl_right, pc_keys::character('Y'), pc_keys::enter},
       "abc XdeYf"},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The framework runs the set-up once per test, not once per row. Calling it again lets each
    // row begin like a test of its own, with nothing left from the keys of the row before.
    SetUp();
    // 127 is the greatest length Enter accepts and 50 is the width of the field.
    EXPECT_EQ(host_text(run_with_keys(c.initial, 127, 50, c.keys)), c.expected);
  }
}

// Three keys give four drawings. The cursor offset counts from the left edge of the field: 3 after
// "abc", 2 after Left, and 3 again once 'x' has made "abxc".
TEST_F(FieldLoop, DrawsBeforeEveryKeyAndOnceMoreAfterEnter) {
  // The origin must be set before the editor runs, because the drawings and the final cursor
  // position are all checked against it.
  recording.origin_column = 12;
  recording.origin_row = 4;
  const BoundedString result =
      run_with_keys("abc", 127, 50, {pc_keys::left, pc_keys::character('x'), pc_keys::enter});
  EXPECT_EQ(host_text(result), "abxc");

  // "abxc" takes 4 of the 50 columns, which leaves 46 blanks.
  const std::string blanks(46, ' ');
  // Stops the test on a wrong count, since the lines below index the list directly.
  ASSERT_EQ(recording.draws.size(), 4u);
  EXPECT_EQ(recording.draws[0].visible, "abc" + std::string(47, ' '));
  EXPECT_EQ(recording.draws[0].cursor_offset, 3);
  EXPECT_EQ(recording.draws[1].cursor_offset, 2);
  EXPECT_EQ(recording.draws[2].visible, "abxc" + blanks);
  EXPECT_EQ(recording.draws[2].cursor_offset, 3);
  for (size_t i = 0; i < recording.draws.size(); ++i) {
    SCOPED_TRACE(i);
    const DrawCall& draw = recording.draws[i];
    EXPECT_EQ(draw.origin_column, 12);
    EXPECT_EQ(draw.origin_row, 4);
    EXPECT_EQ(draw.width, 50);
    // Only the last drawing, made after the accepted Enter, is inactive. Those before it are made
    // while the editor still waits for a key.
    EXPECT_EQ(draw.active, i + 1 < recording.draws.size());
  }
  EXPECT_EQ(recording.draws[3].visible, recording.draws[2].visible);
  EXPECT_EQ(recording.draws[3].cursor_offset, 3);
  // The cursor is put back once, to the column and row where the field began.
  ASSERT_EQ(recording.positions_set.size(), 1u);
  EXPECT_EQ(recording.positions_set[0].column, 12);
  EXPECT_EQ(recording.positions_set[0].row, 4);
}

// With 60 characters the cursor opens at 61, so a field of 50 must begin at 61 - 50 = 11. Left
// moves the cursor to 60 and the view to 10; the offset stays 50 because a scrolled field keeps
// the cursor at its right edge.
TEST_F(FieldLoop, LongTextOpensScrolledAndHomeShowsItsStart) {
  const std::string sixty = letters(60);
  run_with_keys(sixty, 127, 50, {pc_keys::home, pc_keys::end, pc_keys::left, pc_keys::enter});
  // Four keys, plus the drawing after Enter.
  ASSERT_EQ(recording.draws.size(), 5u);
  const struct {
    std::string visible;
    int cursor_offset;
  } expected[] = {
      {sixty.substr(10), 50},     // first_visible 11, cursor just right of the field
      {sixty.substr(0, 50), 0},   // Home
      {sixty.substr(10), 50},     // End
      {sixty.substr(9, 50), 50},  // Left scrolls one column right
      {sixty.substr(9, 50), 50},  // the last drawing
  };
  for (size_t i = 0; i < recording.draws.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(recording.draws[i].visible, expected[i].visible);
    EXPECT_EQ(recording.draws[i].cursor_offset, expected[i].cursor_offset);
  }
}

// The length is tested at Enter and not while typing. All 128 letters go in, the first Enter is
// refused because 128 is more than 127, Backspace removes the last letter, and the second Enter is
// accepted.
TEST_F(FieldLoop, TypingIsNotLimitedButEnterWaitsForTheMaximumLength) {
  const std::string typed = letters(128);
  const BoundedString result = run_with_keys(
      "", 127, 50,
      key_list({pc_keys::text(typed), {pc_keys::enter, pc_keys::backspace, pc_keys::enter}}));
  EXPECT_EQ(host_text(result), typed.substr(0, 127));
  // One drawing before each of the 131 keys, one after the accepted Enter: the refused Enter
  // left the editor running.
  ASSERT_EQ(recording.draws.size(), 132u);
  // Drawing 129 comes after the refused Enter and before Backspace. The cursor is at 129, so the
  // field begins at character 79, which is index 78 in the host string.
  EXPECT_TRUE(recording.draws[129].active);
  EXPECT_EQ(recording.draws[129].visible, typed.substr(78));
  // The refused Enter must not put the cursor back; that happens only when the editor ends.
  EXPECT_EQ(recording.positions_set.size(), 1u);
}

// 255 characters is the full capacity of the text. At its end a new character has no place and is
// dropped, but at the start it goes in and pushes the last character out.
TEST_F(FieldLoop, AFullTextTakesNoMoreAtItsEnd) {
  const std::string full = letters(255);
  // The maximum is raised to 255 here so that Enter accepts the full text.
  const BoundedString unchanged =
      run_with_keys(full, 255, 50, {pc_keys::end, pc_keys::character('X'), pc_keys::enter});
  EXPECT_EQ(host_text(unchanged), full);
  // The cursor stands at 256: the field shows characters 206 to 255, cursor just right of it.
  EXPECT_EQ(recording.draws.back().visible, full.substr(205));
  EXPECT_EQ(recording.draws.back().cursor_offset, 50);

  // Starts over, so that the second run does not add to the recording of the first.
  SetUp();
  const BoundedString inserted =
      run_with_keys(full, 255, 50, {pc_keys::home, pc_keys::character('X'), pc_keys::enter});
  EXPECT_EQ(host_text(inserted), std::string("X").append(full, 0, 254));
}

// Home puts the cursor at 1 and the first Ins turns insert off, so 'x' replaces the 'a' and gives
// "xbcd". The second Ins turns it on again and 'y' goes in at 2. The editor's own key table
// ignores Ins, so the change must reach it through the insert state.
TEST_F(FieldLoop, InsKeyTogglesBetweenInsertAndOverwrite) {
  const BoundedString result =
      run_with_keys("abcd", 127, 50,
                    {pc_keys::home, pc_keys::insert, pc_keys::character('x'), pc_keys::insert,
                     pc_keys::character('y'), pc_keys::enter});
  EXPECT_EQ(host_text(result), "xybcd");
}

// From Home, 'x' and 'y' replace "ab" and give "xycd". After End there is nothing left to replace,
// so 'z' is appended.
TEST_F(FieldLoop, WithInsertOffTypingOverwritesAndAppends) {
  set_insert_state(false);
  const BoundedString result = run_with_keys("abcd", 127, 50,
                                             key_list({{pc_keys::home},
                                                       pc_keys::text("xy"),
                                                       {pc_keys::end},
                                                       pc_keys::text("z"),
                                                       {pc_keys::enter}}));
  EXPECT_EQ(host_text(result), "xycdz");
}

// 'a' replaces the fresh "x" and the first Enter is refused, as 'a' is no digit. Home and '7' make
// "7a", which the second Enter gets accepted, so the test is asked twice.
TEST_F(FieldLoop, RunFieldEditorUsesTheCallersAcceptTest) {
  // Accepts only texts that start with a digit.
  const auto starts_with_digit = [](const BoundedString& text, const void* data) {
    // The counter comes in through `data`, because the lambda captures nothing. The cast is
    // allowed since `calls` is not const.
    ++*const_cast<int*>(static_cast<const int*>(data));
    // The length is checked first: an empty text has no first character to look at and is refused.
    return text.length > 0 && text.chars[0] >= '0' && text.chars[0] <= '9';
  };
  int calls = 0;
  // The fixture keeps ownership and the PC gets only a plain pointer, so the source has to stay
  // alive for as long as the editor may ask for keys.
  source_ = std::make_unique<emulator::testing::ScriptedKeySource>(
      Keys{pc_keys::character('a'), pc_keys::enter, pc_keys::home, pc_keys::character('7'),
           pc_keys::enter});
  emulator::pc().set_key_source(source_.get());
  const BoundedString result =
      run_field_editor(bounded("x"), 10, starts_with_digit, &calls, recording_ops);
  EXPECT_EQ(host_text(result), "7a");
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace kwcrt::field_test
