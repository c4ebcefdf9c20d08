// The notes on FDCONFIG.SYS and DCONFIG.SYS, which FreeDOS and DR-DOS read in place of
// CONFIG.SYS, on the emulated PC: each run is compared with the same run on a drive without them.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "installer/test_support.h"

namespace installer::testing {
namespace {

const std::string config = lines({"FILES=30", "DEVICE=C:\\DOS\\HIMEM.SYS"});
const std::string fdconfig = lines({"DEVICE=C:\\FDOS\\HIMEMX.EXE", "SET WHICH=FDCONFIG"});
const std::string dconfig = lines({"DEVICE=C:\\DRDOS\\HIMEM.SYS"});

std::string freedos_note(char drive) {
  return std::string("Note: FreeDOS reads ") + drive + ":\\FDCONFIG.SYS, not " + drive +
         ":\\CONFIG.SYS.";
}

std::string dr_dos_note(char drive) {
  return std::string("Note: DR-DOS reads ") + drive + ":\\DCONFIG.SYS, not " + drive +
         ":\\CONFIG.SYS.";
}

bool same_screen(const Screen& a, const Screen& b) {
  return a.cells == b.cells && a.cursor_row == b.cursor_row && a.cursor_column == b.cursor_column;
}

struct NoteCase {
  const char* name;
  char drive;                                 // the drive chosen
  bool config_sys;                            // whether its root holds a CONFIG.SYS
  std::function<void(tests::Scenario&)> add;  // what the run with notes has in addition
  std::vector<std::string> notes;
};

// Drive C with the driver and, when `chosen` is another drive, that drive too; CONFIG.SYS in
// the chosen drive's root when asked for. The keys answer every question with its default.
tests::Scenario note_scenario(const NoteCase& c) {
  tests::Scenario s = installer_scenario();
  if (c.config_sys) s.drive(c.drive).file("CONFIG.SYS", config);
  s.drive(c.drive);
  s.type({keys::character(static_cast<uint8_t>(c.drive)), keys::enter});
  if (!c.config_sys) s.type(keys::enter);  // the create question
  s.type(keys::enter);                     // the parameter field
  return s;
}

// The window's text of `screen` without its rows first to first + count - 1.
std::vector<std::string> without_rows(const Screen& screen, size_t first, size_t count) {
  std::vector<std::string> rows = window_text(screen);
  if (rows.size() >= first + count) rows.erase(rows.begin() + first, rows.begin() + first + count);
  return rows;
}

TEST(BootConfigNotes, ShownBeforeTheCreateQuestionAndWithTheFinalMessage) {
  const auto file_in_root = [](char drive, const char* name, const std::string& text,
                               uint8_t attributes = 0) {
    return [=](tests::Scenario& s) { s.drive(drive).file(name, text, attributes); };
  };
  const uint8_t all_marks =
      tests::attribute::read_only | tests::attribute::hidden | tests::attribute::system;
  const NoteCase cases[] = {
      {"FDCONFIG.SYS", 'C', true, file_in_root('C', "FDCONFIG.SYS", fdconfig), {freedos_note('C')}},
      {"DCONFIG.SYS", 'C', true, file_in_root('C', "DCONFIG.SYS", dconfig), {dr_dos_note('C')}},
      {"both",
       'C',
       true,
       [](tests::Scenario& s) {
         s.drive('C').file("DCONFIG.SYS", dconfig).file("FDCONFIG.SYS", fdconfig);
       },
       {freedos_note('C'), dr_dos_note('C')}},
      {"FDCONFIG.SYS read-only, hidden and system",
       'C',
       true,
       file_in_root('C', "FDCONFIG.SYS", fdconfig, all_marks),
       {freedos_note('C')}},
      {"FDCONFIG.SYS without CONFIG.SYS",
       'C',
       false,
       file_in_root('C', "FDCONFIG.SYS", fdconfig),
       {freedos_note('C')}},
      {"DCONFIG.SYS without CONFIG.SYS",
       'C',
       false,
       file_in_root('C', "DCONFIG.SYS", dconfig),
       {dr_dos_note('C')}},
      {"FDCONFIG.SYS on the chosen drive A",
       'A',
       true,
       file_in_root('A', "FDCONFIG.SYS", fdconfig),
       {freedos_note('A')}},
      // Nothing that a kernel would read in place of CONFIG.SYS: no note.
      {"FDCONFIG.SYS on the drive not chosen",
       'A',
       true,
       file_in_root('C', "FDCONFIG.SYS", fdconfig),
       {}},
      {"directory named FDCONFIG.SYS",
       'C',
       true,
       [](tests::Scenario& s) { s.drive('C').directory("FDCONFIG.SYS"); },
       {}},
      {"FDCONFIG.SYS outside the root",
       'C',
       true,
       file_in_root('C', "TARPIN\\FDCONFIG.SYS", fdconfig),
       {}},
      {"names one letter off",
       'C',
       true,
       [](tests::Scenario& s) {
         s.drive('C').file("FDCONFIG.SY", fdconfig).file("DCONFIG.SYX", dconfig);
       },
       {}},
  };
  for (const NoteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const tests::Result plain = tests::run(note_scenario(c));
    tests::Scenario s = note_scenario(c);
    c.add(s);
    const tests::Result r = tests::run(s);
    ASSERT_EQ(plain.exit_code, 0) << plain.describe();
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    ASSERT_EQ(r.screens.size(), plain.screens.size()) << r.describe();

    // The create question is the third key wait; from there on the notes stand above it.
    const size_t create_question = 2;
    for (size_t i = 0; i < r.screens.size(); ++i) {
      SCOPED_TRACE("key wait " + std::to_string(i));
      if (c.config_sys || i < create_question) {
        EXPECT_TRUE(same_screen(r.screens[i], plain.screens[i])) << r.describe();
        continue;
      }
      const std::vector<std::string> rows = window_rows(r.screens[i]);
      for (size_t n = 0; n < c.notes.size(); ++n)
        EXPECT_EQ(rows[1 + n], c.notes[n]);
      EXPECT_EQ(without_rows(r.screens[i], 1, c.notes.size()), window_text(plain.screens[i]));
    }
    if (!c.config_sys) {
      EXPECT_EQ(window_rows(r.screens[create_question])[1 + c.notes.size()],
                std::string(1, c.drive) + ":\\CONFIG.SYS not found. Create ? Yes");
    }

    // The final message, then the notes.
    std::vector<std::string> final_rows = window_text(plain.final_screen);
    ASSERT_EQ(final_rows.size(), 1u) << plain.describe();
    EXPECT_EQ(final_rows[0], std::string("Finished. Your old ") + c.drive +
                                 ":\\CONFIG.SYS is stored as " + c.drive + ":\\CONFIG.TRP.");
    final_rows.insert(final_rows.end(), c.notes.begin(), c.notes.end());
    EXPECT_EQ(window_text(r.final_screen), final_rows) << r.describe();
    EXPECT_EQ(r.final_screen.cursor_row, window_top + static_cast<int>(final_rows.size()));
    EXPECT_EQ(r.final_screen.cursor_column, window_left);

    // The job is the same, and every other file is left as it was.
    EXPECT_EQ(r.file_text(c.drive, "CONFIG.SYS"), plain.file_text(c.drive, "CONFIG.SYS"));
    EXPECT_EQ(r.file_text(c.drive, "CONFIG.TRP"), plain.file_text(c.drive, "CONFIG.TRP"));
    for (const auto& [letter, drive] : s.drives) {
      for (const tests::Entry& entry : drive.entries) {
        if ((entry.attributes & tests::attribute::directory) != 0) continue;
        if (entry.path == "CONFIG.SYS") continue;
        EXPECT_EQ(r.file_text(letter, entry.path), entry.contents) << entry.path;
      }
    }
  }
}

// A check that fails shows no note and ends nothing: every request of a run on a drive with
// FDCONFIG.SYS fails in turn, and exactly one of these runs (the check's) finishes without the
// note, with the drive as the run without a failure leaves it.
TEST(BootConfigNotes, FailedCheckShowsNoNote) {
  const NoteCase c = {"FDCONFIG.SYS", 'C', true, nullptr, {freedos_note('C')}};
  const auto scenario = [&c] {
    tests::Scenario s = note_scenario(c);
    s.drive('C').file("FDCONFIG.SYS", fdconfig);
    return s;
  };
  const tests::Result clean = tests::run(scenario());
  ASSERT_EQ(clean.exit_code, 0) << clean.describe();
  const std::string finished = "Finished. Your old C:\\CONFIG.SYS is stored as C:\\CONFIG.TRP.";
  ASSERT_EQ(window_text(clean.final_screen),
            (std::vector<std::string>{finished, freedos_note('C')}));
  int finished_without_note = 0;
  for (int n = 1; n <= clean.file_requests; ++n) {
    SCOPED_TRACE("request " + std::to_string(n) + " fails");
    tests::Scenario s = scenario();
    s.fail_request(n, 5);
    const tests::Result r = tests::run(s);
    if (window_text(r.final_screen) != std::vector<std::string>{finished}) continue;
    ++finished_without_note;
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.file_text('C', "CONFIG.SYS"), clean.file_text('C', "CONFIG.SYS"));
    EXPECT_EQ(r.file_text('C', "CONFIG.TRP"), config);
    EXPECT_EQ(r.file_text('C', "FDCONFIG.SYS"), fdconfig);
  }
  EXPECT_EQ(finished_without_note, 1);
}

}  // namespace
}  // namespace installer::testing
