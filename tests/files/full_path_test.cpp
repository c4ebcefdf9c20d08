// Full paths from drive, current directories, dots and backslashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "files/emulated_drives.h"
#include "files/files.h"
#include "kwtools/test_strings.h"

namespace files {
namespace {

using test_strings::string_of;
using test_strings::text_of;

using FullPath = files_testing::EmulatedDrives;

// Checks full_path, which completes a DOS name with drive and current directory, resolves dots and
// changes a to z into capitals. Most tests pass rows of name and expected path to
// expect_full_paths, which converts to and from the runtime's string type. The base fixture makes
// C the current drive, in TOOLS\TARPIN, and leaves A at its root. A test that needs other current
// directories changes config_ and calls start again, because the emulated PC takes them over at
// its reset.
struct Case {
  std::string name;
  std::string expected;
};

void expect_full_paths(const std::vector<Case>& cases) {
  for (const Case& test : cases) {
    EXPECT_EQ(text_of(full_path(string_of(test.name))), test.expected) << test.name;
  }
}

// "C:.." starts from the current directory and loses TARPIN, while "C:\\.." starts at the root,
// where there is nothing to lose. "C:" and the empty name add nothing to the current directory,
// and the result then ends in a backslash.
TEST_F(FullPath, CurrentDriveAndDirectoryAndDotsResolved) {
  expect_full_paths({
      {"TARPIN.SYS", "C:\\TOOLS\\TARPIN\\TARPIN.SYS"},
      {"a:\\dos\\..\\config.sys", "A:\\CONFIG.SYS"},
      {"a:x", "A:\\X"},
      {"..\\x", "C:\\TOOLS\\X"},
      {".\\x", "C:\\TOOLS\\TARPIN\\X"},
      {"C:..", "C:\\TOOLS"},
      {"C:\\..", "C:\\"},
      {"\\", "C:\\"},
      {"C:", "C:\\TOOLS\\TARPIN\\"},
      {"", "C:\\TOOLS\\TARPIN\\"},
      {"C:\\DIR\\", "C:\\DIR\\"},
  });
}

// Four ".." are more than the two levels of TOOLS\TARPIN; the extra ones stay at the root. A final
// "." goes together with the backslash before it, so "b\\." ends as "B".
TEST_F(FullPath, MoreDotsAndBackslashes) {
  expect_full_paths({
      {"..\\..\\..\\..\\x", "C:\\X"},
      {"c:\\a\\.\\b\\.", "C:\\A\\B"},
      {"c:\\a\\b\\..\\..", "C:\\"},
      {"c:\\a\\..\\", "C:\\"},
      {"c:\\a\\\\b", "C:\\A\\\\B"},  // empty names are not DOS's business here
      {"c:\\...\\x", "C:\\...\\X"},  // three dots are a name like any other
      {"c:\\.x\\y.", "C:\\.X\\Y."},
      {"..", "C:\\TOOLS"},
      {"c:tarpin.sys", "C:\\TOOLS\\TARPIN\\TARPIN.SYS"},
  });
}

// D does not exist in this setup, so "d:x\\..\\y" starts from its root: X is added, ".." takes it
// away again, and Y remains.
TEST_F(FullPath, ADriveThatDosDoesNotKnowGetsNoCurrentDirectory) {
  expect_full_paths({
      {"Q:X", "Q:\\X"},
      {"d:x\\..\\y", "D:\\Y"},
      {"1:x", "1:\\X"},  // no letter at all: left as it is
  });
}

// The literals are split because the b would otherwise be read as another hex digit of \x84.
TEST_F(FullPath, OnlyAToZChange) {
  expect_full_paths({
      {"c:\\\x84"
       "b",
       "C:\\\x84"
       "B"},  // ä stays, b becomes B
      {"c:\\\xE1\x81.{}", "C:\\\xE1\x81.{}"},
  });
}

TEST_F(FullPath, ADrivesOwnCurrentDirectoryAndTheCurrentDrive) {
  std::filesystem::create_directories(root_ / "A" / "DOS");
  config_.drives[0].current_directory = "DOS";
  config_.current_drive = 0;
  // Without this second reset the PC would still have C as current drive and A at its root.
  start();
  expect_full_paths({
      {"x", "A:\\DOS\\X"},
      {"c:x", "C:\\TOOLS\\TARPIN\\X"},
      {"a:..\\x", "A:\\X"},
  });
}

TEST_F(FullPath, BareNameInTheLongestCurrentDirectory) {
  // 63 characters: the most a DOS current directory holds.
  std::string directory = "DIRNAME1\\DIRNAME2\\DIRNAME3\\DIRNAME4\\DIRNAME5\\DIRNAME6\\ABCDE.FGH";
  // Six names of 8 with their backslashes make 54, and ABCDE.FGH adds 9.
  ASSERT_EQ(directory.size(), 63u);
  std::string host = directory;
  std::replace(host.begin(), host.end(), '\\', '/');
  std::filesystem::create_directories(root_ / "C" / host);
  config_.drives[2].current_directory = directory;
  start();
  std::string expected = "C:\\" + directory + "\\TARPIN.SYS";
  // 3 for "C:\", 63 for the directory, 1 for the backslash and 10 for TARPIN.SYS.
  EXPECT_EQ(expected.size(), 77u);
  expect_full_paths({{"TARPIN.SYS", expected}, {"c:tarpin.sys", expected}});
}

TEST_F(FullPath, KeepsTheFirst255Characters) {
  std::string name = "\\" + std::string(300, 'n');
  // "C:\" and 252 letters fill the 255 characters; the rest is cut off.
  EXPECT_EQ(text_of(full_path(string_of(name))), "C:\\" + std::string(252, 'N'));

  std::string long_name(250, 'm');
  // The current directory takes 16 characters in front, so 266 are cut to 255 and 239 of the 250
  // letters remain.
  std::string built = "C:\\TOOLS\\TARPIN\\" + std::string(250, 'M');
  EXPECT_EQ(text_of(full_path(string_of(long_name))), built.substr(0, 255));

  // A trailing colon at the limit gets no backslash: there is no room for it.
  std::string colon = "c:\\" + std::string(251, 'k') + ":";
  EXPECT_EQ(text_of(full_path(string_of(colon))), "C:\\" + std::string(251, 'K') + ":");
  // The same ending with room to spare does get its backslash.
  EXPECT_EQ(text_of(full_path(string_of("c:\\k:"))), "C:\\K:\\");
}

TEST_F(FullPath, LeavesLastDosErrorAlone) {
  // One name has an unknown drive, the other is ordinary; neither may change the planted value.
  last_dos_error = 1234;
  full_path(string_of("q:x"));
  full_path(string_of("x"));
  EXPECT_EQ(last_dos_error, 1234);
}

}  // namespace
}  // namespace files
