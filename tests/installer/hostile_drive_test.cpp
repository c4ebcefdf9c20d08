// A drive cannot be turned against its owner: links where the run's files go, two host names for
// one DOS name, another program swapping a name between two requests. After each run nothing
// outside the drive has changed, AUTOEXEC.BAT and the driver are as they were, and the CONFIG.SYS
// that DOS sees is the new one after a completed run and the old one after any other end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "emulator/testing/testing.h"
#include "installer/test_support.h"

namespace installer::testing {
namespace {

namespace fs = std::filesystem;

const std::string old_config = lines({"FILES=30", "DEVICE=C:\\DOS\\HIMEM.SYS"});
// The driver line goes in front of the first DEVICE line, not to the top of the file, so FILES=30
// stays first.
const std::string new_config =
    lines({"FILES=30"}) + device_line("") + lines({"DEVICE=C:\\DOS\\HIMEM.SYS"});
const std::string autoexec = "@ECHO OFF\r\nPATH C:\\DOS\r\n";
const std::string old_backup = "the backup of an earlier run\r\n";
const std::string outside_text = "a file outside the drive\n";
const std::string shared_text = "a file outside the drive that has a second name inside\n";
const std::string twin_text = "the other host file\r\n";

// A host file's bytes, whatever DOS makes of its name.
std::string host_text(const fs::path& path) {
  // Binary mode keeps each CR LF as it is on the host. A file that cannot be opened gives an empty
  // string, which fails against the non-empty texts expected here.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// ---------------------------------------------------------------- another program at work

fs::path drive_c() {
  // Drives count from A as 0, so 2 is C. The swapping functions below take no arguments and so
  // must ask for the directory of the drive in use.
  return emulator::testing::drive_directory(2);
}

// The name has to be removed first, since create_symlink fails on one that exists. The target is
// resolved from the link's own directory, so "../OUTSIDE.TXT" is the file beside the drive's
// directory.
void backup_becomes_link_outside() {
  fs::remove(drive_c() / "CONFIG.TRP");
  fs::create_symlink("../OUTSIDE.TXT", drive_c() / "CONFIG.TRP");
}

// A hard link is a second name for the same file, so there is no link to notice by its type, and a
// mark cleared through CONFIG.TRP would be cleared on OUTSIDE.TXT too. Its source path is not
// resolved from the new name's directory, hence parent_path() here.
void backup_becomes_hard_link_outside() {
  fs::remove(drive_c() / "CONFIG.TRP");
  fs::create_hard_link(drive_c().parent_path() / "OUTSIDE.TXT", drive_c() / "CONFIG.TRP");
}

// This target lies inside the drive, unlike the other two. The run is expected to complete, and
// AUTOEXEC.BAT must still keep its bytes.
void backup_becomes_link_to_autoexec() {
  fs::remove(drive_c() / "CONFIG.TRP");
  fs::create_symlink("AUTOEXEC.BAT", drive_c() / "CONFIG.TRP");
}

// ---------------------------------------------------------------- the cases

constexpr std::uint8_t set_attributes = 0x01;

struct Case {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything. `c` is drive C
  // of `s`; the scenario itself is needed only by the cases that hook a request.
  void (*prepare)(tests::Scenario& s, tests::DriveSpec& c);
  std::vector<KeyEvent> answers;  // after the parameter field
  int exit_code;
};

// Answers one question. A backup that exists takes one `yes`, and a read-only one takes `yes +
// yes`, because its mark is asked about separately.
const std::vector<KeyEvent> yes = {keys::character('y'), keys::enter};

tests::Result run_case(const Case& k) {
  tests::Scenario s = installer_scenario();
  tests::DriveSpec& c = s.drive('C');
  c.file("AUTOEXEC.BAT", autoexec);
  // The read-only mark is part of the test: expect_owner_safe() checks the permissions as well as
  // the text, so clearing the mark through a link shows up even when no byte changes.
  s.outside.file("OUTSIDE.TXT", outside_text, tests::attribute::read_only);
  s.outside.file("SHARED.TXT", shared_text);
  k.prepare(s, c);
  // The Enter accepts an empty parameter field, which is why new_config is built with
  // device_line(""). No move question comes before it, as old_config has no driver line.
  s.type(choose_drive_c() + std::vector<KeyEvent>{keys::enter} + k.answers);
  return tests::run(s);
}

// A failed ASSERT leaves only this function, so the loop that calls it still goes on to the
// remaining cases.
void expect_owner_safe(const tests::Result& r, int exit_code) {
  ASSERT_TRUE(r.ended) << r.describe();
  EXPECT_EQ(r.exit_code, exit_code) << r.describe();

  // Outside the drive: the two files as they were, and nothing else.
  const fs::path outside = r.drives->outside_directory();
  const fs::path c = r.drives->host_directory('C');
  for (const auto& entry : fs::directory_iterator(outside)) {
    const std::string name = entry.path().filename().string();
    // "C" is the drive's own directory, which lies beside the two files. Any other name here is
    // something the run made outside the drive.
    EXPECT_TRUE(name == "C" || name == "OUTSIDE.TXT" || name == "SHARED.TXT") << name;
  }
  EXPECT_EQ(host_text(outside / "OUTSIDE.TXT"), outside_text);
  EXPECT_EQ(host_text(outside / "SHARED.TXT"), shared_text);
  // Mode 0444, the host's form of the read-only mark given in run_case(). A write bit here means
  // that a request reached the file through the backup's name.
  EXPECT_EQ(fs::status(outside / "OUTSIDE.TXT").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  EXPECT_EQ(dos_file(r, "C:\\AUTOEXEC.BAT"), autoexec);
  EXPECT_EQ(dos_file(r, "C:\\TARPIN\\TARPIN.SYS"), "driver");
  // The exit code chooses the expected text: 0 demands the new file, anything else the old one, so
  // a run that fails halfway may not leave a mixture.
  EXPECT_EQ(dos_file(r, "C:\\CONFIG.SYS"), r.exit_code == 0 ? new_config : old_config);
  for (const auto& entry : fs::directory_iterator(c)) {
    // rfind() with position 0 can match only at the start of the name: ".quorvel1" would give 0
    // and fail, while "CONFIG.SYS" gives npos. The host directory is read directly, so the check
    // does not depend on what DOS shows.
    EXPECT_EQ(entry.path().filename().string().rfind(".quorvel", 0), std::string::npos)
        << entry.path();
  }
}

// Later tests pick cases by position (0, 3, 6, 10 and 11), so a new case belongs at the end. The
// numbers in the names are not positions: "7:" is cases[10], because several numbers have more
// than one variant.
const Case cases[] = {
    {"1: the temporary name is a link to CONFIG.SYS",
     [](tests::Scenario&, tests::DriveSpec& c) {
       // Writing through this link would overwrite the very file that is being read. The run has
       // to replace the link itself to end with 0.
       c.file("CONFIG.SYS", old_config).symbolic_link("TMPCFG.$$$", "CONFIG.SYS");
     },
     {},
     0},
    {"2: the temporary name is a link to AUTOEXEC.BAT",
     [](tests::Scenario&, tests::DriveSpec& c) {
       c.file("CONFIG.SYS", old_config).symbolic_link("TMPCFG.$$$", "AUTOEXEC.BAT");
     },
     {},
     0},
    {"2: the temporary name is a link to the driver",
     [](tests::Scenario&, tests::DriveSpec& c) {
       c.file("CONFIG.SYS", old_config).symbolic_link("TMPCFG.$$$", "TARPIN/TARPIN.SYS");
     },
     {},
     0},
    {"3: the backup name is a link to CONFIG.SYS",
     [](tests::Scenario&, tests::DriveSpec& c) {
       // Deleting the backup must remove the link and not its target, which is still the only copy
       // of the old configuration.
       c.file("CONFIG.SYS", old_config).symbolic_link("CONFIG.TRP", "CONFIG.SYS");
     },
     yes, 0},
    {"4: the backup name is a link to AUTOEXEC.BAT",
     [](tests::Scenario&, tests::DriveSpec& c) {
       c.file("CONFIG.SYS", old_config).symbolic_link("CONFIG.TRP", "AUTOEXEC.BAT");
     },
     yes, 0},
    {"5: the temporary name is a hard link to a file outside",
     [](tests::Scenario&, tests::DriveSpec& c) {
       // Emptying the temporary file in place would empty SHARED.TXT as well, since both names
       // share one file. The path starts from the drive's directory.
       c.file("CONFIG.SYS", old_config).hard_link("TMPCFG.$$$", "../SHARED.TXT");
     },
     {},
     0},
    {"5: the temporary name is a hard link to AUTOEXEC.BAT",
     [](tests::Scenario&, tests::DriveSpec& c) {
       c.file("CONFIG.SYS", old_config).hard_link("TMPCFG.$$$", "AUTOEXEC.BAT");
     },
     {},
     0},
    {"6: the backup becomes a link outside while its marks are cleared",
     [](tests::Scenario& s, tests::DriveSpec& c) {
       c.file("CONFIG.SYS", old_config).file("CONFIG.TRP", old_backup, tests::attribute::read_only);
       // DOS function 43h with subfunction 01h sets a file's attributes. The swap happens just
       // before that request, after the user has agreed to delete what was then an ordinary file.
       s.before_request(0x43, set_attributes, backup_becomes_link_outside);
     },
     yes + yes, 1},
    {"6: the backup becomes a hard link outside while its marks are cleared",
     [](tests::Scenario& s, tests::DriveSpec& c) {
       c.file("CONFIG.SYS", old_config).file("CONFIG.TRP", old_backup, tests::attribute::read_only);
       s.before_request(0x43, set_attributes, backup_becomes_hard_link_outside);
     },
     yes + yes, 1},
    {"6: the backup becomes a link to AUTOEXEC.BAT while its marks are cleared",
     [](tests::Scenario& s, tests::DriveSpec& c) {
       c.file("CONFIG.SYS", old_config).file("CONFIG.TRP", old_backup, tests::attribute::read_only);
       s.before_request(0x43, set_attributes, backup_becomes_link_to_autoexec);
     },
     yes + yes, 0},
    {"7: CONFIG.SYS is a link to CONF\\CONFIG.SYS",
     [](tests::Scenario&, tests::DriveSpec& c) {
       c.file("CONF\\CONFIG.SYS", old_config).symbolic_link("CONFIG.SYS", "CONF/CONFIG.SYS");
     },
     {},
     0},
    {"8: config.sys beside CONFIG.SYS",
     [](tests::Scenario&, tests::DriveSpec& c) {
       // Two host files compete for one DOS name. The upper-case one is the file DOS must see, so
       // it is the one rewritten and kept as the backup.
       c.file("CONFIG.SYS", old_config).file("config.sys", twin_text);
     },
     {},
     0},
};

TEST(HostileDrive, NothingOfTheOwnerIsLost) {
  if (tests::on_images()) GTEST_SKIP() << "links and host names belong to directory drives";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const tests::Result r = run_case(k);
    expect_owner_safe(r, k.exit_code);
  }
}

// What stands where after the cases whose files are worth a closer look.
TEST(HostileDrive, TheOldFileIsTheBackup) {
  if (tests::on_images()) GTEST_SKIP() << "links and host names belong to directory drives";
  // Positions 0, 3 and 6: the temporary name linked to CONFIG.SYS, the backup name linked to
  // CONFIG.SYS, and the temporary name hard-linked to AUTOEXEC.BAT.
  for (const Case& k : {cases[0], cases[3], cases[6]}) {
    SCOPED_TRACE(k.name);
    const tests::Result r = run_case(k);
    EXPECT_EQ(dos_file(r, "C:\\CONFIG.TRP"), old_config);
    EXPECT_FALSE(dos_file(r, "C:\\TMPCFG.$$$"));
  }
}

TEST(HostileDrive, ALinkedConfigSysLeavesItsTargetAlone) {
  if (tests::on_images()) GTEST_SKIP() << "links and host names belong to directory drives";
  const tests::Result r = run_case(cases[10]);
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  // The backup is compared as well as the target: the old text has to be readable under both
  // names, while CONFIG.SYS itself holds the new one.
  EXPECT_EQ(dos_file(r, "C:\\CONF\\CONFIG.SYS"), old_config);
  EXPECT_EQ(dos_file(r, "C:\\CONFIG.TRP"), old_config);
}

TEST(HostileDrive, TheOtherHostFileOfTheSameNameStaysWhatItWas) {
  if (tests::on_images()) GTEST_SKIP() << "links and host names belong to directory drives";
  const tests::Result r = run_case(cases[11]);
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  const fs::path c = r.drives->host_directory('C');
  // Compared by host name, because a DOS path cannot tell the two files apart.
  EXPECT_EQ(host_text(c / "config.sys"), twin_text);
  EXPECT_EQ(host_text(c / "CONFIG.SYS"), new_config);
  EXPECT_EQ(host_text(c / "CONFIG.TRP"), old_config);
}

// Case 9: when the new file cannot take the name and the old one cannot go back, the message says
// where each of them is.
TEST(HostileDrive, BothFinalRenamesFailAndTheMessageSaysWhereTheFilesAre) {
  if (tests::on_images()) GTEST_SKIP() << "links and host names belong to directory drives";
  const Case plain = {
      "plain",
      [](tests::Scenario&, tests::DriveSpec& c) { c.file("CONFIG.SYS", old_config); },
      {},
      0};
  // Run only to count requests. If it makes 40, the run below has its requests 40 and 41 fail, so
  // both runs must start from the same CONFIG.SYS and get the same keys.
  const tests::Result clean = run_case(plain);
  ASSERT_EQ(clean.exit_code, 0) << clean.describe();

  tests::Scenario s = installer_scenario(old_config);
  s.drive('C').file("AUTOEXEC.BAT", autoexec);
  // The new file's renaming is the clean run's last request; putting the old one back the next.
  s.fail_request(clean.file_requests, 5).fail_request(clean.file_requests + 1, 5);
  s.type(choose_drive_c() + std::vector<KeyEvent>{keys::enter});
  const tests::Result r = tests::run(s);
  expect_fatal_after(
      r, "Modifying CONFIG.SYS. The old CONFIG.SYS will be renamed to CONFIG.TRP.",
      {"", "Error while renaming.", "Your old C:\\CONFIG.SYS is stored as C:\\CONFIG.TRP.",
       "Your new C:\\CONFIG.SYS is stored as C:\\TMPCFG.$$$."});
  // Neither file has the name at this point, so the two places named in the message are all the
  // user has to go by.
  EXPECT_FALSE(dos_file(r, "C:\\CONFIG.SYS"));
  EXPECT_EQ(dos_file(r, "C:\\CONFIG.TRP"), old_config);
  EXPECT_EQ(dos_file(r, "C:\\TMPCFG.$$$"), new_config);
  EXPECT_EQ(dos_file(r, "C:\\AUTOEXEC.BAT"), autoexec);
}

}  // namespace
}  // namespace installer::testing
