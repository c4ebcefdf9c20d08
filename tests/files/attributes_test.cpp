// Reading and setting DOS attributes, and the error they leave.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/emulated_drives.h"
#include "files/files.h"

namespace files {
namespace {

class Attributes : public files_testing::EmulatedDrives {
 protected:
  // The base goes first because it creates root_; with root_ still empty these paths would be
  // relative to the working directory.
  void SetUp() override {
    EmulatedDrives::SetUp();
    std::filesystem::create_directories(root_ / "C" / "DOS");
    write_host_file("C/CONFIG.TRP", "REM\r\n");
  }

  FileVar bound(const char* name) {
    FileVar file{};
    runtime::bind(file, name);
    return file;
  }
};

TEST_F(Attributes, OfMissingNames) {
  struct Case {
    const char* name;
    uint16_t error;
  };
  const Case cases[] = {
      {"C:\\NONE.TRP", 2},
      {"C:\\NODIR\\CONFIG.TRP", 3},
  };
  for (const Case& test : cases) {
    // Reset before each of the two calls, so set_attributes cannot pass on the code that
    // get_attributes left. DOS gives 2 for a missing file and 3 for a missing directory on the way
    // to it.
    last_dos_error = 0;
    EXPECT_EQ(get_attributes(bound(test.name)), 0) << test.name;
    EXPECT_EQ(last_dos_error, test.error) << test.name;
    last_dos_error = 0;
    set_attributes(bound(test.name), 0);
    EXPECT_EQ(last_dos_error, test.error) << test.name;
  }
}

TEST_F(Attributes, OfADirectory) {
  // 77 plays a stale error that a success has to replace with 0.
  last_dos_error = 77;
  EXPECT_EQ(get_attributes(bound("C:\\DOS")) & attribute_directory, attribute_directory);
  EXPECT_EQ(last_dos_error, 0);
}

void expect_set_then_get(const FileVar& file, uint16_t value) {
  last_dos_error = 77;
  set_attributes(file, value);
  EXPECT_EQ(last_dos_error, 0);
  last_dos_error = 77;
  // Compares the whole low byte, so an attribute that was not asked for fails the test too.
  EXPECT_EQ(get_attributes(file) & 0xFF, value);
  EXPECT_EQ(last_dos_error, 0);
}

TEST_F(Attributes, ReadOnlySetThenGet) {
  FileVar file = bound("C:\\CONFIG.TRP");
  expect_set_then_get(file, attribute_read_only);
  expect_set_then_get(file, 0);
}

TEST_F(Attributes, EveryBitSetThenGet) {
  if (!host_keeps_dos_attributes())
    GTEST_SKIP() << "the host filesystem keeps no extended attributes";
  const uint16_t values[] = {
      attribute_read_only,
      attribute_hidden,
      attribute_system,
      attribute_archive,
      attribute_read_only | attribute_hidden | attribute_system | attribute_archive,
      0,
  };
  FileVar file = bound("C:\\CONFIG.TRP");
  // The values follow one another on the same file, so each call must also clear bits: hidden
  // comes after read-only and has to replace it.
  for (uint16_t value : values)
    expect_set_then_get(file, value);
}

TEST_F(Attributes, OfAnOpenFile) {
  FileVar file = bound("C:\\CONFIG.TRP");
  ASSERT_EQ(runtime::open_for_reading(file), 0);
  set_attributes(file, attribute_read_only);
  EXPECT_EQ(last_dos_error, 0);
  EXPECT_EQ(get_attributes(file) & 0xFF, attribute_read_only);
  EXPECT_EQ(runtime::close(file), 0);
}

TEST_F(Attributes, ASuccessAfterAFailureClearsTheError) {
  get_attributes(bound("C:\\NONE.TRP"));
  ASSERT_EQ(last_dos_error, 2);
  set_attributes(bound("C:\\CONFIG.TRP"), 0);
  EXPECT_EQ(last_dos_error, 0);
  get_attributes(bound("C:\\NONE.TRP"));
  ASSERT_EQ(last_dos_error, 2);
  get_attributes(bound("C:\\CONFIG.TRP"));
  EXPECT_EQ(last_dos_error, 0);
}

TEST_F(Attributes, OnADriveWithoutMedium) {
  EXPECT_EQ(get_attributes(bound("B:\\CONFIG.SYS")), 0);
  // Critical errors arrive as 150 plus the DOS code: not ready (2) gives 152, general failure (12)
  // gives 162.
  EXPECT_TRUE(last_dos_error == 152 || last_dos_error == 162) << last_dos_error;
}

}  // namespace
}  // namespace files
