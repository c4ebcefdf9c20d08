// The demo drive's contents, its removal, and the line difference it reports.
#include "reports/demo_report.h"
#include "run/demo_drive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace run {
namespace {

namespace fs = std::filesystem;

// NEW is added between A and B, and E is removed between D and F. Each change keeps one neighbour
// on either side, so A, B, D and F are shown, and C, which touches neither change, shrinks to
// "...".
TEST(LineDifference, ShowsChangedLinesWithOneLineOfContext) {
  const std::vector<std::string> before = {"A", "B", "C", "D", "E", "F"};
  const std::vector<std::string> after = {"A", "NEW", "B", "C", "D", "F"};
  EXPECT_EQ(reports::line_difference(before, after), "  A\n+ NEW\n  B\n  ...\n  D\n- E\n  F\n");
}

// Unchanged lines shrink to one "..." however many there are, so even equal files give a line of
// output.
TEST(LineDifference, IdenticalFilesShowNoChange) {
  EXPECT_EQ(reports::line_difference({"A", "B", "C"}, {"A", "B", "C"}), "  ...\n");
}

// The ESC byte comes out as a left arrow (E2 86 90 in UTF-8), so the terminal prints the "[31m"
// after it as text and does not change colour.
TEST(LineDifference, ControlCharactersOfAFileAreShownAsGlyphs) {
  EXPECT_EQ(reports::line_difference({}, {"x\x1b[31m"}), "+ x\xE2\x86\x90[31m\n");
}

TEST(ReadLines, DosLineEndsAndCtrlZ) {
  const fs::path file = fs::temp_directory_path() / "quorvel-read-lines-test.txt";
  // CR LF, LF and a lone CR each end a line, and nothing after Ctrl-Z is read. The literal is
  // split before "after" because its first letters are hex digits and would otherwise be taken
  // into the \x1a escape. The unnamed stream closes at the end of the statement, before the file
  // is read.
  std::ofstream(file, std::ios::binary) << "one\r\ntwo\nthree\rfour\r\n\x1a"
                                           "after";
  bool found = false;
  EXPECT_EQ(reports::read_lines(file.string(), found),
            (std::vector<std::string>{"one", "two", "three", "four"}));
  EXPECT_TRUE(found);
  fs::remove(file);
  // The flag is still true from the first call, so this shows that read_lines also clears it when
  // the file is gone.
  reports::read_lines(file.string(), found);
  EXPECT_FALSE(found);
}

TEST(DemoDrive, HoldsTheConfigurationAndTheDriver) {
  std::string error;
  const std::string drive = make_demo_drive(error);
  // An empty path means failure, with the reason in error. The test must stop here, since the
  // paths below, and the removal at the end, are built from it.
  ASSERT_FALSE(drive.empty()) << error;
  bool found = false;
  EXPECT_EQ(reports::read_lines(drive + "/CONFIG.SYS", found), demo_config_lines());
  EXPECT_TRUE(fs::is_regular_file(fs::path(drive) / "TARPIN" / "TARPIN.SYS"));
  int device_lines = 0;
  for (const std::string& line : demo_config_lines())
    device_lines += line.starts_with("DEVICE");
  EXPECT_GE(device_lines, 2);
  // Before a run there is no backup, and the report says so.
  EXPECT_NE(reports::demo_report(drive).find("no CONFIG.TRP"), std::string::npos);
  // This stands in for the backup a run would leave. Its line is not in the new CONFIG.SYS, so the
  // report shows it as removed.
  std::ofstream(fs::path(drive) / "CONFIG.TRP", std::ios::binary) << "REM old\r\n";
  EXPECT_NE(reports::demo_report(drive).find("- REM old"), std::string::npos);
  fs::remove_all(drive);
}

TEST(DemoDrive, RemovedAfterwardsOnlyWhenNothingChanged) {
  // Each change a run could make keeps the drive: a file written, one added, a mode changed.
  const struct {
    const char* what;
    void (*change)(const fs::path& drive);
  } rows[] = {
      {"nothing", [](const fs::path&) {}},
      {"CONFIG.SYS rewritten",
       [](const fs::path& d) { std::ofstream(d / "CONFIG.SYS", std::ios::binary) << "X\r\n"; }},
      {"a new file", [](const fs::path& d) { std::ofstream(d / "TMPCFG.$$$") << ""; }},
      {"a file read-only",
       [](const fs::path& d) {
         // The contents stay the same here, so the drive is kept only if the snapshot covers
         // permissions too.
         fs::permissions(d / "TARPIN" / "TARPIN.SYS", fs::perms::owner_write,
                         fs::perm_options::remove);
       }},
  };
  for (const auto& row : rows) {
    std::string error;
    // Each row gets a drive of its own, so the changes do not add up.
    const std::string drive = make_demo_drive(error);
    ASSERT_FALSE(drive.empty()) << error;
    // The snapshot has to be taken before the change, because finish_demo compares the drive with
    // it to decide on removal.
    const DriveSnapshot as_made = snapshot_drive(drive);
    row.change(drive);
    // The command is passed already quoted, with a blank in its path, and must appear in the text
    // exactly as given.
    const std::string text = finish_demo(drive, as_made, "'/opt/q v/quorvel'");
    if (std::string(row.what) == "nothing") {
      EXPECT_FALSE(fs::exists(drive)) << row.what;
      EXPECT_EQ(text, "Nothing on the sample drive changed; it has been removed.\n");
    } else {
      EXPECT_TRUE(fs::exists(fs::path(drive) / "CONFIG.SYS")) << row.what;
      EXPECT_NE(text.find("The sample drive C: is " + drive), std::string::npos) << text;
      EXPECT_NE(
          text.find("cd '" + drive + "/TARPIN' && '/opt/q v/quorvel' --drive C='" + drive + "'"),
          std::string::npos)
          << text;
      EXPECT_NE(text.find("Remove it with: rm -r '" + drive + "'"), std::string::npos) << text;
    }
    // This clears the drives that finish_demo kept; for the unchanged one there is nothing left to
    // remove, which remove_all does not count as an error.
    fs::remove_all(drive);
  }
}

TEST(Demo, TheReportNamesTheProgramAsItCanBeRunAgain) {
  // A bare name stays as it is, since the shell finds it through PATH. A name with a directory is
  // made absolute, ".." resolved, and quoted: the suggested command starts with cd, after which a
  // relative path would lead elsewhere.
  EXPECT_EQ(program_command("quorvel"), "quorvel");
  EXPECT_EQ(program_command("/usr/local/bin/quorvel"), "'/usr/local/bin/quorvel'");
  const std::string relative = program_command("build/../build/quorvel");
  EXPECT_EQ(relative,
            std::string("'").append((fs::current_path() / "build/quorvel").string()).append("'"));
}

}  // namespace
}  // namespace run
