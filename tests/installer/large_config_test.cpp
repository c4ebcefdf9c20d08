// A CONFIG.SYS of 100 000 lines is scanned and rewritten like a small one.
#include <gtest/gtest.h>

#include "installer/test_support.h"

namespace installer::testing {
namespace {

constexpr int line_count = 100000;

std::vector<std::string> many_lines() {
  std::vector<std::string> each = {"FILES=30", "DEVICE=C:\\DOS\\HIMEM.SYS"};
  while (each.size() < line_count) {
    each.push_back("REM line " + std::to_string(each.size() + 1) + " of a long configuration");
  }
  return each;
}

TEST(LargeConfig, DriverInTheLastLineMovesToTheFirstDevice) {
  std::vector<std::string> each = many_lines();
  each.back() = "DEVICE=C:\\OLD\\TARPIN.SYS /BIG";
  const std::string config = lines(each);
  tests::Scenario s = installer_scenario(config);
  // The first Enter accepts the move, the second keeps the parameters found in the old line.
  s.type(choose_drive_c() + std::vector<KeyEvent>{keys::enter, keys::enter});
  const tests::Result r = tests::run(s);
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  // One screen is kept for each key read. Choosing the drive takes two, so index 2 is the first
  // screen after the scan.
  const std::vector<std::string> rows = window_rows(r.screens[2]);
  EXPECT_EQ(rows[1], "Found first DEVICE in line 2 of C:\\CONFIG.SYS.");
  EXPECT_EQ(rows[2], "Found DEVICE TARPIN.SYS in line 100000 of C:\\CONFIG.SYS.");
  EXPECT_EQ(rows[3], "Parameters are \"/BIG\"");

  std::vector<std::string> expected = each;
  expected.pop_back();
  expected.insert(expected.begin() + 1, "Device=C:\\TARPIN\\TARPIN.SYS /BIG");
  // A plain comparison, since EXPECT_EQ would print both texts, about four megabytes each, on a
  // failure.
  EXPECT_TRUE(r.file_text('C', "CONFIG.SYS") == lines(expected));
  EXPECT_TRUE(r.file_text('C', "CONFIG.TRP") == config);
}

TEST(LargeConfig, NoDriverLineScansEveryLine) {
  const std::vector<std::string> each = many_lines();
  const std::string config = lines(each);
  tests::Scenario s = installer_scenario(config);
  // With no driver line there is no move question, so one Enter for the parameter field is enough.
  s.type(choose_drive_c() + std::vector<KeyEvent>{keys::enter});
  const tests::Result r = tests::run(s);
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  const std::vector<std::string> rows = window_rows(r.screens[2]);
  EXPECT_EQ(rows[1], "Found first DEVICE in line 2 of C:\\CONFIG.SYS.");
  EXPECT_EQ(rows[2], "No DEVICE TARPIN.SYS found in C:\\CONFIG.SYS.");
  std::vector<std::string> expected = each;
  expected.insert(expected.begin() + 1, "Device=C:\\TARPIN\\TARPIN.SYS ");
  EXPECT_TRUE(r.file_text('C', "CONFIG.SYS") == lines(expected));
}

}  // namespace
}  // namespace installer::testing
