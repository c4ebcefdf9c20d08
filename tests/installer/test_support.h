// What the installer's scenario tests share: a drive C that holds the driver in C:\TARPIN and
// is the current drive, the keys of the usual answers, and readers for the screen below the
// title.
#ifndef QUORVEL_INSTALLER_TEST_SUPPORT_H
#define QUORVEL_INSTALLER_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "installer/installer.h"
#include "machine/machine.h"
#include "scenario.h"

namespace installer::testing {

using emulator::KeyEvent;
using emulator::Screen;
namespace keys = emulator::keys;

// Rows of the 80x25 title screen.
constexpr int title_row = 12;
constexpr int hint_row = 14;
constexpr int separator_row = 15;
constexpr int window_top = 16;
constexpr int window_left = 1;

inline const std::string driver_path = "C:\\TARPIN\\TARPIN.SYS";
inline const std::string escape_message = "You pressed ESC - program terminated.";

inline std::string device_line(const std::string& parameters) {
  return "Device=" + driver_path + " " + parameters + "\r\n";
}

// The lines, each ended with CR LF.
inline std::string lines(const std::vector<std::string>& each) {
  std::string text;
  for (const std::string& line : each)
    text += line + "\r\n";
  return text;
}

// Drive C with the driver, started from C:\TARPIN; CONFIG.SYS when given.
inline tests::Scenario installer_scenario(std::optional<std::string> config_sys = std::nullopt) {
  tests::Scenario s;
  s.entry = installer::installer_main;
  tests::DriveSpec& c = s.drive('C');
  c.file("TARPIN\\TARPIN.SYS", "driver");
  c.current_directory = "TARPIN";
  if (config_sys) c.file("CONFIG.SYS", *config_sys);
  return s;
}

// Drive C chosen at the drive prompt.
inline std::vector<KeyEvent> choose_drive_c() {
  return {keys::character('c'), keys::enter};
}

inline std::vector<KeyEvent> operator+(std::vector<KeyEvent> a, const std::vector<KeyEvent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The window's rows as text (the title's rows left out), from the window's left column on.
inline std::vector<std::string> window_rows(const Screen& screen) {
  std::vector<std::string> rows;
  for (int r = window_top; r < screen.rows; ++r) {
    std::string text = tests::row(screen, r);
    rows.push_back(text.size() > 1 ? text.substr(1) : std::string());
  }
  return rows;
}

// The window's rows up to the last one that is not empty.
inline std::vector<std::string> window_text(const Screen& screen) {
  std::vector<std::string> rows = window_rows(screen);
  while (!rows.empty() && rows.back().empty())
    rows.pop_back();
  return rows;
}

// Index in window_rows of the last row that begins with `prefix` (blanks at its end do not
// count); -1 when none does.
inline int last_row_starting(const Screen& screen, std::string prefix) {
  prefix.erase(prefix.find_last_not_of(' ') + 1);  // rows are read without their end blanks
  const std::vector<std::string> rows = window_rows(screen);
  for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i) {
    if (rows[i].rfind(prefix, 0) == 0) return i;
  }
  return -1;
}

// A run that ended through fatal_exit right after the row that begins with `above`: the message's
// rows below it (after `gap` empty rows), then one empty row, and exit code 1.
inline void expect_fatal_rows(const tests::Result& r, const std::string& above, size_t gap,
                              const std::vector<std::string>& message) {
  ASSERT_TRUE(r.ended) << r.describe();
  EXPECT_EQ(r.exit_code, 1) << r.describe();
  const std::vector<std::string> rows = window_rows(r.final_screen);
  const int found = last_row_starting(r.final_screen, above);
  ASSERT_GE(found, 0) << r.describe();
  const size_t q = static_cast<size_t>(found);
  // The message's rows and the empty row after them always fit: the window scrolls for them.
  ASSERT_LT(q + gap + message.size() + 1, rows.size() + 1) << r.describe();
  for (size_t i = 1; i <= gap; ++i)
    EXPECT_EQ(rows[q + i], "") << r.describe();
  for (size_t i = 0; i < message.size(); ++i) {
    EXPECT_EQ(rows[q + 1 + gap + i], message[i]) << r.describe();
  }
  const size_t empty_row = q + 1 + gap + message.size();
  EXPECT_EQ(rows[empty_row], "") << r.describe();
  // The program's end leaves the cursor at the start of the row after the empty one.
  EXPECT_EQ(r.final_screen.cursor_row, window_top + static_cast<int>(empty_row) + 1)
      << r.describe();
  EXPECT_EQ(r.final_screen.cursor_column, window_left) << r.describe();
}

// After a question or prompt: its own line end leaves one empty row before the message.
inline void expect_fatal_after(const tests::Result& r, const std::string& question,
                               const std::vector<std::string>& message) {
  expect_fatal_rows(r, question, 1, message);
}

// After a row of output that was not ended, such as the scan's progress line.
inline void expect_fatal_below(const tests::Result& r, const std::string& above,
                               const std::vector<std::string>& message) {
  expect_fatal_rows(r, above, 0, message);
}

inline machine::Registers dos_request(std::uint8_t ah, std::uint8_t al) {
  machine::Registers r{};
  r.ah = ah;
  r.al = al;
  return r;
}

// The file `name` read through the emulated DOS on a fresh PC whose drive C: is the run's drive;
// nothing when DOS cannot open it.
inline std::optional<std::string> dos_file(const tests::Result& r, const char* name) {
  emulator::Config config;
  config.drives[2].kind = emulator::DriveKind::directory;
  config.drives[2].host_path = r.drives->host_directory('C');
  emulator::pc().reset(config);
  machine::Registers open = dos_request(0x3D, 0);
  open.dx_pointer = const_cast<char*>(name);
  machine::call_interrupt(0x21, open);
  if (open.carry) return std::nullopt;
  std::string bytes;
  for (;;) {
    char buffer[512];
    machine::Registers read = dos_request(0x3F, 0);
    read.bx = open.ax;
    read.cx = sizeof buffer;
    read.dx_pointer = buffer;
    machine::call_interrupt(0x21, read);
    if (read.carry || read.ax == 0) break;
    bytes.append(buffer, read.ax);
  }
  machine::Registers close = dos_request(0x3E, 0);
  close.bx = open.ax;
  machine::call_interrupt(0x21, close);
  return bytes;
}

}  // namespace installer::testing

#endif
