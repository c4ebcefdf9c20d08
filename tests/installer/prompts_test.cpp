// The drive prompt, the yes/no answers and ESC at every question, on the emulated PC.
#include <gtest/gtest.h>

#include "installer/test_support.h"

namespace installer::testing {
namespace {

constexpr int answer_column = 1 + 66;  // just after the drive prompt
// As read back from the screen, without the blank at its end.
const std::string drive_prompt =
    "Please specify the drive of the CONFIG.SYS to be modified (A..C):";
const std::string config = lines({"DEVICE=C:\\DOS\\HIMEM.SYS", "DEVICE=C:\\TARPIN\\TARPIN.SYS /X"});

// The keys just outside the ranges of drive letters: before A and a, after Z and z, and the
// letters after the last drive.
const KeyEvent keys_beside_the_letters[] = {keys::character('@'), keys::character('`'),
                                            keys::character('['), keys::character('{'),
                                            keys::character('D'), keys::character('d')};

bool same_screen(const Screen& a, const Screen& b) {
  return a.cells == b.cells && a.cursor_row == b.cursor_row && a.cursor_column == b.cursor_column;
}

TEST(DrivePrompt, UnknownKeysOnlySoundTheBell) {
  const KeyEvent unknown[] = {keys::enter,
                              keys::character('D'),
                              keys::character('d'),
                              keys::character('1'),
                              keys::tab,
                              keys::left,
                              keys::up,
                              keys::function_key(1),
                              keys::character(' ')};
  for (const KeyEvent& key : unknown) {
    SCOPED_TRACE("BIOS word " + std::to_string(key.bios_word));
    // Once with no letter chosen yet, once with B already shown (where Enter would take it).
    for (bool letter_first : {false, true}) {
      if (letter_first && key.bios_word == keys::enter.bios_word) continue;
      tests::Scenario s = installer_scenario(config);
      if (letter_first) s.type(keys::character('b'));
      s.type(key).type(keys::escape);
      const tests::Result r = tests::run(s);
      ASSERT_EQ(r.screens.size(), letter_first ? 3u : 2u) << r.describe();
      EXPECT_EQ(r.bells, 1);
      const Screen& before = r.screens[r.screens.size() - 2];
      EXPECT_TRUE(same_screen(before, r.screens.back())) << r.describe();
      EXPECT_EQ(tests::character_at(r.screens.back(), window_top, answer_column),
                letter_first ? 'B' : ' ');
    }
  }
}

TEST(DrivePrompt, KeysBesideTheLettersLeaveThePromptWaiting) {
  for (const KeyEvent& key : keys_beside_the_letters) {
    SCOPED_TRACE("BIOS word " + std::to_string(key.bios_word));
    // Enter after the key finds no letter chosen; the letter typed then is taken.
    tests::Scenario s = installer_scenario(config);
    s.type({key, keys::enter, keys::character('c'), keys::enter, keys::escape});
    const tests::Result r = tests::run(s);
    ASSERT_EQ(r.screens.size(), 5u) << r.describe();
    EXPECT_EQ(r.bells, 2);
    EXPECT_TRUE(same_screen(r.screens[0], r.screens[1])) << r.describe();
    EXPECT_TRUE(same_screen(r.screens[0], r.screens[2])) << r.describe();
    EXPECT_EQ(tests::row(r.screens[3], window_top), " " + drive_prompt + " C");
    EXPECT_EQ(window_rows(r.screens[4])[1], "Found first DEVICE in line 1 of C:\\CONFIG.SYS.");
  }
}

TEST(DrivePrompt, LetterShownInPlaceAndEnterTakesIt) {
  tests::Scenario s = installer_scenario(config);
  s.type({keys::character('b'), keys::character('c'), keys::character('A'), keys::character('c'),
          keys::enter, keys::escape});
  const tests::Result r = tests::run(s);
  ASSERT_EQ(r.screens.size(), 6u) << r.describe();
  const char shown[] = {' ', 'B', 'C', 'A', 'C'};
  for (int i = 0; i < 5; ++i) {
    const Screen& screen = r.screens[i];
    EXPECT_EQ(tests::row(screen, window_top),
              " " + drive_prompt + (shown[i] == ' ' ? "" : std::string(" ") + shown[i]))
        << "screen " << i;
    EXPECT_EQ(screen.cursor_row, window_top);
    EXPECT_EQ(screen.cursor_column, answer_column + (shown[i] == ' ' ? 0 : 1)) << "screen " << i;
  }
  EXPECT_EQ(r.bells, 0);
  // Enter went on to drive C: the scan's report is on the next rows.
  EXPECT_EQ(window_rows(r.screens[5])[1], "Found first DEVICE in line 1 of C:\\CONFIG.SYS.");
}

TEST(DrivePrompt, EscapeEndsTheRun) {
  for (bool letter_first : {false, true}) {
    tests::Scenario s = installer_scenario(config);
    if (letter_first) s.type(keys::character('a'));
    s.type(keys::escape);
    const tests::Result r = tests::run(s);
    expect_fatal_after(r, drive_prompt + (letter_first ? " A" : ""), {escape_message});
    EXPECT_EQ(r.file_text('C', "CONFIG.SYS"), config);
    EXPECT_EQ(r.list('C').size(), 3u) << "CONFIG.SYS, TARPIN and its driver only";
  }
}

TEST(DrivePrompt, DriveWithoutMediumIsNotReady) {
  tests::Scenario s = installer_scenario(config);
  s.type({keys::character('a'), keys::enter});
  const tests::Result r = tests::run(s);
  ASSERT_TRUE(r.ended) << r.describe();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(window_text(r.final_screen),
            (std::vector<std::string>{drive_prompt + " A", "", "Drive is not ready."}));
}

// The create question (default yes) answered with a sequence of keys.
struct YesNoCase {
  std::vector<KeyEvent> answer_keys;
  std::vector<std::string> words;  // the word shown before each key
  bool created;
  int bells;
};

TEST(YesNo, WordChangesInPlace) {
  using keys::character;
  const YesNoCase cases[] = {
      {{keys::enter}, {"Yes"}, true, 0},
      {{character('N'), keys::enter}, {"Yes", "No"}, false, 0},
      {{character('N'), character('Y'), character('N'), keys::enter},
       {"Yes", "No", "Yes", "No"},
       false,
       0},
      {{character('n'), character('y'), keys::enter}, {"Yes", "No", "Yes"}, true, 0},
      {{character('x'), keys::tab, keys::right, character('n'), keys::enter},
       {"Yes", "Yes", "Yes", "Yes", "No"},
       false,
       3},
  };
  const std::string question = "C:\\CONFIG.SYS not found. Create ? ";
  for (const YesNoCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    tests::Scenario s = installer_scenario();  // no CONFIG.SYS
    s.type(choose_drive_c() + c.answer_keys);
    if (c.created) s.type(keys::escape);  // the move question never comes; ESC in the field
    const tests::Result r = tests::run(s);
    ASSERT_GE(r.screens.size(), 2 + c.words.size()) << r.describe();
    for (size_t i = 0; i < c.words.size(); ++i) {
      const Screen& screen = r.screens[2 + i];
      EXPECT_EQ(window_rows(screen)[1], question + c.words[i]) << "before key " << i;
      EXPECT_EQ(screen.cursor_row, window_top + 1);
      EXPECT_EQ(screen.cursor_column, window_left + static_cast<int>(question.size()));
    }
    EXPECT_EQ(r.bells, c.bells);
    if (c.created) {
      EXPECT_EQ(r.file_text('C', "CONFIG.SYS"), "REM *** CONFIG.SYS created by QUORVEL ***\r\n");
    } else {
      expect_fatal_after(r, question + "No", {"Can't open C:\\CONFIG.SYS"});
      EXPECT_FALSE(r.exists('C', "CONFIG.SYS"));
    }
  }
}

// ESC at each question of a run: the drive is left as it was.
struct EscapeCase {
  const char* name;
  std::optional<std::string> config_sys;
  std::optional<uint8_t> backup_attributes;  // a CONFIG.TRP with these attributes
  std::vector<KeyEvent> keys_before;         // after the drive
  std::string question;
};

TEST(YesNo, EscapeAtEveryQuestion) {
  const std::string moved = lines({"DEVICE=C:\\DOS\\HIMEM.SYS", "DEVICE=C:\\TARPIN\\TARPIN.SYS"});
  const std::string first = lines({"DEVICE=C:\\TARPIN\\TARPIN.SYS"});
  const uint8_t all_marks =
      tests::attribute::read_only | tests::attribute::system | tests::attribute::hidden;
  const std::vector<KeyEvent> yes = {keys::character('y'), keys::enter};
  const EscapeCase cases[] = {
      {"create", std::nullopt, std::nullopt, {}, "C:\\CONFIG.SYS not found. Create ? Yes"},
      {"move", moved, std::nullopt, {}, "first Position ? Yes"},
      {"backup exists", first, 0, {keys::enter}, "C:\\CONFIG.TRP exists. Delete ? No"},
      {"read-only", first, all_marks, std::vector<KeyEvent>{keys::enter} + yes,
       "C:\\CONFIG.TRP is marked as read-only. Delete ? No"},
      {"system", first, all_marks, std::vector<KeyEvent>{keys::enter} + yes + yes,
       "C:\\CONFIG.TRP is marked as system file. Delete ? No"},
      {"hidden", first, all_marks, std::vector<KeyEvent>{keys::enter} + yes + yes + yes,
       "C:\\CONFIG.TRP is marked as hidden. Delete ? No"},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    tests::Scenario s = installer_scenario(c.config_sys);
    if (c.backup_attributes) s.drive('C').file("CONFIG.TRP", "old backup", *c.backup_attributes);
    s.type(choose_drive_c() + c.keys_before).type(keys::escape);
    const tests::Result r = tests::run(s);
    expect_fatal_after(r, c.question, {escape_message});
    if (c.config_sys) {
      EXPECT_EQ(r.file_text('C', "CONFIG.SYS"), *c.config_sys);
    } else {
      EXPECT_FALSE(r.exists('C', "CONFIG.SYS"));
    }
    if (c.backup_attributes) {
      EXPECT_EQ(r.file_text('C', "CONFIG.TRP"), "old backup");
      EXPECT_EQ(r.attributes('C', "CONFIG.TRP"), *c.backup_attributes);
      // The new file was already complete when the backup questions came.
      EXPECT_EQ(r.file_text('C', "TMPCFG.$$$"), device_line(""));
    }
  }
}

// Ctrl-Break ends the run at once with its own exit code, wherever the user is, whether DOS looks
// for breaks at all its requests (BREAK ON) or not: the break the program took is not DOS's to
// take again.
TEST(Break, EndsTheRunWith255) {
  struct Case {
    const char* where;
    std::optional<std::string> config_sys;
    std::vector<KeyEvent> keys_before;
  };
  const Case cases[] = {
      {"drive prompt", config, {}},
      {"drive prompt with a letter", config, {keys::character('c')}},
      {"create question", std::nullopt, choose_drive_c()},
      {"move question", config + lines({"DEVICE=C:\\X\\TARPIN.SYS"}), choose_drive_c()},
      {"parameter field", config, choose_drive_c() + keys::text("/Q")},
  };
  for (const bool break_on : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.where) + (break_on ? ", BREAK ON" : ", BREAK OFF"));
      tests::Scenario s = installer_scenario(c.config_sys);
      s.break_on = break_on;
      s.type(c.keys_before).type(keys::ctrl_break);
      const tests::Result r = tests::run(s);
      ASSERT_TRUE(r.ended) << r.describe();
      EXPECT_EQ(r.exit_code, 255);
      if (c.config_sys) {
        EXPECT_EQ(r.file_text('C', "CONFIG.SYS"), *c.config_sys);
      }
      EXPECT_FALSE(r.exists('C', "TMPCFG.$$$"));
    }
  }
}

}  // namespace
}  // namespace installer::testing
