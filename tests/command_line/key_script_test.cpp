// Key scripts read into key events, and refused with the place of the fault.
#include "command_line/key_script.h"

#include <gtest/gtest.h>

#include "emulator/test_machine.h"

namespace command_line {
namespace {

using emulator::KeyEvent;
using emulator::testing::describe;

// In a BIOS word the high byte is the scan code and the low byte the character. So c is 2E63h and
// C is 2E43h: the same key with another character. In these rows the cursor and function keys have
// 00h as the character, and so do the UTF-8 rows as the scan code, as in 0082h for é.
TEST(KeyScript, KeysAsTheKeyboardGivesThem) {
  const struct {
    const char* script;
    const char* keys;  // kind (0 key, 1 Ins, 2 break) and BIOS word of each key
  } rows[] = {
      {"", ""},
      {"c", "0:2E63 "},
      {"C:\\X /P", "0:2E43 0:273A 0:2B5C 0:2D58 0:3920 0:352F 0:1950 "},
      {"{Enter}{Esc}{Tab}{Backspace}", "0:1C0D 0:011B 0:0F09 0:0E08 "},
      {"{Ins}{Del}{Home}{End}", "1:5200 0:5300 0:4700 0:4F00 "},
      {"{Left}{Right}{Up}{Down}", "0:4B00 0:4D00 0:4800 0:5000 "},
      {"{PgUp}{PgDn}{Ctrl-Left}{Ctrl-Right}", "0:4900 0:5100 0:7300 0:7400 "},
      {"{F1}{F10}{F11}{F12}", "0:3B00 0:4400 0:8500 0:8600 "},
      {"{Break}", "2:0000 "},
      // Names are read in any case.
      {"{enter}{ESC}{pgdn}{ctrl-LEFT}{f1}{F12}{break}",
       "0:1C0D 0:011B 0:5100 0:7300 0:3B00 0:8600 2:0000 "},
      {"{{}", "0:1A7B 0:1B7D "},
      {"a{{Enter}", "0:1E61 0:1A7B 0:1245 0:316E 0:1474 0:1265 0:1372 0:1B7D "},
      // UTF-8 characters are typed as their code page 437 bytes, as Alt with the numeric pad does.
      {"\xC3\xA9", "0:0082 "},
      {"\xE2\x96\x91", "0:00B0 "},
  };
  for (const auto& row : rows) {
    const KeyScript parsed = parse_key_script(row.script);
    EXPECT_EQ(parsed.error, "") << row.script;
    EXPECT_EQ(describe(parsed.keys), row.keys) << row.script;
  }
}

// Places are counted from 1, so the open brace in "ab{Enter" is at character 3. An unknown name is
// repeated as it was typed, as in {f13}. A lone C3h is the start of a two-byte character that
// never ends, while E2h 82h ACh is sound UTF-8 for a character without a code page byte.
TEST(KeyScript, MalformedScriptsAreRefusedWithThePlace) {
  const struct {
    const char* script;
    const char* error;
  } rows[] = {
      {"ab{Enter", "at character 3: a { without its }; write {{ for the character {"},
      {"{Retrun}", "at character 1: unknown key {Retrun}"},
      {"{}", "at character 1: unknown key {}"},
      {"{F0}", "at character 1: unknown key {F0}"},
      {"{f13}", "at character 1: unknown key {f13}"},
      {"{F01}", "at character 1: unknown key {F01}"},
      {"x\n", "at character 2: a control character; write keys such as {Enter} or {Tab} by name"},
      {"\t", "at character 1: a control character; write keys such as {Enter} or {Tab} by name"},
      {"\xC3", "at character 1: bytes that are not UTF-8"},
      {"a\xFF", "at character 2: bytes that are not UTF-8"},
      {"\xE2\x82\xAC", "at character 1: a character that code page 437 does not have"},
  };
  for (const auto& row : rows) {
    const KeyScript parsed = parse_key_script(row.script);
    // rfind with position 0 can match only at the start, so this tests for a prefix. The message
    // may go on, as it does with the list of keys after an unknown name.
    EXPECT_EQ(parsed.error.rfind(row.error, 0), 0u) << parsed.error;
    // A refused script gives no keys at all, not even those read before the fault, such as a and b
    // in the first row.
    EXPECT_TRUE(parsed.keys.empty()) << row.script;
  }
}

TEST(KeyScript, AnUnknownNameListsTheKnownOnes) {
  // The whole message is compared here, so a key name added to the parser's list has to be added
  // to this text too, in the same order.
  const std::string error = parse_key_script("{Entr}").error;
  EXPECT_EQ(error,
            "at character 1: unknown key {Entr}; the keys are {Enter} {Esc} {Tab} {Backspace} "
            "{Ins} {Del} {Home} {End} {Left} {Right} {Up} {Down} {PgUp} {PgDn} {Ctrl-Left} "
            "{Ctrl-Right} {Break} {F1} to {F12}");
}

}  // namespace
}  // namespace command_line
