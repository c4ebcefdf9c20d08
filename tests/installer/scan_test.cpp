// The scan of CONFIG.SYS and its report, on the emulated PC.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "installer/config_update.h"
#include "installer/test_support.h"

namespace installer::testing {
namespace {

const std::string searching = "Searching for DEVICE TARPIN.SYS in C:\\CONFIG.SYS line ";

// The report lines for what the scan should have found.
std::vector<std::string> report(int first_device_line, int driver_line,
                                const std::string& parameters) {
  std::vector<std::string> rows;
  if (first_device_line != 0) {
    rows.push_back("Found first DEVICE in line " + std::to_string(first_device_line) +
                   " of C:\\CONFIG.SYS.");
  } else {
    rows.push_back("No DEVICE found in C:\\CONFIG.SYS.");
  }
  if (driver_line != 0) {
    rows.push_back("Found DEVICE TARPIN.SYS in line " + std::to_string(driver_line) +
                   " of C:\\CONFIG.SYS.");
    rows.push_back("Parameters are \"" + parameters + "\"");
  } else {
    rows.push_back("No DEVICE TARPIN.SYS found in C:\\CONFIG.SYS.");
  }
  return rows;
}

struct ScanCase {
  const char* name;
  std::string config_sys;
  int first_device_line;
  int driver_line;
  std::string parameters;
  // A line that is neither the driver line nor lost: the new CONFIG.SYS still holds it.
  std::optional<std::string> kept_line = std::nullopt;
};

TEST(Scan, FindsFirstDeviceAndDriverLine) {
  const std::string long_remark = "REM " + std::string(296, 'x');
  const std::string name_beyond_255 = "DEVICE=C:\\" + std::string(250, 'D') + "\\TARPIN.SYS /F";
  const ScanCase cases[] = {
      {"empty file", "", 0, 0, ""},
      {"no DEVICE line", lines({"FILES=30", "BUFFERS=20", "INSTALL=C:\\TARPIN\\TARPIN.SYS"}), 0, 0,
       ""},
      {"DEVICEHIGH after two other DEVICE lines",
       lines({"DEVICE=C:\\DOS\\HIMEM.SYS", "DEVICE=C:\\DOS\\EMM386.EXE", "FILES=30",
              "DEVICEHIGH=C:\\TARPIN\\TARPIN.SYS /X"}),
       1, 4, "/X"},
      {"lower case with blanks", lines({"FILES=30", "   device=c:\\tarpin\\tarpin.sys   /a  "}), 2,
       2, "/a"},
      {"parameter right after the name", lines({"DEVICE=C:\\TARPIN\\TARPIN.SYS/A"}), 1, 1, "/A"},
      {"tab after the name", lines({"DEVICE=C:\\TARPIN\\TARPIN.SYS\t/T 2"}), 1, 1, "/T 2"},
      {"name alone", lines({"DEVICE=C:\\TARPIN\\TARPIN.SYS"}), 1, 1, ""},
      {"name within a longer name", lines({"DEVICE=C:\\OLD\\XTARPIN.SYSTEM /Q"}), 1, 1, "TEM /Q"},
      {"remark", lines({"REM DEVICE=C:\\TARPIN\\TARPIN.SYS"}), 0, 0, ""},
      {"short lines", lines({"DEVIC", "", "DEVICE", "DEV"}), 3, 0, ""},
      {"two driver lines",
       lines({"DEVICE=C:\\DOS\\HIMEM.SYS", "DEVICE=C:\\ONE\\TARPIN.SYS /1",
              "DEVICE=C:\\TWO\\TARPIN.SYS /2"}),
       1, 2, "/1"},
      {"300-character line counts once", lines({long_remark, "DEVICE=C:\\TARPIN\\TARPIN.SYS /P"}),
       2, 2, "/P"},
      {"name beyond the first 255 characters", lines({name_beyond_255}), 1, 0, ""},
      {"Ctrl-Z in the middle",
       "FILES=30\r\n\x1A"
       "DEVICE=C:\\TARPIN\\TARPIN.SYS /Z\r\n",
       0, 0, ""},
      {"LF-only lines",
       "FILES=30\nDEVICE=C:\\DOS\\HIMEM.SYS\nDEVICE=C:\\TARPIN\\TARPIN.SYS /L\nBUFFERS=9\n", 2, 3,
       "/L"},
      {"last line without line end", "FILES=30\r\nDEVICE=C:\\TARPIN\\TARPIN.SYS /E", 2, 2, "/E"},
      // Upper-cased through code page 437's table, which makes the small e with circumflex a
      // plain E; the parameters keep their letters as written.
      {"keyword with an accented letter", lines({"d\x88vice=c:\\x\\tarpin.sys /\x82"}), 1, 1,
       "/\x82"},
      // One letter off at either end of the keyword: no DEVICE line, left where it stands.
      {"keyword's first letter off", lines({"XEVICE=C:\\OLD\\TARPIN.SYS /Q"}), 0, 0, "",
       "XEVICE=C:\\OLD\\TARPIN.SYS /Q"},
      {"keyword's last letter off", lines({"DEVICX=C:\\OLD\\TARPIN.SYS /Q"}), 0, 0, "",
       "DEVICX=C:\\OLD\\TARPIN.SYS /Q"},
      {"keyword without its first letter", lines({"EVICE=C:\\OLD\\TARPIN.SYS /Q"}), 0, 0, "",
       "EVICE=C:\\OLD\\TARPIN.SYS /Q"},
      // One letter off at either end of the driver's name: another driver's line, which stays.
      {"name's first letter off", lines({"DEVICE=C:\\X\\MARPIN.SYS /Q"}), 1, 0, "",
       "DEVICE=C:\\X\\MARPIN.SYS /Q"},
      {"name's last letter off", lines({"DEVICE=C:\\X\\TARPIN.SYX /Q"}), 1, 0, "",
       "DEVICE=C:\\X\\TARPIN.SYX /Q"},
      {"name without its first letter", lines({"DEVICE=C:\\X\\ARPIN.SYS /Q"}), 1, 0, "",
       "DEVICE=C:\\X\\ARPIN.SYS /Q"},
      {"name without its last letter", lines({"DEVICE=C:\\X\\TARPIN.SY"}), 1, 0, "",
       "DEVICE=C:\\X\\TARPIN.SY"},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    tests::Scenario s = installer_scenario(c.config_sys);
    s.type(choose_drive_c());
    if (c.driver_line > c.first_device_line) s.type(keys::enter);  // the move question
    s.type(keys::enter);                                           // the parameter field
    const tests::Result r = tests::run(s);
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    ASSERT_GE(r.screens.size(), 3u) << r.describe();
    const std::vector<std::string> rows = window_rows(r.screens[2]);
    const std::vector<std::string> expected =
        report(c.first_device_line, c.driver_line, c.parameters);
    // The report stands where the progress line was, right below the drive prompt.
    const std::vector<std::string> shown(rows.begin() + 1, rows.begin() + 1 + expected.size());
    EXPECT_EQ(shown, expected);
    // The parameters found are the field's initial text.
    const Screen& at_field = r.screens.back();
    const int field = last_row_starting(at_field, "Parameters for TARPIN.SYS: ");
    ASSERT_GE(field, 0) << r.describe();
    std::string field_text = "Parameters for TARPIN.SYS: " + c.parameters;
    field_text.erase(field_text.find_last_not_of(' ') + 1);
    EXPECT_EQ(window_rows(at_field)[field], field_text);
    if (c.kept_line) {
      const std::string config = r.file_text('C', "CONFIG.SYS");
      EXPECT_NE(config.find(*c.kept_line + "\r\n"), std::string::npos) << config;
    }
  }
}

TEST(Scan, CreatedFileHoldsOneRemark) {
  tests::Scenario s = installer_scenario();
  s.type(choose_drive_c() + std::vector<KeyEvent>{keys::enter, keys::enter});
  const tests::Result r = tests::run(s);
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  const std::vector<std::string> rows = window_rows(r.screens[3]);
  EXPECT_EQ(rows[1], "C:\\CONFIG.SYS not found. Create ? Yes");
  const std::vector<std::string> expected = report(0, 0, "");
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 2, rows.begin() + 4), expected);
  EXPECT_EQ(rows[4], "Parameters for TARPIN.SYS:");
  const std::string remark = "REM *** CONFIG.SYS created by QUORVEL ***\r\n";
  EXPECT_EQ(r.file_text('C', "CONFIG.TRP"), remark);
  EXPECT_EQ(r.file_text('C', "CONFIG.SYS"), device_line("") + remark);
}

TEST(Scan, CreateFailsOnWriteProtectedDrive) {
  tests::Scenario s = installer_scenario();
  s.drive('C').write_protected = true;
  s.type(choose_drive_c() + std::vector<KeyEvent>{keys::enter});
  const tests::Result r = tests::run(s);
  expect_fatal_after(r, "C:\\CONFIG.SYS not found. Create ? Yes", {"Can't create C:\\CONFIG.SYS"});
  EXPECT_FALSE(r.exists('C', "CONFIG.SYS"));
}

TEST(Scan, ParametersAfterTheName) {
  const std::pair<std::string, std::string> cases[] = {
      {"DEVICE=C:\\TARPIN\\TARPIN.SYS /X", "/X"},
      {"DEVICE=C:\\TARPIN\\TARPIN.SYS/A", "/A"},
      {"DEVICE=C:\\TARPIN\\TARPIN.SYSx", "x"},
      {"DEVICE=C:\\TARPIN\\TARPIN.SYS", ""},
      {"DEVICE=C:\\TARPIN\\TARPIN.SYS \t /a b \t", "/a b"},
      {"TARPIN.SYS 1", "1"},
  };
  for (const auto& [line, expected] : cases) {
    const runtime::BoundedString s = runtime::make_string(line.c_str());
    const uint8_t position = static_cast<uint8_t>(line.find("TARPIN.SYS") + 1);
    const runtime::BoundedString p = parameters_after_name(s, position);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.chars), p.length), expected) << line;
  }
}

// Lines of exactly 128 bytes with their line end, so that every line takes one DOS read.
std::string lines_of_one_buffer(int count) {
  std::vector<std::string> each;
  for (int i = 1; i <= count; ++i)
    each.push_back("REM " + std::string(122, 'a' + i % 26));
  return lines(each);
}

TEST(Scan, ProgressCounterStandsInPlace) {
  const std::string config = lines_of_one_buffer(120);
  // The run in which the first read fails tells which request that read is.
  tests::Scenario probe = installer_scenario(config);
  probe.type(choose_drive_c()).fail_function(0x3F, 5);
  const tests::Result first = tests::run(probe);
  expect_fatal_below(first, searching + "1", {"Error while reading."});
  const int first_read = first.file_requests;
  ASSERT_GT(first_read, 0);

  for (int failing_line : {2, 9, 10, 12, 99, 100, 120}) {
    SCOPED_TRACE("read of line " + std::to_string(failing_line) + " fails");
    tests::Scenario s = installer_scenario(config);
    s.type(choose_drive_c()).fail_request(first_read + failing_line - 1, 5);
    const tests::Result r = tests::run(s);
    // One progress row only, holding the number of the line being read and nothing of the
    // numbers before it.
    expect_fatal_below(r, searching + std::to_string(failing_line), {"Error while reading."});
    EXPECT_EQ(window_rows(r.final_screen)[1], searching + std::to_string(failing_line));
    EXPECT_EQ(r.file_text('C', "CONFIG.SYS"), config);
  }
}

TEST(Scan, ProgressLineGivesWayToReport) {
  tests::Scenario s = installer_scenario(lines_of_one_buffer(40));
  s.type(choose_drive_c() + std::vector<KeyEvent>{keys::enter});
  const tests::Result r = tests::run(s);
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  const std::vector<std::string> rows = window_text(r.screens[2]);
  ASSERT_EQ(rows.size(), 4u) << r.describe();
  EXPECT_EQ(rows[1], "No DEVICE found in C:\\CONFIG.SYS.");
  EXPECT_EQ(rows[2], "No DEVICE TARPIN.SYS found in C:\\CONFIG.SYS.");
  EXPECT_EQ(rows[3], "Parameters for TARPIN.SYS:");
}

}  // namespace
}  // namespace installer::testing
