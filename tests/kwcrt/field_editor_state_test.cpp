// The field editor's character sets and its operations on text, cursor and view.
#include <string>

#include "kwcrt/field_editor_test_support.h"

namespace kwcrt::field_test {
namespace {

// These six characters are the ones insert_typed_char leaves out, also after Ctrl-P. The
// comparison covers the order as well as the contents.
TEST(FieldCharSets, RefusedCharsAreTheLineBreakingControlsAndCtrlZ) {
  EXPECT_EQ(host_text(refused_chars), std::string("\x07\x08\x09\x0A\x0D\x1A"));
}

// The word moves depend on this set: a character in it belongs to a word and any other one
// separates words. The comparison is exact, so a missing, extra or misplaced character fails.
TEST(FieldCharSets, WordCharsHoldDigitsLettersAndAccentedLettersInOrder) {
  const std::string expected =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
      "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F"
      "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B"
      "\xA0\xA1\xA2\xA3\xA4\xA5"
      "\xE1";
  // Checks the expected string itself: 10 digits, 52 letters, 28 characters from 80h to 9Bh, 6
  // from A0h to A5h, and E1h make 97.
  EXPECT_EQ(expected.size(), 97u);
  EXPECT_EQ(host_text(word_chars), expected);
}

// Most of these codes lie right beside a range of word characters, such as 2Fh before '0' and 3Ah
// after '9', or E0h and E2h around E1h. A range that reached one too far would be caught here.
TEST(FieldCharSets, SeparatorsAreNotWordChars) {
  for (uint8_t c : {0x00, 0x20, 0x2F, 0x3A, 0x40, 0x5B, 0x5F, 0x60, 0x7B, 0x7F, 0x9C, 0x9F, 0xA6,
                    0xE0, 0xE2, 0xFF}) {
    // Printed as a number, because a uint8_t would appear in the trace as a raw character.
    SCOPED_TRACE(static_cast<int>(c));
    EXPECT_EQ(std::string(host_text(word_chars)).find(static_cast<char>(c)), std::string::npos);
  }
}

// `first_visible` counts from 1 and may be 256, one past the longest text, so it does not fit in a
// byte as the width does.
struct VisibleCase {
  std::string text;
  int16_t first_visible;
  uint8_t width;
  std::string expected;
};

// The result has exactly the asked width: "abcdef" from 3 with width 3 gives "cde", and "abc" from
// 3 with width 4 gives "c" and three blanks. A start behind the end gives blanks only, and a width
// of 0 gives an empty text.
TEST(FieldVisiblePart, IsExactlyTheWidthFromTheFirstVisibleCharacter) {
  const std::string sixty = letters(60);
  const VisibleCase cases[] = {
      {"abc", 1, 50, "abc" + std::string(47, ' ')},
      {"abcdef", 3, 3, "cde"},
      {"abc", 3, 4, "c   "},
      {"abc", 4, 2, "  "},
      {"", 1, 3, "   "},
      {"abc", 1, 0, ""},
      {sixty, 11, 50, sixty.substr(10)},
      {letters(255), 256, 3, "   "},
      {letters(255), 206, 50, letters(255).substr(205)},
  };
  for (const VisibleCase& c : cases) {
    SCOPED_TRACE(c.text + " from " + std::to_string(c.first_visible));
    EXPECT_EQ(host_text(visible_part(bounded(c.text), c.first_visible, c.width)), c.expected);
  }
}

// Here `ch` is a bare character and not a key code, since insert_typed_char knows nothing of
// cursor or function keys.
struct InsertCase {
  std::string text;
  int16_t cursor;
  bool insert_on;
  uint8_t ch;
  std::string expected_text;
  int16_t expected_cursor;
};

class FieldInsertTypedChar : public FieldTest {};

// The rows on the full text show the limit of 255. Inserting at 10 keeps 9 characters, adds the
// 'X' and keeps 245 of the rest, so the last one falls out. Overwriting at 10 loses only the
// replaced one. At 256 there is no room in either mode, and the cursor stays.
TEST_F(FieldInsertTypedChar, InsertsOverwritesOrRefuses) {
  const std::string full = letters(255);
  const InsertCase cases[] = {
      {"abc", 2, true, 'X', "aXbc", 3},
      {"abc", 2, false, 'X', "aXc", 3},
      {"abc", 1, false, 'X', "Xbc", 2},
      {"abc", 4, false, 'X', "abcX", 5},  // overwriting after the end still appends
      {"abc", 4, true, 'X', "abcX", 5},
      {"", 1, false, 0x00, std::string(1, '\0'), 2},
      {"abc", 2, true, 0xFF,
       "a\xFF"
       "bc",
       3},
      {"abc", 2, true, 0x07, "abc", 2},
      {"abc", 2, true, 0x08, "abc", 2},
      {"abc", 2, true, 0x09, "abc", 2},
      {"abc", 2, true, 0x0A, "abc", 2},
      {"abc", 2, true, 0x0D, "abc", 2},
      {"abc", 2, true, 0x1A, "abc", 2},
      {"abc", 4, false, 0x1A, "abc", 4},
      {letters(254), 255, false, 'X', letters(254) + "X", 256},
      {full, 256, true, 'X', full, 256},
      {full, 256, false, 'X', full, 256},
      {full, 10, true, 'X', full.substr(0, 9) + "X" + full.substr(9, 245), 11},
      {full, 255, true, 'X', full.substr(0, 254) + "X", 256},
      {full, 10, false, 'X', full.substr(0, 9) + "X" + full.substr(10), 11},
  };
  for (const InsertCase& c : cases) {
    // Only the first ten characters go into the trace, with the length beside them, as some texts
    // are 255 long.
    SCOPED_TRACE(c.text.substr(0, 10) + " length " + std::to_string(c.text.size()) + " cursor " +
                 std::to_string(c.cursor) + " char " + std::to_string(c.ch));
    // Set for each row, because the insert state outlives the row and would otherwise carry over
    // to the next one.
    set_insert_state(c.insert_on);
    FieldEditorState state = state_with(c.text, c.cursor);
    insert_typed_char(state, c.ch);
    EXPECT_EQ(host_text(state.text), c.expected_text);
    EXPECT_EQ(state.cursor, c.expected_cursor);
  }
}

// The rows keep to a cursor that stands on a character. The cursor does not move, so the next
// character slides under it; after the last one is deleted it stands just behind the text, as with
// "a", which leaves an empty text and the cursor at 1.
TEST(FieldDeleteAtCursor, RemovesTheCharacterUnderTheCursor) {
  const struct {
    std::string text;
    int16_t cursor;
    std::string expected;
  } cases[] = {
      {"abc", 1, "bc"},
      {"abc", 2, "ac"},
      {"abc", 3, "ab"},
      {"a", 1, ""},
      {letters(255), 1, letters(255).substr(1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 10) + " at " + std::to_string(c.cursor));
    FieldEditorState state = state_with(c.text, c.cursor);
    delete_at_cursor(state);
    EXPECT_EQ(host_text(state.text), c.expected);
    EXPECT_EQ(state.cursor, c.cursor);
  }
}

// With 255 characters the cursor must reach 256, which a byte would turn into 0. The view starts
// at 3 and must stay there, because moving it is left to scroll_to_cursor.
TEST(FieldCursorToEnd, StandsAfterTheLastCharacterEvenAt256) {
  for (int length : {0, 1, 127, 254, 255}) {
    FieldEditorState state = state_with(letters(length), 1, 3);
    cursor_to_end(state);
    EXPECT_EQ(state.cursor, length + 1);
    EXPECT_EQ(state.first_visible, 3);
  }
}

// Unlike cursor_to_end, this also puts the view back to 1. The cursor at 61 may then lie outside
// the field; for a width of 50, scroll_to_cursor moves the view on to 11.
TEST(FieldResetView, ShowsTheTextFromItsStartWithTheCursorAfterItsEnd) {
  FieldEditorState state = state_with(letters(60), 5, 11);
  reset_view(state);
  EXPECT_EQ(state.first_visible, 1);
  EXPECT_EQ(state.cursor, 61);
  EXPECT_EQ(host_text(state.text), letters(60));
}

TEST(FieldClearIfFresh, EmptiesOnlyAFreshFieldAndLeavesFreshAlone) {
  FieldEditorState fresh = state_with("abc", 2, 1, true);
  clear_if_fresh(fresh);
  EXPECT_EQ(fresh.text.length, 0);
  EXPECT_EQ(fresh.cursor, 1);
  EXPECT_EQ(fresh.first_visible, 1);
  // The mark is left for the caller to clear, so clear_if_fresh can be called without ending the
  // fresh state.
  EXPECT_TRUE(fresh.fresh);

  FieldEditorState used = state_with("abc", 2, 1, false);
  clear_if_fresh(used);
  EXPECT_EQ(host_text(used.text), "abc");
  EXPECT_EQ(used.cursor, 2);
}

// The cursor and view before scrolling, the field width, and the view expected afterwards.
struct ScrollCase {
  const char* what;
  int16_t cursor;
  int16_t first_visible;
  uint8_t width;
  int16_t expected_first_visible;
};

// In all these rows the new view is the larger of 1 and the cursor minus the width. Cursor 60 with
// width 50 gives 10, and cursor 3 gives 1. The cursor may stand one column right of the field, so
// 51 does not scroll a field of 50 but 52 does.
TEST(FieldScrollRule, KeepsTheCursorInTheFieldOrJustRightOfIt) {
  const ScrollCase cases[] = {
      {"60 characters open scrolled", 61, 1, 50, 11},
      {"unscrolled, cursor inside", 3, 1, 50, 1},
      {"unscrolled, cursor just right of the field", 51, 1, 50, 1},
      {"a move right past the field", 52, 1, 50, 2},
      {"scrolled, held at the cursor", 61, 11, 50, 11},
      {"scrolled, a move left scrolls right", 60, 11, 50, 10},
      {"scrolled, the last move left to the start", 51, 2, 50, 1},
      {"Home on a scrolled field", 1, 11, 50, 1},
      {"Home on a field scrolled by one column", 1, 2, 50, 1},
      {"a word move reset the view", 58, 1, 50, 8},
      {"widest field, cursor at 256", 256, 1, 255, 1},
      {"cursor at 256", 256, 1, 50, 206},
      {"zero width follows the cursor", 5, 1, 0, 5},
  };
  for (const ScrollCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The text has the full 255 characters in every row, so each cursor up to 256 is a valid
    // position.
    FieldEditorState state = state_with(letters(255), c.cursor, c.first_visible);
    scroll_to_cursor(state, c.width);
    EXPECT_EQ(state.first_visible, c.expected_first_visible);
    EXPECT_EQ(state.cursor, c.cursor);
  }
}

enum class Move { left, right };

// The view starts at 3 in each row. An expected 1 therefore means that the move reset it, and an
// expected 3 that the move did nothing at all.
struct WordCase {
  std::string text;
  int16_t cursor;
  Move move;
  int16_t expected_cursor;
  int16_t expected_first_visible;
};

// Left goes to the nearest word start before the cursor, or to 1 if there is none; right goes to
// the next word start, or to the last character. In "abc def", right from 5 gives 7. Right from 7
// leaves the cursor there but still resets the view; the view stays only when moving left from 1
// or right from behind the end.
TEST(FieldWordMoves, JumpToWordStartsAndStopAtTheEnds) {
  const std::string seven = "abc def";
  std::string ones_apart;  // "a a a ... a" of 255 characters: 128 words of one letter
  // Only the first 'a' has no blank before it: 128 letters and 127 blanks make 255.
  for (int i = 0; i < 128; ++i)
    ones_apart += i == 0 ? "a" : " a";
  // No separator anywhere, so a search in either direction has to stop at the end of the text:
  // left from 256 gives 1, and right from 1 gives 255.
  const std::string one_word(255, 'w');
  const WordCase cases[] = {
      {seven, 8, Move::left, 5, 1},
      {seven, 5, Move::left, 1, 1},
      {seven, 1, Move::left, 1, 3},  // nothing happens, the view stays
      {seven, 1, Move::right, 5, 1},
      {seven, 5, Move::right, 7, 1},
      {seven, 7, Move::right, 7, 1},
      {seven, 8, Move::right, 8, 3},  // after the end: nothing happens, the view stays
      {"  abc", 3, Move::left, 1, 1},
      {"  abc", 1, Move::right, 3, 1},
      {"abc  ", 1, Move::right, 5, 1},  // no word follows: the last character
      {"ab, cd", 7, Move::left, 5, 1},
      {"ab, cd", 5, Move::left, 1, 1},
      {"a--b", 1, Move::right, 4, 1},
      {"xx_yy", 6, Move::left, 4, 1},  // the underscore separates
      {"stra\xE1"
       "e x",
       8, Move::left, 1, 1},  // the sharp s belongs to the word
      {"\x80\x9B\xA5 a", 1, Move::right, 5, 1},
      {"a \x9C b", 1, Move::right, 5, 1},  // the pound sign separates
      {"", 1, Move::left, 1, 3},
      {"", 1, Move::right, 1, 3},
      {"a", 1, Move::right, 1, 1},
      // Words of one character are reached like any other.
      {"/A /B", 6, Move::left, 5, 1},
      {"/A /B", 5, Move::left, 2, 1},
      {"/A /B", 2, Move::left, 1, 1},
      {"/A /B", 1, Move::right, 2, 1},
      {"/A /B", 2, Move::right, 5, 1},
      {"/A /B", 5, Move::right, 5, 1},
      {" ab cd", 1, Move::right, 2, 1},
      {" ab cd", 2, Move::right, 5, 1},
      {"a b c", 6, Move::left, 5, 1},
      {"a b c", 5, Move::left, 3, 1},
      {"a b c", 3, Move::left, 1, 1},
      {"a b c", 1, Move::right, 3, 1},
      {"a b c", 3, Move::right, 5, 1},
      // From within a word: to its own start going left, to the next one going right.
      {"abc def", 7, Move::left, 5, 1},
      {"abc def", 2, Move::right, 5, 1},
      // Words at both ends, runs of separators between them.
      {"x  yy  z", 9, Move::left, 8, 1},
      {"x  yy  z", 8, Move::left, 4, 1},
      {"x  yy  z", 4, Move::left, 1, 1},
      {"x  yy  z", 1, Move::right, 4, 1},
      {"x  yy  z", 4, Move::right, 8, 1},
      {"a,.;:-b", 1, Move::right, 7, 1},
      {"a,.;:-b", 8, Move::left, 7, 1},
      {"a,.;:-b", 7, Move::left, 1, 1},
      {"ab ,. ", 7, Move::left, 1, 1},
      {"ab ,. ", 1, Move::right, 6, 1},
      // A text of 255 characters: from after its end and up to its last character.
      {ones_apart, 256, Move::left, 255, 1},
      {ones_apart, 255, Move::left, 253, 1},
      {ones_apart, 253, Move::right, 255, 1},
      {ones_apart, 255, Move::right, 255, 1},
      {one_word, 256, Move::left, 1, 1},
      {one_word, 1, Move::right, 255, 1},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(c.text + (c.move == Move::left ? " left from " : " right from ") +
                 std::to_string(c.cursor));
    FieldEditorState state = state_with(c.text, c.cursor, 3);
    if (c.move == Move::left) {
      word_left(state);
    } else {
      word_right(state);
    }
    EXPECT_EQ(state.cursor, c.expected_cursor);
    EXPECT_EQ(state.first_visible, c.expected_first_visible);
    // A word move changes only the cursor and the view, never the text.
    EXPECT_EQ(host_text(state.text), c.text);
  }
}

}  // namespace
}  // namespace kwcrt::field_test
