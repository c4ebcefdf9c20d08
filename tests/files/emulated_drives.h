// For tests: a fresh emulated PC whose drives are temporary host directories.
//   A: a directory drive, current directory the root
//   B: a floppy drive without a diskette
//   C: a directory drive holding TOOLS\TARPIN\TARPIN.SYS, current directory TOOLS\TARPIN, current
// D: and beyond do not exist.
#ifndef QUORVEL_FILES_EMULATED_DRIVES_H
#define QUORVEL_FILES_EMULATED_DRIVES_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/xattr.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "emulator/core/emulator.h"
#include "runtime/dos.h"

namespace files_testing {

class EmulatedDrives : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorvel-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ / "A");
    std::filesystem::create_directories(root_ / "C" / "TOOLS" / "TARPIN");
    write_host_file("C/TOOLS/TARPIN/TARPIN.SYS", "driver");
    config_.drives[0] = {emulator::DriveKind::directory, (root_ / "A").string(), false, {}};
    config_.drives[1] = {emulator::DriveKind::no_medium, {}, false, {}};
    config_.drives[2] = {emulator::DriveKind::directory, (root_ / "C").string(), false,
                         "TOOLS\\TARPIN"};
    config_.current_drive = 2;
    start();
  }

  void TearDown() override { std::filesystem::remove_all(root_); }

  // Program-load state for config_, with critical errors coming back as 150 + code.
  void start() {
    emulator::pc().reset(config_);
    runtime::install_dos_handlers();
  }

  // Whether the host filesystem keeps the hidden, system and archive bits (the emulator stores
  // them in an extended attribute; read-only lives in the permissions everywhere).
  bool host_keeps_dos_attributes() {
    const std::filesystem::path probe = root_ / "xattr-probe";
    write_host_file("xattr-probe", "");
    bool kept = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    std::filesystem::remove(probe);
    return kept;
  }

  // A file below the temporary root, e.g. "C/CONFIG.SYS".
  void write_host_file(const std::string& path, const std::string& content) {
    std::ofstream(root_ / path, std::ios::binary) << content;
  }

  std::filesystem::path root_;
  emulator::Config config_;
};

}  // namespace files_testing

#endif
