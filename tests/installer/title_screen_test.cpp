// The title screen, the window below it and the driver check, on the emulated PC.
#include <gtest/gtest.h>

#include "installer/banner.h"
#include "installer/test_support.h"

namespace installer::testing {
namespace {

// The tests run installer_main on the emulated PC with scripted keys and compare the captured
// screens by row or by cell. Each entry in a result's screens was captured while the program
// waited for a key, and final_screen is what the run left behind. Rows 0 to 15 hold the logo,
// notice, title, hint and separator and must stay put, while the window below them scrolls. The
// expected logo rows come from the installer's own table, so LogoHasItsShape pins that table down
// separately.
constexpr uint8_t corner = 0xDA;
constexpr uint8_t horizontal_line = 0xC4;

// Takes the stored length, end blanks included, because the shape test counts them.
std::string logo_text(int line) {
  return std::string(reinterpret_cast<const char*>(logo[line].chars), logo[line].length);
}

// Started on a drive without a CONFIG.SYS question yet: the screen at the drive prompt.
tests::Result run_to_drive_prompt(uint8_t video_mode) {
  tests::Scenario s = installer_scenario("FILES=30\r\n");
  s.video_mode = video_mode;
  // The single ESC is used up at the drive prompt, so the result holds exactly one screen.
  s.type(keys::escape);
  return tests::run(s);
}

TEST(TitleScreen, LogoHasItsShape) {
  const int lengths[logo_line_count] = {74, 66, 66, 70, 66, 66, 66, 74};
  for (int i = 0; i < logo_line_count; ++i) {
    const std::string line = logo_text(i);
    EXPECT_EQ(line.size(), lengths[i]) << "logo line " << i + 1;
    const size_t leading = line.find_first_not_of(' ');
    EXPECT_TRUE(leading == 6 || leading == 7) << "logo line " << i + 1;
    // The loop variable must be unsigned: as a signed char, 0xDA would read as -38 and never equal
    // corner.
    for (unsigned char c : line) {
      EXPECT_TRUE(c == ' ' || c == corner || c == horizontal_line) << "logo line " << i + 1;
    }
  }
  const std::string notice(reinterpret_cast<const char*>(notice_line.chars), notice_line.length);
  // Column 20 is also where the colour test samples the notice on row 10.
  EXPECT_EQ(notice.find_first_not_of(' '), 20u);
}

TEST(TitleScreen, ColourScreenLayout) {
  const tests::Result r = run_to_drive_prompt(3);
  ASSERT_EQ(r.screens.size(), 1u) << r.describe();
  const Screen& s = r.screens[0];
  ASSERT_EQ(s.video_mode, 3);
  ASSERT_EQ(s.rows, 25);
  EXPECT_EQ(tests::row(s, 0), "");
  for (int line = 0; line < logo_line_count; ++line) {
    std::string expected = logo_text(line);
    // tests::row drops the blanks at a row's end, so the expected text has to lose them too.
    expected.erase(expected.find_last_not_of(' ') + 1);
    EXPECT_EQ(tests::row(s, 1 + line), expected) << "row " << 1 + line;
  }
  EXPECT_EQ(tests::row(s, 9), "");
  EXPECT_EQ(tests::row(s, 10), "                    TARPIN.SYS setup by QUORVEL");
  EXPECT_EQ(tests::row(s, 11), "");
  EXPECT_EQ(tests::row(s, title_row),
            "                QUORVEL: Utility to add TARPIN.SYS to CONFIG.SYS");
  EXPECT_EQ(tests::row(s, 13), "");
  EXPECT_EQ(tests::row(s, hint_row),
            "              You may press  ESC  nearly anytime to return to DOS.");
  EXPECT_EQ(tests::row(s, separator_row), " " + std::string(78, char(horizontal_line)));
  // Column 79 needs its own check, since the row text above cannot show a blank at its end. The
  // line covers columns 1 to 78.
  EXPECT_EQ(tests::character_at(s, separator_row, 79), ' ');
  EXPECT_EQ(tests::row(s, window_top),
            " Please specify the drive of the CONFIG.SYS to be modified (A..C):");
  EXPECT_EQ(s.cursor_row, window_top);
  // The prompt has 65 characters and starts at column 1. One blank follows it, which the row text
  // does not show, so the cursor stands at column 67.
  EXPECT_EQ(s.cursor_column, 1 + 66);
}

// The highlight is for the ESC in the hint row. logo_1 colours the third and fourth logo lines and
// logo_2 the fifth and sixth; the other four look the same in every mode.
struct ColourCase {
  uint8_t video_mode;
  uint8_t shown_mode;
  uint8_t highlight, logo_1, logo_2;
};

TEST(TitleScreen, ColoursAndModeByStartupMode) {
  // Only mode 7 is kept as it is, with its own colours. The other text modes and the graphics
  // modes 04h, 12h and 13h must end up in mode 3 and look like a start in mode 3.
  const ColourCase cases[] = {
      {3, 3, 0x78, 0x07, 0x0A},    {7, 7, 0x70, 0x0F, 0x07},    {0, 3, 0x78, 0x07, 0x0A},
      {1, 3, 0x78, 0x07, 0x0A},    {2, 3, 0x78, 0x07, 0x0A},    {0x04, 3, 0x78, 0x07, 0x0A},
      {0x12, 3, 0x78, 0x07, 0x0A}, {0x13, 3, 0x78, 0x07, 0x0A},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE("start-up mode " + std::to_string(c.video_mode));
    const tests::Result r = run_to_drive_prompt(c.video_mode);
    ASSERT_EQ(r.screens.size(), 1u) << r.describe();
    const Screen& s = r.screens[0];
    EXPECT_EQ(s.video_mode, c.shown_mode);
    ASSERT_TRUE(s.text_mode);
    // Every character of a logo row carries the row's colour.
    const uint8_t row_colours[] = {0x0F, 0x0F, c.logo_1, c.logo_1, c.logo_2, c.logo_2, 0x02, 0x02};
    for (int line = 0; line < logo_line_count; ++line) {
      for (int col = 0; col < logo[line].length; ++col) {
        ASSERT_EQ(tests::attribute_at(s, 1 + line, col), row_colours[line])
            << "row " << 1 + line << " column " << col;
      }
    }
    EXPECT_EQ(tests::attribute_at(s, 10, 20), 0x07);
    EXPECT_EQ(tests::attribute_at(s, title_row, 16), 0x07);
    EXPECT_EQ(tests::attribute_at(s, hint_row, 27), 0x07);
    // Columns 28 to 32 are the word ESC with one blank on each side. Columns 27 and 33 are the
    // outer blanks and keep the normal colour.
    for (int col = 28; col < 33; ++col) {
      EXPECT_EQ(tests::attribute_at(s, hint_row, col), c.highlight) << "column " << col;
    }
    EXPECT_EQ(tests::attribute_at(s, hint_row, 33), 0x07);
    EXPECT_EQ(tests::attribute_at(s, separator_row, 1), 0x07);
    EXPECT_EQ(tests::attribute_at(s, window_top, 1), 0x07);
  }
}

TEST(TitleScreen, WindowKeepsTitleAndLeftColumn) {
  // Enough lines to scroll the window several times: the report, the questions about a marked
  // backup, then No at the last one.
  tests::Scenario s = installer_scenario(
      lines({"DEVICE=C:\\DOS\\HIMEM.SYS", "FILES=30", "DEVICE=C:\\TARPIN\\TARPIN.SYS /X"}));
  s.drive('C').file(
      "CONFIG.TRP", "old backup",
      tests::attribute::read_only | tests::attribute::system | tests::attribute::hidden);
  // The last Enter comes without a letter, so it accepts the No that the question about the hidden
  // mark offers.
  s.type(choose_drive_c() + std::vector<KeyEvent>{keys::enter, keys::enter, keys::character('y'),
                                                  keys::enter, keys::character('y'), keys::enter,
                                                  keys::character('y'), keys::enter, keys::enter});
  const tests::Result r = tests::run(s);
  ASSERT_TRUE(r.ended) << r.describe();
  ASSERT_FALSE(r.screens.empty());
  const Screen& first = r.screens[0];
  const Screen& last = r.final_screen;
  // Whole cells are compared, so a changed colour above the window fails as well as a changed
  // character.
  for (int row = 0; row < window_top; ++row) {
    for (int col = 0; col < 80; ++col) {
      ASSERT_EQ(last.at(row, col), first.at(row, col)) << "row " << row << " column " << col;
    }
  }
  // The window begins at column 1, so scrolling must leave column 0 blank.
  for (int row = window_top; row < 25; ++row) {
    EXPECT_EQ(tests::character_at(last, row, 0), ' ') << "row " << row;
  }
  // The run wrote more rows than the window has, so the drive prompt has scrolled away.
  EXPECT_EQ(last_row_starting(last, "Please specify"), -1) << r.describe();
  EXPECT_GE(last_row_starting(last, "C:\\CONFIG.TRP is marked as hidden. Delete ? No"), 0)
      << r.describe();
}

// Builds its own scenario because installer_scenario would put the driver in place.
TEST(DriverCheck, MissingDriverEndsBeforeDrivePrompt) {
  tests::Scenario s;
  s.entry = installer::installer_main;
  // The README gives the drive a TARPIN directory to be current in, though the driver is not
  // there.
  s.drive('C').file("CONFIG.SYS", "FILES=30\r\n").file("TARPIN\\README.TXT", "x");
  s.drive('C').current_directory = "TARPIN";
  const tests::Result r = tests::run(s);
  ASSERT_TRUE(r.ended) << r.describe();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.screens.empty()) << "no key was waited for";
  EXPECT_EQ(window_text(r.final_screen),
            (std::vector<std::string>{"", "Please start QUORVEL from the TARPIN directory"}));
  EXPECT_EQ(tests::row(r.final_screen, title_row),
            "                QUORVEL: Utility to add TARPIN.SYS to CONFIG.SYS");
  EXPECT_EQ(r.file_text('C', "CONFIG.SYS"), "FILES=30\r\n");
}

}  // namespace
}  // namespace installer::testing
