// Every failure keeps the user's data: each DOS file request of a whole run is made to fail in
// turn, and a full disk and a write-protected drive are met as real conditions.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "installer/test_support.h"

namespace installer::testing {
namespace {

const std::string old_config = lines({"FILES=30", "DEVICE=C:\\DOS\\HIMEM.SYS", "BUFFERS=20",
                                      "DEVICE=C:\\TARPIN\\TARPIN.SYS /X", "REM the end"});
const std::string new_config = lines({"FILES=30"}) + device_line("/X") +
                               lines({"DEVICE=C:\\DOS\\HIMEM.SYS", "BUFFERS=20", "REM the end"});
const std::string created_config = "REM *** CONFIG.SYS created by QUORVEL ***\r\n";
const std::string old_backup = "the backup of an earlier run\r\n";
const std::string note = "Your new C:\\CONFIG.SYS is stored as C:\\TMPCFG.$$$.";

// What the drive holds after a run ended with a message.
enum class Expected {
  untouched,    // CONFIG.SYS and the backup as they were; the temporary file partly written
  new_in_temp,  // the same, and the temporary file holds the complete new file
  renaming,     // CONFIG.SYS as it was, the new file in the temporary file, the backup gone
};

struct Ending {
  std::vector<std::string> message;
  Expected drive;
};

const Ending endings[] = {
    {{"Please start QUORVEL from the TARPIN directory"}, Expected::untouched},
    {{"Drive is not ready."}, Expected::untouched},
    {{"Can't open C:\\CONFIG.SYS"}, Expected::untouched},
    {{"Can't create C:\\CONFIG.SYS"}, Expected::untouched},
    {{"Can't create temporary file C:\\TMPCFG.$$$"}, Expected::untouched},
    {{"Error while reading."}, Expected::untouched},
    {{"Error while writing."}, Expected::untouched},
    {{"Error while closing."}, Expected::untouched},
    {{"Error while deleting.", note}, Expected::new_in_temp},
    {{note}, Expected::new_in_temp},
    {{"Error while renaming."}, Expected::renaming},
};

bool ends_with(const std::vector<std::string>& rows, const std::vector<std::string>& tail) {
  return rows.size() >= tail.size() && std::equal(tail.rbegin(), tail.rend(), rows.rbegin());
}

bool is_prefix(const std::string& part, const std::string& whole) {
  return whole.compare(0, part.size(), part) == 0 && part.size() <= whole.size();
}

// The run's files against the ending it showed. `config_before` is CONFIG.SYS before the run
// (none: the run creates it); `config_after` the new file the run makes.
// Returns how the run ended: its message's first row, or "Finished." for a completed run.
std::string check_drive(const tests::Result& r, const std::optional<std::string>& config_before,
                        const std::string& config_after) {
  if (!r.ended) {
    ADD_FAILURE() << r.describe();
    return "";
  }
  const auto config = r.drives->read('C', "CONFIG.SYS");
  const auto backup = r.drives->read('C', "CONFIG.TRP");
  const auto temp = r.drives->read('C', "TMPCFG.$$$");
  if (r.exit_code == 0) {
    EXPECT_EQ(
        window_text(r.final_screen),
        std::vector<std::string>{"Finished. Your old C:\\CONFIG.SYS is stored as C:\\CONFIG.TRP."});
    EXPECT_EQ(config, config_after);
    EXPECT_EQ(backup, config_before ? *config_before : created_config);
    EXPECT_FALSE(temp.has_value());
    return "Finished.";
  }
  EXPECT_EQ(r.exit_code, 1) << r.describe();
  const std::vector<std::string> rows = window_text(r.final_screen);
  const Ending* ending = nullptr;
  for (const Ending& e : endings) {
    // The longest match: the note alone is also the end of "Error while deleting." and the note.
    if (ends_with(rows, e.message) &&
        (ending == nullptr || e.message.size() > ending->message.size())) {
      ending = &e;
    }
  }
  if (ending == nullptr) {
    ADD_FAILURE() << "an ending without a known message: " << r.describe();
    return "";
  }
  SCOPED_TRACE(ending->message[0]);
  if (config_before) {
    // The old CONFIG.SYS is in its place whatever failed.
    EXPECT_EQ(config, config_before);
  } else {
    // Only the file being created may be there, and at most with its one line.
    EXPECT_TRUE(!config || is_prefix(*config, created_config)) << r.describe();
  }
  if (temp) {
    EXPECT_TRUE(is_prefix(*temp, config_after)) << "the temporary file holds " << *temp;
  }
  switch (ending->drive) {
    case Expected::untouched:
      EXPECT_EQ(backup, config_before ? std::optional(old_backup) : std::nullopt);
      break;
    case Expected::new_in_temp:
      EXPECT_EQ(backup, config_before ? std::optional(old_backup) : std::nullopt);
      EXPECT_EQ(temp, config_after);
      break;
    case Expected::renaming:
      // Gone when it was deleted before the renaming failed, kept when it was not reached.
      EXPECT_TRUE(!backup || (config_before && *backup == old_backup)) << r.describe();
      EXPECT_EQ(temp, config_after);
      break;
  }
  return ending->message[0];
}

// Drive C as a whole run finds it: CONFIG.SYS whose driver line is moved, and a read-only
// backup that the user agrees to delete.
tests::Scenario full_run(const std::optional<std::string>& config_before) {
  tests::Scenario s = installer_scenario(config_before);
  std::vector<KeyEvent> answers = choose_drive_c();
  if (config_before) {
    s.drive('C').file("CONFIG.TRP", old_backup, tests::attribute::read_only);
    answers = answers + std::vector<KeyEvent>{keys::enter,                         // move
                                              keys::enter,                         // parameters
                                              keys::character('y'), keys::enter,   // exists
                                              keys::character('y'), keys::enter};  // read-only
  } else {
    answers = answers + std::vector<KeyEvent>{keys::enter, keys::enter};  // create, parameters
  }
  s.type(answers);
  return s;
}

// How a run ended (its message's first row, or "Finished."), and in how many of the sweep's runs.
using Endings = std::map<std::string, int>;

std::set<std::string> kinds(const Endings& endings) {
  std::set<std::string> seen;
  for (const auto& [ending, runs] : endings)
    seen.insert(ending);
  return seen;
}

// Every request of a whole run fails once, in a run of its own. Gives the endings seen.
Endings sweep(const std::optional<std::string>& config_before, const std::string& config_after) {
  Endings seen;
  const tests::Result clean = tests::run(full_run(config_before));
  check_drive(clean, config_before, config_after);
  EXPECT_EQ(clean.exit_code, 0) << clean.describe();
  EXPECT_GT(clean.file_requests, 10);
  // Access denied, and a general failure as a drive reports it.
  for (uint16_t error_code : {5, 31}) {
    for (int n = 1; n <= clean.file_requests; ++n) {
      SCOPED_TRACE("request " + std::to_string(n) + " fails with " + std::to_string(error_code));
      tests::Scenario s = full_run(config_before);
      s.fail_request(n, error_code);
      ++seen[check_drive(tests::run(s), config_before, config_after)];
    }
  }
  return seen;
}

// Each step of the run has had its failure, and every other request failing changed nothing.
TEST(Failures, EveryRequestOfARunFailsInTurn) {
  const Endings endings = sweep(old_config, new_config);
  EXPECT_EQ(kinds(endings),
            (std::set<std::string>{"Please start QUORVEL from the TARPIN directory",
                                   "Drive is not ready.", "Can't open C:\\CONFIG.SYS",
                                   "Can't create temporary file C:\\TMPCFG.$$$",
                                   "Error while reading.", "Error while closing.",
                                   "Error while deleting.", "Error while renaming.", "Finished."}));
  // Three requests end the rewrite this way, with either error: the write of the new file's last
  // buffer, its close, and the close of the file read, though the drive would be the same if the
  // run went on after that one.
  EXPECT_EQ(endings.at("Error while closing."), 2 * 3);
}

TEST(Failures, EveryRequestOfARunThatCreatesTheFileFailsInTurn) {
  EXPECT_EQ(kinds(sweep(std::nullopt, device_line("") + created_config)),
            (std::set<std::string>{
                "Please start QUORVEL from the TARPIN directory", "Drive is not ready.",
                "Can't create C:\\CONFIG.SYS", "Can't open C:\\CONFIG.SYS",
                "Can't create temporary file C:\\TMPCFG.$$$", "Error while reading.",
                "Error while closing.", "Error while renaming.", "Finished."}));
}

// A failure in the final renaming puts the old file back under its name.
TEST(Failures, SecondRenamingFailsAndOldFileReturns) {
  // The run's two renamings are its last two requests.
  const tests::Result clean = tests::run(full_run(old_config));
  ASSERT_EQ(clean.exit_code, 0) << clean.describe();
  tests::Scenario s = full_run(old_config);
  s.fail_request(clean.file_requests, 5);
  const tests::Result r = tests::run(s);
  expect_fatal_after(r, "C:\\CONFIG.TRP is marked as read-only. Delete ? Yes",
                     {"Error while renaming."});
  EXPECT_EQ(r.file_text('C', "CONFIG.SYS"), old_config);
  EXPECT_EQ(r.file_text('C', "TMPCFG.$$$"), new_config);
  EXPECT_FALSE(r.exists('C', "CONFIG.TRP"));
}

struct DiskCase {
  const char* name;
  std::string config_sys;
  uint64_t free_bytes;
  std::string message;
};

TEST(Failures, FullDiskDuringTheRewrite) {
  std::vector<std::string> many;
  for (int i = 0; i < 100; ++i)
    many.push_back("REM a line that fills the disk " + std::to_string(i));
  const DiskCase cases[] = {
      {"a buffer cannot be written", lines(many), 1000, "Error while writing."},
      {"the last buffer cannot be written", lines({"FILES=30"}), 20, "Error while closing."},
      {"nothing fits", lines(many), 0, "Error while writing."},
      // The Device= line and this one fill the buffer exactly at the copied line's end.
      {"the buffer fills at a line end", lines({"REM " + std::string(92, 'x'), "FILES=30"}), 0,
       "Error while writing."},
  };
  for (const DiskCase& c : cases) {
    SCOPED_TRACE(c.name);
    tests::Scenario s = installer_scenario(c.config_sys);
    s.drive('C').free_bytes = c.free_bytes;
    s.type(choose_drive_c() + std::vector<KeyEvent>{keys::enter});
    const tests::Result r = tests::run(s);
    expect_fatal_after(r, "Modifying CONFIG.SYS.", {"", c.message});
    EXPECT_EQ(r.file_text('C', "CONFIG.SYS"), c.config_sys);
    EXPECT_FALSE(r.exists('C', "CONFIG.TRP"));
    const auto temp = r.drives->read('C', "TMPCFG.$$$");
    ASSERT_TRUE(temp.has_value());
    EXPECT_LE(temp->size(), c.free_bytes);
    EXPECT_TRUE(is_prefix(*temp, device_line("") + c.config_sys));
  }
}

TEST(Failures, WriteProtectedDrive) {
  tests::Scenario s = installer_scenario(old_config);
  s.drive('C').write_protected = true;
  s.type(choose_drive_c() + std::vector<KeyEvent>{keys::enter, keys::enter});
  const tests::Result r = tests::run(s);
  expect_fatal_after(r, "Modifying CONFIG.SYS.",
                     {"", "Can't create temporary file C:\\TMPCFG.$$$"});
  EXPECT_EQ(r.file_text('C', "CONFIG.SYS"), old_config);
  EXPECT_FALSE(r.exists('C', "TMPCFG.$$$"));
  EXPECT_EQ(r.list('C').size(), 3u);
}

}  // namespace
}  // namespace installer::testing
