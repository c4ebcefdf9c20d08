// The key table and literal next, one key at a time on a prepared state.
#include <string>

#include "kwcrt/field_editor_test_support.h"

namespace kwcrt::field_test {
namespace {

// The set answer of an accept test and what the test was asked. `answer` is fixed before the call,
// `calls` counts the questions, and `seen` keeps a copy of the last text handed over.
struct AcceptProbe {
  bool answer;
  int calls;
  std::string seen;
};

// Gets its probe through the untyped `data` pointer that take_field_key passes along. Casting away
// the const is allowed only because the probes in these tests are non-const locals; a probe
// declared const must not be written through here.
bool probe_accept(const BoundedString& text, const void* data) {
  auto* probe = const_cast<AcceptProbe*>(static_cast<const AcceptProbe*>(data));
  ++probe->calls;
  probe->seen = host_text(text);
  return probe->answer;
}

// One row: a prepared state, one key, and the state the key must leave behind. Cursors count from
// 1, so in "abc" position 1 is the 'a' and position 4 is the place after the last character.
struct KeyCase {
  const char* what;
  std::string text;
  int16_t cursor;
  bool fresh;
  // A plain character is its own code. 3B00h (F1) and 4800h (Up) have 00h in the low byte and do
  // nothing, yet the whole code 0000h inserts character 00h, so a test on the low byte alone could
  // not tell them apart.
  KeyCode key;
  std::string expected_text;
  int16_t expected_cursor;
  bool expected_literal_next;
};

class FieldKeyTable : public FieldTest {};

// Each row starts from its own state, so the order of the rows does not matter. The rows marked
// fresh show which first keys throw the old text away: 'x' on a fresh "abc" leaves "x" with the
// cursor at 2, while Left, Home, End, Del, Backspace and Ctrl-P work on the text that is there.
TEST_F(FieldKeyTable, EachKeyDoesItsOneThing) {
  // Seven characters, so PgUp and PgDn must leave the cursor at 8. The word differs from the texts
  // in the rows, which shows that the text comes from the argument and not from the state.
  const std::string initial = "initial";
  const KeyCase cases[] = {
      {"fresh: a character replaces the text", "abc", 4, true, 'x', "x", 2, false},
      {"fresh: Tab empties and inserts nothing", "abc", 4, true, keys::tab, "", 1, false},
      {"fresh: Ctrl-G empties", "abc", 4, true, 0x07, "", 1, false},
      {"fresh: Ctrl-J empties", "abc", 4, true, 0x0A, "", 1, false},
      {"fresh: Ctrl-Z empties and inserts nothing", "abc", 4, true, 0x1A, "", 1, false},
      {"fresh: Left keeps the text", "abc", 4, true, keys::left, "abc", 3, false},
      {"fresh: Home keeps the text", "abc", 4, true, keys::home, "abc", 1, false},
      {"fresh: End keeps the text", "abc", 2, true, keys::end, "abc", 4, false},
      {"fresh: Del at the end keeps the text", "abc", 4, true, keys::del, "abc", 4, false},
      {"fresh: Backspace deletes left", "abc", 4, true, keys::backspace, "ab", 3, false},
      {"fresh: Ctrl-P keeps the text", "abc", 4, true, keys::ctrl_p, "abc", 4, true},
      {"a character is inserted", "abc", 2, false, 'x', "axbc", 3, false},
      {"Ctrl-Z is never inserted", "abc", 2, false, 0x1A, "abc", 2, false},
      {"Tab is never inserted", "abc", 2, false, keys::tab, "abc", 2, false},
      {"Ctrl-C is an ordinary character", "abc", 4, false, 0x03, "abc\x03", 5, false},
      {"code 0000h inserts character 00h", "ab", 2, false, 0x0000, std::string("a\0b", 3), 3,
       false},
      {"a character above 7Fh", "", 1, false, 0x00E1, "\xE1", 2, false},
      {"the last character, FFh", "", 1, false, 0x00FF, "\xFF", 2, false},
      {"ESC empties", "abc", 2, false, keys::escape, "", 1, false},
      {"PgUp brings the initial text back", "abc", 2, false, keys::page_up, initial, 8, false},
      {"PgDn brings the initial text back", "", 1, false, keys::page_down, initial, 8, false},
      {"Left", "abc", 3, false, keys::left, "abc", 2, false},
      {"Left at the start", "abc", 1, false, keys::left, "abc", 1, false},
      {"Right", "abc", 3, false, keys::right, "abc", 4, false},
      {"Right after the end", "abc", 4, false, keys::right, "abc", 4, false},
      {"Del within the text", "abc", 2, false, keys::del, "ac", 2, false},
      {"Del on the last character", "abc", 3, false, keys::del, "ab", 3, false},
      {"Del after the end", "abc", 4, false, keys::del, "abc", 4, false},
      {"Backspace within the text", "abc", 2, false, keys::backspace, "bc", 1, false},
      {"Backspace at the start", "abc", 1, false, keys::backspace, "abc", 1, false},
      {"Ctrl-Left", "abc def", 8, false, keys::ctrl_left, "abc def", 5, false},
      {"Ctrl-Right", "abc def", 1, false, keys::ctrl_right, "abc def", 5, false},
      {"Home", "abc", 3, false, keys::home, "abc", 1, false},
      {"End", "abc", 1, false, keys::end, "abc", 4, false},
      {"Ctrl-P", "abc", 2, false, keys::ctrl_p, "abc", 2, true},
      {"Ctrl-Q", "abc", 2, false, keys::ctrl_q, "abc", 2, true},
      {"Ins does nothing itself", "abc", 2, false, keys::insert, "abc", 2, false},
      {"F1 does nothing", "abc", 2, false, 0x3B00, "abc", 2, false},
      {"Up does nothing", "abc", 2, false, 0x4800, "abc", 2, false},
      {"a cursor-block key left as E0h does nothing", "abc", 2, false, 0x4BE0, "abc", 2, false},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    FieldEditorState state = state_with(c.text, c.cursor, 1, c.fresh);
    AcceptProbe probe{true, 0, ""};
    // No row holds Enter, so the answer must be false although the probe would say true. A key
    // that asked the accept test by mistake would end the editor here and be noticed.
    EXPECT_FALSE(take_field_key(state, c.key, bounded(initial), probe_accept, &probe));
    EXPECT_EQ(host_text(state.text), c.expected_text);
    EXPECT_EQ(state.cursor, c.expected_cursor);
    EXPECT_EQ(state.literal_next, c.expected_literal_next);
    EXPECT_EQ(state.key, c.key);
    // Any first key uses up the fresh mark, even one that changes nothing else, such as F1.
    // Without that, Home followed by a letter would still wipe the text.
    EXPECT_FALSE(state.fresh);
    EXPECT_EQ(probe.calls, 0);
  }
}

// Enter hands the accept test's answer back as its own result, whether yes or no. The outer blanks
// of " a b " show that nothing is trimmed, and the fresh mark shows that Enter does not empty a
// fresh field as Tab does.
TEST_F(FieldKeyTable, EnterAsksTheAcceptTestAndChangesNothing) {
  for (bool answer : {true, false}) {
    SCOPED_TRACE(answer);
    FieldEditorState state = state_with(" a b ", 3, 1, true);
    AcceptProbe probe{answer, 0, ""};
    EXPECT_EQ(take_field_key(state, keys::enter, bounded("x"), probe_accept, &probe), answer);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(probe.seen, " a b ");
    EXPECT_EQ(host_text(state.text), " a b ");
    EXPECT_EQ(state.cursor, 3);
  }
}

// The state starts scrolled, with character 11 leftmost and the cursor at 61. These five keys must
// put the view back to 1 themselves, since scroll_to_cursor is not called in this test.
TEST_F(FieldKeyTable, ViewResetsOnEscPageKeysAndWordMoves) {
  for (KeyCode key :
       {keys::escape, keys::page_up, keys::page_down, keys::ctrl_left, keys::ctrl_right}) {
    SCOPED_TRACE(key);
    FieldEditorState state = state_with(letters(80), 61, 11);
    AcceptProbe probe{true, 0, ""};
    take_field_key(state, key, bounded("abc"), probe_accept, &probe);
    EXPECT_EQ(state.first_visible, 1);
  }
}

// Follows "abcd" with the cursor at 2. With insert on, 'x' gives "axbcd"; with insert off it
// replaces the 'b' and gives "axcd". End then goes behind the text, where 'y' is appended in both
// modes.
TEST_F(FieldKeyTable, InsertStateDecidesBetweenInsertAndOverwrite) {
  for (bool insert_on : {true, false}) {
    SCOPED_TRACE(insert_on);
    // The insert state is not passed in with the editor state, so it has to be set before the
    // first key of each round.
    set_insert_state(insert_on);
    FieldEditorState state = state_with("abcd", 2);
    AcceptProbe probe{true, 0, ""};
    take_field_key(state, 'x', bounded(""), probe_accept, &probe);
    take_field_key(state, keys::end, bounded(""), probe_accept, &probe);
    take_field_key(state, 'y', bounded(""), probe_accept, &probe);
    EXPECT_EQ(host_text(state.text), insert_on ? "axbcdy" : "axcdy");
  }
}

// The key pressed straight after Ctrl-P on the text "ab", and the text it must leave.
struct LiteralCase {
  const char* what;
  KeyCode key;
  std::string expected_text;
};

// After Ctrl-P the key's low byte is taken as a character: Left and Del give 00h and ESC gives
// 1Bh. The refused characters stay refused, so Enter neither inserts 0Dh nor ends the editor.
TEST_F(FieldKeyTable, AfterCtrlPTheNextKeyIsACharacter) {
  // The strings with 00h need their length spelled out, because a plain literal would stop at the
  // zero and the expected text would be just "ab".
  const LiteralCase cases[] = {
      {"Left inserts 00h", keys::left, std::string("ab\0", 3)},
      {"Del inserts 00h", keys::del, std::string("ab\0", 3)},
      {"ESC inserts 1Bh", keys::escape, "ab\x1B"},
      {"Ctrl-P inserts 10h", keys::ctrl_p, "ab\x10"},
      {"Ctrl-Q inserts 11h", keys::ctrl_q, "ab\x11"},
      {"Backspace stays refused", keys::backspace, "ab"},
      {"Enter stays refused", keys::enter, "ab"},
      {"Tab stays refused", keys::tab, "ab"},
      {"Ctrl-Z stays refused", 0x001A, "ab"},
      {"a letter", 'q', "abq"},
  };
  for (const LiteralCase& c : cases) {
    SCOPED_TRACE(c.what);
    FieldEditorState state = state_with("ab", 3);
    AcceptProbe probe{true, 0, ""};
    // The first call only sets literal_next; the second one uses it up.
    EXPECT_FALSE(take_field_key(state, keys::ctrl_p, bounded("init"), probe_accept, &probe));
    EXPECT_TRUE(state.literal_next);
    EXPECT_FALSE(take_field_key(state, c.key, bounded("init"), probe_accept, &probe));
    EXPECT_EQ(host_text(state.text), c.expected_text);
    // The mark lasts for one key, even when that key was refused. For Ctrl-P twice, the second one
    // is inserted as 10h and does not set the mark again.
    EXPECT_FALSE(state.literal_next);
    EXPECT_EQ(probe.calls, 0);
  }
}

}  // namespace
}  // namespace kwcrt::field_test
