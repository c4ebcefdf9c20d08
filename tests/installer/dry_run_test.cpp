// A dry run of the whole installer: the drive stays as it was, and what the run would have done
// comes back as changes, the same that a real run leaves on the drive.
#include <gtest/gtest.h>

#include "installer/test_support.h"

namespace installer::testing {
namespace {

// An absent version becomes "(no file)", so a comparison fails with readable text instead of
// dereferencing an empty optional.
std::string text_of(const std::optional<emulator::FileVersion>& version) {
  if (!version) return "(no file)";
  return std::string(version->bytes.begin(), version->bytes.end());
}

// Searches only index 2, drive C when A counts as 0. The pointer points into `r`, so it is good
// only while that result lives; nullptr means the path did not change.
const emulator::FileChange* change_of(const tests::Result& r, const std::string& path) {
  for (const emulator::FileChange& change : r.dry_run_changes[2]) {
    if (change.path == path) return &change;
  }
  return nullptr;
}

TEST(DryRun, TheDriveStaysAsItWasAndTheChangesHoldTheNewConfigSys) {
  const std::string config_sys = lines({"FILES=30", "DEVICE=C:\\DOS\\HIMEM.SYS"});
  const std::string new_config_sys =
      lines({"FILES=30"}) + device_line("/Q") + lines({"DEVICE=C:\\DOS\\HIMEM.SYS"});
  tests::Scenario s = installer_scenario(config_sys);
  s.type(choose_drive_c() + keys::text("/Q") + std::vector<KeyEvent>{keys::enter});
  // Listed before either run, so it shows the drive as the scenario describes it. The real run
  // comes first, and the dry one must still start from this same state.
  const std::vector<tests::FoundEntry> as_made = tests::Drives(s.drives).list('C');

  const tests::Result real = tests::run(s);
  ASSERT_EQ(real.exit_code, 0) << real.describe();
  ASSERT_EQ(real.file_text('C', "CONFIG.SYS"), new_config_sys);

  s.dry_run = true;
  const tests::Result dry = tests::run(s);
  ASSERT_EQ(dry.exit_code, 0) << dry.describe();
  EXPECT_EQ(tests::text(dry.final_screen), tests::text(real.final_screen));
  EXPECT_EQ(dry.list('C'), as_made);
  EXPECT_EQ(dry.file_text('C', "CONFIG.SYS"), config_sys);

  // Two changes, both looked up by name below, leave no room for TMPCFG.$$$: the temporary file
  // that a run writes and then renames must not be told as a change.
  ASSERT_EQ(dry.dry_run_changes[2].size(), 2u);
  const emulator::FileChange* config = change_of(dry, "CONFIG.SYS");
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(text_of(config->before), config_sys);
  EXPECT_EQ(text_of(config->after), real.file_text('C', "CONFIG.SYS"));
  const emulator::FileChange* backup = change_of(dry, "CONFIG.TRP");
  ASSERT_NE(backup, nullptr);
  // The scenario has no CONFIG.TRP, so its change must have an empty `before`.
  EXPECT_FALSE(backup->before);
  EXPECT_EQ(text_of(backup->after), real.file_text('C', "CONFIG.TRP"));
  EXPECT_TRUE(dry.dry_run_changes[0].empty());
  EXPECT_TRUE(dry.dry_run_changes[1].empty());
  EXPECT_TRUE(real.dry_run_changes[2].empty()) << "a run that is no dry run tells no changes";
}

}  // namespace
}  // namespace installer::testing
