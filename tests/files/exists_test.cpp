// Whether a file or a directory exists, on every kind of drive.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "emulator/core/emulator.h"
#include "emulator/testing/testing.h"
#include "files/emulated_drives.h"
#include "files/files.h"
#include "kwtools/test_strings.h"

namespace files {
namespace {

using test_strings::string_of;
using namespace std::string_literals;

// Checks directory_exists, file_exists, their _z forms and dos_call_on_name, each time looking at
// the answer and at the DOS error. The table tests walk through Case rows: they plant a stale
// error, make one call and leave the error to expect_error. Names without a drive start from
// TOOLS\TARPIN on C, the current directory that the base fixture sets up. The emulator's count of
// open handles shows whether looking for a directory left one behind.
class Exists : public files_testing::EmulatedDrives {
 protected:
  void SetUp() override {
    EmulatedDrives::SetUp();
    std::filesystem::create_directories(root_ / "C" / "DOS");
    write_host_file("C/CONFIG.SYS", "REM\r\n");
  }
};

constexpr uint16_t any_error = 0xFFFF;

// The name is a std::string because some rows hold a NUL in the middle, which a plain character
// pointer would end at.
struct Case {
  std::string name;
  bool exists;
  uint16_t error;  // any_error: some non-zero code
};

void expect_error(uint16_t error, const std::string& name) {
  if (error == any_error) {
    EXPECT_NE(last_dos_error, 0) << name;
  } else {
    EXPECT_EQ(last_dos_error, error) << name;
  }
}

TEST_F(Exists, DirectoryExistsOpensNulInTheDirectory) {
  // The s suffix keeps the characters behind an embedded NUL. "..\\..\\TOOLS" climbs from
  // TOOLS\TARPIN to the root and finds TOOLS there. The last two rows are both 255 characters
  // long, the second as 3 + 252.
  const Case cases[] = {
      {"C:\\", true, 0},
      {"C:", true, 0},
      {"c:\\dos", true, 0},
      {"C:\\DOS\\", true, 0},
      {"", true, 0},        // the root of the current drive
      {"TOOLS", false, 3},  // relative to TOOLS\TARPIN, where there is no TOOLS
      {"..\\..\\TOOLS", true, 0},
      {"A:\\", true, 0},
      {"C:\\MISSING", false, 3},
      {"C:\\MISSING\\", false, 3},
      {"C:\\CONFIG.SYS", false, any_error},  // a file is no directory
      {"C:\\TOOLS\\TARPIN\\TARPIN.SYS", false, any_error},
      {"Q:\\", false, any_error},
      {"C:\\DOS\0MISSING"s, true, 0},  // DOS sees the name up to the NUL
      {std::string(255, 'D'), false, any_error},
      {"C:\\" + std::string(252, '\\'), false, any_error},
  };
  for (const Case& test : cases) {
    // No row expects 4321, so a row with an exact code, 0 included, passes only when the call
    // wrote that code.
    last_dos_error = 4321;
    EXPECT_EQ(directory_exists(string_of(test.name)), test.exists) << test.name;
    expect_error(test.error, test.name);
    // Checked on failing rows as well, since an early way out could also leave a handle open.
    EXPECT_EQ(emulator::testing::open_handles(), 0) << test.name;
  }
}

TEST_F(Exists, DirectoryExistsOnADriveWithoutMediumIsACriticalError) {
  // The root, the bare drive and a directory must all fail with the medium's error and not with a
  // missing path.
  for (const char* name : {"B:\\", "B:", "B:\\DOS"}) {
    EXPECT_FALSE(directory_exists(string_of(name))) << name;
    EXPECT_TRUE(last_dos_error == 152 || last_dos_error == 162) << name << ": " << last_dos_error;
  }
}

TEST_F(Exists, DirectoryExistsManyTimesLeavesNoHandleOpen) {
  // A DOS process has 20 handles by default, so a leak of one per call would use them up long
  // before 200.
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(directory_exists(string_of("C:\\"))) << "call " << i;
    ASSERT_EQ(emulator::testing::open_handles(), 0) << "call " << i;
  }
}

TEST_F(Exists, DirectoryExistsZTakesTheNameAsItStands) {
  EXPECT_TRUE(directory_exists_z("C:\\DOS"));
  EXPECT_TRUE(directory_exists_z(nullptr));  // like the empty name
  // The trailing backslash asks for a directory named CONFIG.SYS, but the fixture made a file of
  // that name.
  EXPECT_FALSE(directory_exists_z("C:\\CONFIG.SYS\\"));
  EXPECT_NE(last_dos_error, 0);
}

TEST_F(Exists, FileExistsForFilesAndDirectories) {
  // Here directories count as existing, while the empty name does not, the reverse of its answer
  // in directory_exists. C:\AUTOEXEC.BAT gives 2 because just the file is missing,
  // C:\NODIR\CONFIG.SYS gives 3 because its directory is.
  const Case cases[] = {
      {"C:\\CONFIG.SYS", true, 0},
      {"c:\\config.sys", true, 0},
      {"TARPIN.SYS", true, 0},
      {"C:\\DOS", true, 0},
      {"C:\\TOOLS\\TARPIN", true, 0},
      {"", false, any_error},
      {"C:\\AUTOEXEC.BAT", false, 2},
      {"C:\\NODIR\\CONFIG.SYS", false, 3},
      {"C:\\CONFIG.SYS\0junk"s, true, 0},
      {"B:\\CONFIG.SYS", false, any_error},
      {std::string(255, 'F'), false, any_error},
  };
  for (const Case& test : cases) {
    last_dos_error = 4321;
    EXPECT_EQ(file_exists(string_of(test.name)), test.exists) << test.name;
    expect_error(test.error, test.name);
  }
}

TEST_F(Exists, FileExistsWhateverTheAttributes) {
  // The cast turns the combined value back from int, as the elements of a braced list must share
  // one type for the loop to deduce it.
  for (uint16_t attributes :
       {attribute_read_only, attribute_hidden, attribute_system,
        uint16_t(attribute_read_only | attribute_hidden | attribute_system)}) {
    FileVar file{};
    runtime::bind(file, "C:\\CONFIG.SYS");
    set_attributes(file, attributes);
    // Without this check a failed set_attributes would leave an ordinary file, and the lines below
    // would show nothing about attributes.
    ASSERT_EQ(last_dos_error, 0);
    EXPECT_TRUE(file_exists(string_of("C:\\CONFIG.SYS"))) << attributes;
    EXPECT_TRUE(file_exists_z("C:\\CONFIG.SYS")) << attributes;
    EXPECT_EQ(last_dos_error, 0);
  }
}

// last_dos_error is not reset between the calls, so each success has to clear what the failure
// before it left.
TEST_F(Exists, ASuccessAfterAFailureClearsTheError) {
  EXPECT_FALSE(file_exists_z("C:\\NONE"));
  EXPECT_EQ(last_dos_error, 2);
  EXPECT_TRUE(file_exists_z("C:\\CONFIG.SYS"));
  EXPECT_EQ(last_dos_error, 0);
  EXPECT_FALSE(directory_exists(string_of("B:\\")));
  EXPECT_NE(last_dos_error, 0);
  EXPECT_TRUE(directory_exists(string_of("C:\\")));
  EXPECT_EQ(last_dos_error, 0);
}

TEST_F(Exists, DosCallOnNameGivesCarryAndAx) {
  // Function 43h with AL 0 reads attributes. On failure DOS sets the carry flag and puts the error
  // code into AX, here 2 for a missing file.
  DosResult missing = dos_call_on_name(0x4300, "C:\\NONE");
  EXPECT_TRUE(missing.carry);
  EXPECT_EQ(missing.ax, 2);
  DosResult found = dos_call_on_name(0x4300, "C:\\CONFIG.SYS");
  EXPECT_FALSE(found.carry);
  // Function 3Dh opens the file, and on success AX is the new handle.
  DosResult opened = dos_call_on_name(0x3D00, "C:\\CONFIG.SYS");
  ASSERT_FALSE(opened.carry);
  EXPECT_EQ(emulator::testing::open_handles(), 1);
  machine::Registers close{};
  // Function 3Eh closes the handle in BX. The count going back to 0 shows that ax really held the
  // handle.
  close.ah = 0x3E;
  close.bx = opened.ax;
  runtime::dos_call(close);
  EXPECT_EQ(emulator::testing::open_handles(), 0);
}

}  // namespace
}  // namespace files
