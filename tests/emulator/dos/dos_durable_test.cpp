// What a directory drive puts on the host's medium, and when: a written file at its close and at
// DOS's commit (68h), a directory after each name made, changed or removed in it. The steps are
// watched through the host I/O layer, in the order the host took them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/dos_test_support.h"
#include "host_io/host_steps.h"

namespace emulator::dos::testing {
namespace {

using host_io::Step;
using host_io::testing::HostSteps;

class DurableDirectoryDrive : public DosTest {
 protected:
  std::string root() const { return fs::canonical(drive).string(); }
};

// The program's rewrite: the new file is whole on the medium before the rename that puts it
// under CONFIG.SYS, and each rename is on the medium before the next step, so a power cut leaves
// the old CONFIG.SYS or the new one, never an empty one.
TEST_F(DurableDirectoryDrive, TheNewConfigIsOnTheMediumBeforeItTakesTheName) {
  put(drive / "CONFIG.SYS", "FILES=30\r\n");
  reset();
  HostSteps steps(root());
  const std::string text = "FILES=30\r\nDevice=C:\\TARPIN\\TARPIN.SYS \r\n";
  Answer made = create("C:\\TMPCFG.$$$");
  ASSERT_FALSE(made.carry);
  ASSERT_EQ(write(made.ax, text), (Answer{false, static_cast<std::uint16_t>(text.size())}));
  ASSERT_EQ(close(made.ax), Answer{});
  ASSERT_EQ(rename("C:\\CONFIG.SYS", "C:\\CONFIG.TRP"), Answer{});
  ASSERT_EQ(rename("C:\\TMPCFG.$$$", "C:\\CONFIG.SYS"), Answer{});
  EXPECT_EQ(steps.lines(), (std::vector<std::string>{
                               "flush directory .",
                               "flush file TMPCFG.$$$ " + std::to_string(text.size()),
                               "rename CONFIG.TRP",
                               "flush directory .",
                               "rename CONFIG.SYS",
                               "flush directory .",
                           }));
  EXPECT_EQ(contents(drive / "CONFIG.SYS"), text);
}

// How many flushes of each kind every request makes: nothing for what changes nothing.
TEST_F(DurableDirectoryDrive, FlushesWhatEachRequestChanged) {
  struct Row {
    const char* what;
    void (*request)();
    std::size_t file_flushes;
    std::size_t directory_flushes;
  };
  const Row rows[] = {
      {"read and close", [] { close(open("C:\\OLD.TXT", 0).ax); }, 0, 0},
      {"open for writing and close", [] { close(open("C:\\OLD.TXT", 1).ax); }, 0, 0},
      {"write and close",
       [] {
         std::uint16_t h = open("C:\\OLD.TXT", 1).ax;
         write(h, "new");
         close(h);
       },
       1, 0},
      {"set the size and close",
       [] {
         std::uint16_t h = open("C:\\OLD.TXT", 1).ax;
         write(h, "");
         close(h);
       },
       1, 0},
      {"create a new file", [] { close(create("C:\\NEW.TXT").ax); }, 1, 1},
      {"empty an old file", [] { close(create("C:\\OLD.TXT").ax); }, 1, 1},
      {"commit, commit again, close",
       [] {
         std::uint16_t h = open("C:\\OLD.TXT", 1).ax;
         write(h, "new");
         commit(h);
         commit(h);
         close(h);
       },
       1, 0},
      {"commit, write, close",
       [] {
         std::uint16_t h = open("C:\\OLD.TXT", 1).ax;
         write(h, "new");
         commit(h);
         write(h, "more");
         close(h);
       },
       2, 0},
      {"erase", [] { erase("C:\\OLD.TXT"); }, 0, 1},
      {"rename in one directory", [] { rename("C:\\OLD.TXT", "C:\\NEW.TXT"); }, 0, 1},
      {"rename into another directory", [] { rename("C:\\OLD.TXT", "C:\\SUB\\OLD.TXT"); }, 0, 2},
      {"a rename refused", [] { rename("C:\\OLD.TXT", "C:\\SUB\\KEPT.TXT"); }, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(drive);
    put(drive / "OLD.TXT", "old");
    put(drive / "SUB" / "KEPT.TXT", "kept");
    reset();
    HostSteps steps(root());
    row.request();
    EXPECT_EQ(steps.count(Step::flush_file), row.file_flushes);
    EXPECT_EQ(steps.count(Step::flush_directory), row.directory_flushes);
    EXPECT_EQ(steps.count(Step::flush_data), 0u);
  }
}

// A commit puts the bytes written so far on the medium while the file stays open, DOS's buffers
// included; 68h on a handle that is not open is DOS's invalid handle.
TEST_F(DurableDirectoryDrive, CommitPassesHeldWritesOn) {
  reset();
  HostSteps steps(root());
  std::uint16_t h = create("C:\\LOG.TXT").ax;
  write(h, "first");
  EXPECT_EQ(commit(h), Answer{});
  EXPECT_EQ(steps.lines().back(), "flush file LOG.TXT 5");
  EXPECT_EQ(contents(drive / "LOG.TXT"), "first");
  EXPECT_EQ(close(h), Answer{});
  EXPECT_EQ(commit(h), failed(6));
  EXPECT_EQ(commit(1), Answer{});  // a standard device has nothing to commit
}

}  // namespace
}  // namespace emulator::dos::testing
