// The new CONFIG.SYS: where the driver's line goes, what it holds and how every other line is
// carried over, on the emulated PC.
#include <gtest/gtest.h>

#include "installer/test_support.h"

namespace installer::testing {
namespace {

const std::string himem = "DEVICE=C:\\DOS\\HIMEM.SYS";
const std::string old_driver = "DEVICE=C:\\OLD\\TARPIN.SYS /X";
const std::string new_driver_x = "Device=C:\\TARPIN\\TARPIN.SYS /X";
const std::string new_driver_bare = "Device=C:\\TARPIN\\TARPIN.SYS ";

// Ten lines: a DEVICE line as line 2 and the old driver line as `driver_at`.
std::vector<std::string> ten_lines(int driver_at) {
  std::vector<std::string> each;
  for (int i = 1; i <= 10; ++i)
    each.push_back("REM line " + std::to_string(i));
  each[1] = himem;
  each[driver_at - 1] = old_driver;
  return each;
}

std::vector<std::string> without(std::vector<std::string> each, int line) {
  each.erase(each.begin() + (line - 1));
  return each;
}

std::vector<std::string> with(std::vector<std::string> each, int line, const std::string& text) {
  each.insert(each.begin() + (line - 1), text);
  return each;
}

struct RewriteCase {
  const char* name;
  std::string config_sys;
  std::vector<KeyEvent> answers;  // after the drive: the move question (if any), the field
  std::string expected;
};

const std::vector<KeyEvent> keep = {keys::enter};
const std::vector<KeyEvent> yes = {keys::character('y'), keys::enter};
const std::vector<KeyEvent> no = {keys::character('n'), keys::enter};

TEST(Rewrite, PlacesTheDriverLine) {
  const std::vector<std::string> first_at_5 = {"FILES=30", "BUFFERS=20", "REM x",
                                               "SHELL=X",  old_driver,   himem};
  const RewriteCase cases[] = {
      {"no DEVICE line", lines({"FILES=30", "BUFFERS=20"}), keep,
       device_line("") + lines({"FILES=30", "BUFFERS=20"})},
      {"empty file", "", keep, device_line("")},
      {"driver line already the first DEVICE line", lines(first_at_5), keep,
       lines({"FILES=30", "BUFFERS=20", "REM x", "SHELL=X", new_driver_x, himem})},
      {"first DEVICE 2, driver 9, moved", lines(ten_lines(9)), yes + keep,
       lines(with(without(ten_lines(9), 9), 2, new_driver_x))},
      {"first DEVICE 2, driver 9, not moved", lines(ten_lines(9)), no + keep,
       lines(with(without(ten_lines(9), 9), 9, new_driver_x))},
      {"first DEVICE 2, driver 3, moved", lines(ten_lines(3)), yes + keep,
       lines(with(without(ten_lines(3), 3), 2, new_driver_x))},
      {"first DEVICE 2, driver 3, not moved", lines(ten_lines(3)), no + keep,
       lines(with(without(ten_lines(3), 3), 3, new_driver_x))},
      {"driver is the last line", lines({"FILES=30", himem, old_driver}), yes + keep,
       lines({"FILES=30", new_driver_x, himem})},
  };
  for (const RewriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    tests::Scenario s = installer_scenario(c.config_sys);
    s.type(choose_drive_c() + c.answers);
    const tests::Result r = tests::run(s);
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.file_text('C', "CONFIG.SYS"), c.expected);
    EXPECT_EQ(r.file_text('C', "CONFIG.TRP"), c.config_sys);
    EXPECT_FALSE(r.exists('C', "TMPCFG.$$$"));
  }
}

struct ParameterCase {
  const char* name;
  std::vector<KeyEvent> field_keys;
  std::string parameters;  // as the new line holds them
};

TEST(Rewrite, ParametersFromTheField) {
  using keys::character;
  using keys::ctrl;
  const ParameterCase cases[] = {
      {"kept", {keys::enter}, "/X"},
      {"replaced by typing", keys::text("/Y /Z") + std::vector<KeyEvent>{keys::enter}, "/Y /Z"},
      {"appended after End", std::vector<KeyEvent>{keys::end} + keys::text(" /W") + keep, "/X /W"},
      {"emptied with ESC", {keys::escape, keys::enter}, ""},
      {"emptied with ESC, then typed",
       std::vector<KeyEvent>{keys::escape} + keys::text("/N") + keep, "/N"},
      {"blanks around the text are trimmed", keys::text("   /T   ") + keep, "/T"},
      // Ctrl-Z would end the new file for every reader of it: the field never takes it.
      {"Ctrl-Z refused",
       keys::text("/A") +
           std::vector<KeyEvent>{ctrl('Z'), ctrl('P'), ctrl('Z'), ctrl('Q'), ctrl('Z'),
                                 keys::alt_numpad(0x1A)} +
           keys::text("B") + keep,
       "/AB"},
  };
  for (const ParameterCase& c : cases) {
    SCOPED_TRACE(c.name);
    tests::Scenario s = installer_scenario(lines({"FILES=30", "DEVICE=C:\\TARPIN\\TARPIN.SYS /X"}));
    s.type(choose_drive_c() + c.field_keys);
    const tests::Result r = tests::run(s);
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    const std::string config = r.file_text('C', "CONFIG.SYS");
    EXPECT_EQ(config, lines({"FILES=30"}) + device_line(c.parameters));
    EXPECT_EQ(config.find('\x1A'), std::string::npos);
  }
}

TEST(Rewrite, ParametersUpTo127Characters) {
  const std::string long_parameters(127, 'p');
  tests::Scenario s = installer_scenario(lines({"FILES=30"}));
  // 128 characters are refused at Enter; one Backspace makes them acceptable.
  s.type(choose_drive_c() + keys::text(long_parameters + "q") +
         std::vector<KeyEvent>{keys::enter, keys::backspace, keys::enter});
  const tests::Result r = tests::run(s);
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_EQ(r.file_text('C', "CONFIG.SYS"), device_line(long_parameters) + lines({"FILES=30"}));
}

TEST(Rewrite, TheParameterFieldIsFiftyColumnsWide) {
  std::string parameters;
  for (int i = 0; i < 60; ++i)
    parameters += static_cast<char>('a' + i % 26);
  tests::Scenario s = installer_scenario(lines({"DEVICE=C:\\TARPIN\\TARPIN.SYS " + parameters}));
  s.type(choose_drive_c() + std::vector<KeyEvent>{keys::enter});
  const tests::Result r = tests::run(s);
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  const Screen& at_field = r.screens.back();
  const std::string prompt = "Parameters for TARPIN.SYS: ";
  const int field = last_row_starting(at_field, prompt);
  ASSERT_GE(field, 0) << r.describe();
  // 60 characters in 50 columns: the last 50 are shown, the cursor just right of them.
  EXPECT_EQ(window_rows(at_field)[field], prompt + parameters.substr(10));
  EXPECT_EQ(at_field.cursor_column, window_left + static_cast<int>(prompt.size()) + 50);
}

struct CarryCase {
  const char* name;
  std::string config_sys;
  std::string expected;
};

TEST(Rewrite, CarriesEveryLineWhole) {
  const std::string long_line = "REM " + std::string(296, 'l');
  const std::string very_long_line = "SET PATH=" + std::string(1000, 'v');
  const std::string blank_255 = std::string(254, ' ') + "x";
  const CarryCase cases[] = {
      {"lines longer than 255 characters", lines({long_line, himem, very_long_line}),
       lines({long_line, new_driver_bare, himem, very_long_line})},
      {"a line of exactly 255 characters", lines({blank_255, "FILES=30"}),
       device_line("") + lines({blank_255, "FILES=30"})},
      {"last line without line end", "FILES=30\r\nBUFFERS=20",
       device_line("") + lines({"FILES=30", "BUFFERS=20"})},
      {"Ctrl-Z and what follows it",
       "FILES=30\r\nBUF\x1A"
       "FERS=20\r\nREM after\r\n",
       device_line("") + lines({"FILES=30", "BUF"})},
      {"LF-only lines", "FILES=30\n" + himem + "\n\nREM x\n",
       lines({"FILES=30", new_driver_bare, himem, "", "REM x"})},
      {"mixed line ends", "A=1\rB=2\r\nC=3\nD=4\n\r",
       device_line("") + lines({"A=1", "B=2", "C=3", "D=4", ""})},
      {"blanks and tabs kept as they are", "  FILES = 30\t \r\n",
       device_line("") + "  FILES = 30\t \r\n"},
  };
  for (const CarryCase& c : cases) {
    SCOPED_TRACE(c.name);
    tests::Scenario s = installer_scenario(c.config_sys);
    s.type(choose_drive_c() + keep);
    const tests::Result r = tests::run(s);
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.file_text('C', "CONFIG.SYS"), c.expected);
    EXPECT_EQ(r.file_text('C', "CONFIG.TRP"), c.config_sys);
  }
}

TEST(Rewrite, NoticeBeforeTheWork) {
  tests::Scenario s = installer_scenario(lines({"FILES=30"}));
  s.drive('C').file("CONFIG.TRP", "old");
  s.type(choose_drive_c() + keep);
  const tests::Result r = tests::run(s);
  ASSERT_EQ(r.screens.size(), 4u) << r.describe();
  EXPECT_EQ(window_text(r.screens.back()),
            (std::vector<std::string>{
                "Please specify the drive of the CONFIG.SYS to be modified (A..C): C",
                "No DEVICE found in C:\\CONFIG.SYS.",
                "No DEVICE TARPIN.SYS found in C:\\CONFIG.SYS.", "Parameters for TARPIN.SYS:", "",
                "Modifying CONFIG.SYS. The old CONFIG.SYS will be renamed to CONFIG.TRP.", "",
                "C:\\CONFIG.TRP exists. Delete ? No"}));
}

}  // namespace
}  // namespace installer::testing
