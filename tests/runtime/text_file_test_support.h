// Shared set-up for the text-file tests: a fresh emulated PC whose drive C is a temporary host
// directory, and file variables bound to names on it.
#ifndef QUORVEL_RUNTIME_TEXT_FILE_TEST_SUPPORT_H
#define QUORVEL_RUNTIME_TEXT_FILE_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emulator/testing/testing.h"
#include "runtime/dos.h"
#include "runtime/text_file.h"
#include "scenario.h"

namespace runtime::test_support {

class TextFiles : public ::testing::Test {
 protected:
  // Drive C holds `files` (DOS name, contents); the DOS handlers are installed as at program
  // start, so that critical errors come back as 150 and up.
  void start(const std::vector<std::pair<std::string, std::string>>& files = {},
             void (*adjust)(tests::Scenario&) = nullptr) {
    tests::Scenario scenario;
    tests::DriveSpec& c = scenario.drive('C');
    for (const auto& [name, contents] : files)
      c.file(name, contents);
    if (adjust != nullptr) adjust(scenario);
    pc_ = std::make_unique<tests::FreshPc>(scenario);
    install_dos_handlers();
  }

  // A file variable bound to `name`, opened for reading (the open must succeed).
  FileVar& reading(const char* name) {
    bind(file_, name);
    EXPECT_EQ(open_for_reading(file_), 0) << name;
    return file_;
  }

  // What DOS has been given of the file, as the next request by name would find it.
  std::string on_disk(const std::string& name) const {
    emulator::testing::settle_files();
    return pc_->drives().file_text('C', name);
  }

  FileVar file_{};
  std::unique_ptr<tests::FreshPc> pc_;
};

// Every line of the file as read_line gives them, reading while at_end is false.
inline std::vector<std::string> read_all_lines(FileVar& f) {
  std::vector<std::string> lines;
  for (int guard = 0; !at_end(f) && guard < 10000; ++guard) {
    BoundedString line{};
    uint16_t error = read_line(f, line);
    EXPECT_EQ(error, 0);
    if (error != 0) break;
    lines.emplace_back(reinterpret_cast<const char*>(line.chars), line.length);
  }
  return lines;
}

inline std::string text_of(const BoundedString& s) {
  return std::string(reinterpret_cast<const char*>(s.chars), s.length);
}

}  // namespace runtime::test_support

#endif
