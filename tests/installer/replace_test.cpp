// Keeping the old CONFIG.SYS as CONFIG.TRP, the questions about an older backup and the final
// message, on the emulated PC.
#include <gtest/gtest.h>

#include "installer/test_support.h"

namespace installer::testing {
namespace {

using tests::attribute::hidden;
using tests::attribute::read_only;
using tests::attribute::system;

const std::string old_config = lines({"FILES=30", "DEVICE=C:\\DOS\\HIMEM.SYS"});
const std::string new_config =
    lines({"FILES=30"}) + device_line("") + lines({"DEVICE=C:\\DOS\\HIMEM.SYS"});
const std::string old_backup = "the backup of an earlier run\r\n";
const std::string note = "Your new C:\\CONFIG.SYS is stored as C:\\TMPCFG.$$$.";

const std::string exists_question = "C:\\CONFIG.TRP exists. Delete ? ";
const std::string read_only_question = "C:\\CONFIG.TRP is marked as read-only. Delete ? ";
const std::string system_question = "C:\\CONFIG.TRP is marked as system file. Delete ? ";
const std::string hidden_question = "C:\\CONFIG.TRP is marked as hidden. Delete ? ";

// A run up to the backup questions, with a CONFIG.TRP of these attributes, then `answers`.
tests::Result run_with_backup(uint8_t attributes, const std::vector<KeyEvent>& answers) {
  tests::Scenario s = installer_scenario(old_config);
  s.drive('C').file("CONFIG.TRP", old_backup, attributes);
  s.type(choose_drive_c() + std::vector<KeyEvent>{keys::enter} + answers);
  return tests::run(s);
}

void expect_finished(const tests::Result& r) {
  ASSERT_TRUE(r.ended) << r.describe();
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_EQ(r.file_text('C', "CONFIG.SYS"), new_config);
  EXPECT_EQ(r.file_text('C', "CONFIG.TRP"), old_config);
  EXPECT_EQ(r.attributes('C', "CONFIG.TRP").value_or(0xFF) & (read_only | hidden | system), 0);
  EXPECT_FALSE(r.exists('C', "TMPCFG.$$$"));
}

// The answer No (or a refusal) left everything in place, the new file under the temporary name.
void expect_kept(const tests::Result& r, uint8_t attributes) {
  EXPECT_EQ(r.file_text('C', "CONFIG.SYS"), old_config);
  EXPECT_EQ(r.file_text('C', "CONFIG.TRP"), old_backup);
  EXPECT_EQ(r.attributes('C', "CONFIG.TRP"), attributes);
  EXPECT_EQ(r.file_text('C', "TMPCFG.$$$"), new_config);
}

// The text before the cursor on the cursor's row, at every key wait after the parameter field
// (the waits before it: the drive letter, Enter, the field).
std::vector<std::string> questions_asked(const tests::Result& r) {
  std::vector<std::string> asked;
  for (size_t i = 3; i < r.screens.size(); ++i) {
    const Screen& screen = r.screens[i];
    std::string row = tests::row(screen, screen.cursor_row);
    asked.push_back(row.substr(1, screen.cursor_column - 1));
  }
  return asked;
}

struct QuestionsCase {
  const char* name;
  uint8_t attributes;
  std::vector<std::string> questions;
};

TEST(Backup, QuestionsByMarkAllAnsweredYes) {
  const QuestionsCase cases[] = {
      {"plain", 0, {exists_question}},
      {"read-only", read_only, {exists_question, read_only_question}},
      {"read-only and hidden",
       read_only | hidden,
       {exists_question, read_only_question, hidden_question}},
      {"system", system, {exists_question, system_question}},
      {"every mark",
       read_only | system | hidden,
       {exists_question, read_only_question, system_question, hidden_question}},
      {"archive only", tests::attribute::archive, {exists_question}},
  };
  for (const QuestionsCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<KeyEvent> answers;
    for (size_t i = 0; i < c.questions.size(); ++i) {
      answers = answers + std::vector<KeyEvent>{keys::character('Y'), keys::enter};
    }
    const tests::Result r = run_with_backup(c.attributes, answers);
    expect_finished(r);
    // Every question was shown with its default No before the Y.
    std::vector<std::string> shown;
    for (size_t i = 0; i < c.questions.size(); ++i)
      shown.push_back(c.questions[i]);
    std::vector<std::string> asked = questions_asked(r);
    std::vector<std::string> asked_first;
    for (size_t i = 0; i < asked.size(); i += 2)
      asked_first.push_back(asked[i]);
    EXPECT_EQ(asked_first, shown);
  }
}

TEST(Backup, NoAtAnyQuestionKeepsEverything) {
  const uint8_t marks = read_only | system | hidden;
  const std::vector<std::string> questions = {exists_question, read_only_question, system_question,
                                              hidden_question};
  for (size_t refused = 0; refused < questions.size(); ++refused) {
    SCOPED_TRACE(questions[refused]);
    std::vector<KeyEvent> answers;
    for (size_t i = 0; i < refused; ++i) {
      answers = answers + std::vector<KeyEvent>{keys::character('y'), keys::enter};
    }
    answers = answers + std::vector<KeyEvent>{keys::character('n'), keys::enter};
    const tests::Result r = run_with_backup(marks, answers);
    expect_fatal_after(r, questions[refused] + "No", {note});
    expect_kept(r, marks);
  }
}

TEST(Backup, DirectoryUnderTheBackupName) {
  tests::Scenario s = installer_scenario(old_config);
  s.drive('C').directory("CONFIG.TRP").file("CONFIG.TRP\\INSIDE.TXT", "x");
  s.type(choose_drive_c() + std::vector<KeyEvent>{keys::enter});
  const tests::Result r = tests::run(s);
  expect_fatal_after(r, "Modifying CONFIG.SYS.", {"", "C:\\CONFIG.TRP is a directory.", note});
  EXPECT_EQ(r.screens.size(), 3u) << "nothing was asked about the directory";
  EXPECT_EQ(r.file_text('C', "CONFIG.SYS"), old_config);
  EXPECT_EQ(r.file_text('C', "CONFIG.TRP\\INSIDE.TXT"), "x");
  EXPECT_EQ(r.file_text('C', "TMPCFG.$$$"), new_config);
}

TEST(Backup, StaleTemporaryFileIsWrittenAgain) {
  tests::Scenario s = installer_scenario(old_config);
  s.drive('C').file("TMPCFG.$$$", std::string(5000, 'z'));
  s.type(choose_drive_c() + std::vector<KeyEvent>{keys::enter});
  const tests::Result r = tests::run(s);
  expect_finished(r);
}

TEST(Backup, FinalScreenShowsOnlyTheResult) {
  tests::Scenario s = installer_scenario(old_config);
  s.type(choose_drive_c() + std::vector<KeyEvent>{keys::enter});
  const tests::Result r = tests::run(s);
  expect_finished(r);
  EXPECT_EQ(
      window_text(r.final_screen),
      (std::vector<std::string>{"Finished. Your old C:\\CONFIG.SYS is stored as C:\\CONFIG.TRP."}));
  EXPECT_EQ(tests::row(r.final_screen, title_row),
            "                QUORVEL: Utility to add TARPIN.SYS to CONFIG.SYS");
  EXPECT_EQ(r.final_screen.cursor_row, window_top + 1);
  EXPECT_EQ(r.final_screen.cursor_column, window_left);
  EXPECT_EQ(r.open_handles, 0);
}

TEST(Backup, OtherDriveUsesItsOwnNames) {
  tests::Scenario s = installer_scenario();
  s.drive('B').file("CONFIG.SYS", old_config).file("CONFIG.TRP", old_backup);
  s.type({keys::character('b'), keys::enter, keys::enter, keys::enter});
  const tests::Result r = tests::run(s);
  expect_fatal_after(r, "B:\\CONFIG.TRP exists. Delete ? No",
                     {"Your new B:\\CONFIG.SYS is stored as B:\\TMPCFG.$$$."});
  // The driver is loaded from where the installer was started, whichever drive is changed.
  EXPECT_EQ(r.file_text('B', "TMPCFG.$$$"), new_config);
  EXPECT_EQ(r.file_text('B', "CONFIG.SYS"), old_config);
}

}  // namespace
}  // namespace installer::testing
