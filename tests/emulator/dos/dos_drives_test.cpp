// Names reaching drives: case, current drive and directories, relative names, the NUL device.
#include <unistd.h>

#include <cstring>

#include "emulator/dos_test_support.h"
#include "emulator/testing/testing.h"

namespace emulator::dos::testing {
namespace {

using Drives = DosTest;

TEST_F(Drives, NamesMatchWhateverTheCaseOnEitherSide) {
  put(drive / "tarpin" / "Tarpin.Sys", "driver");
  const char* names[] = {"TARPIN\\TARPIN.SYS", "tarpin\\tarpin.sys", "C:/Tarpin/TARPIN.sys"};
  for (const char* name : names) {
    Answer h = open(name, 0);
    ASSERT_FALSE(h.carry) << name;
    char buffer[8] = {};
    EXPECT_EQ(read(h.ax, buffer, sizeof buffer).ax, 6) << name;
    EXPECT_STREQ(buffer, "driver");
    close(h.ax);
  }
}

TEST_F(Drives, HostNamesThatAreNotDosNamesCannotBeReached) {
  put(drive / "longfilename.txt", "x");
  put(drive / "name.text", "x");
  put(drive / "two words", "x");
  const char* names[] = {"LONGFILENAME.TXT", "LONGFILE.TXT", "NAME.TEX", "NAME.TEXT", "TWO"};
  for (const char* name : names)
    EXPECT_EQ(open(name, 0), failed(2)) << name;
}

TEST_F(Drives, RelativeNamesStartAtTheCurrentDirectoryAndDotDotStopsAtTheRoot) {
  config.drives[2].current_directory = "tools/tarpin";
  reset();
  put(drive / "TOOLS" / "TARPIN" / "TARPIN.SYS", "here");
  put(drive / "TOOLS" / "UP.TXT", "up");
  put(drive / "ROOT.TXT", "root");
  struct Row {
    const char* name;
    const char* content;
  };
  const Row rows[] = {
      {"TARPIN.SYS", "here"},
      {".\\TARPIN.SYS", "here"},
      {"..\\UP.TXT", "up"},
      {"..\\..\\ROOT.TXT", "root"},
      {"..\\..\\..\\..\\ROOT.TXT", "root"},
      {"\\ROOT.TXT", "root"},
      {"C:TARPIN.SYS", "here"},
      {"C:\\..\\..\\ROOT.TXT", "root"},
  };
  for (const Row& row : rows) {
    Answer h = open(row.name, 0);
    ASSERT_FALSE(h.carry) << row.name;
    char buffer[8] = {};
    read(h.ax, buffer, sizeof buffer - 1);
    EXPECT_STREQ(buffer, row.content) << row.name;
    close(h.ax);
  }
}

TEST_F(Drives, CurrentDriveAndEachDrivesCurrentDirectory) {
  config.drives[0] = {DriveKind::no_medium, {}, false, "\\games\\"};
  config.drives[1] = {DriveKind::absent, {}, false, {}};
  config.drives[2].current_directory = "tools/tarpin";
  reset();
  machine::Registers r{};
  r.ah = 0x19;
  machine::call_interrupt(0x21, r);
  EXPECT_EQ(r.al, 2);

  struct Row {
    std::uint8_t dl;
    Answer answer;
    const char* directory;
  };
  const Row rows[] = {
      {0, {}, "TOOLS\\TARPIN"}, {1, {}, "GAMES"},    {2, failed(15), ""},
      {3, {}, "TOOLS\\TARPIN"}, {4, failed(15), ""}, {26, failed(15), ""},
  };
  for (const Row& row : rows) {
    char buffer[64] = {};
    EXPECT_EQ(current_directory(row.dl, buffer), row.answer) << int(row.dl);
    EXPECT_STREQ(buffer, row.directory) << int(row.dl);
  }
}

TEST_F(Drives, CurrentDirectoryOfTheRootIsEmptyAndNeverPassesSixtyFourBytes) {
  char buffer[80];
  std::memset(buffer, '#', sizeof buffer);
  ASSERT_FALSE(current_directory(0, buffer).carry);
  EXPECT_EQ(buffer[0], 0);

  config.drives[2].current_directory = std::string(40, 'A') + "\\" + std::string(40, 'B');
  reset();
  std::memset(buffer, '#', sizeof buffer);
  ASSERT_FALSE(current_directory(3, buffer).carry);
  EXPECT_EQ(std::strlen(buffer), 63u);
  for (std::size_t i = 64; i < sizeof buffer; ++i)
    EXPECT_EQ(buffer[i], '#') << i;
}

TEST_F(Drives, NulOpensInEveryExistingDirectory) {
  fs::create_directories(drive / "DOS");
  put(drive / "FILE.TXT", "x");
  struct Row {
    const char* name;
    Answer answer;
  };
  const Row rows[] = {
      {"C:\\NUL", {}},
      {"NUL", {}},
      {"nul.txt", {}},
      {"C:\\DOS\\NUL", {}},
      {"c:/dos/nul", {}},
      {"C:\\MISSING\\NUL", failed(3)},
      {"FILE.TXT\\NUL", failed(3)},
      {"Q:\\NUL", failed(3)},
  };
  for (const Row& row : rows) {
    Answer h = open(row.name, 0);
    EXPECT_EQ(h, row.answer) << row.name;
    if (!h.carry) {
      EXPECT_FALSE(close(h.ax).carry) << row.name;
    }
  }
  EXPECT_EQ(emulator::testing::open_handles(), 0);
  EXPECT_FALSE(fs::exists(drive / "NUL"));
}

TEST_F(Drives, NulReadsNothingAndTakesEveryWrite) {
  Answer h = open("C:\\NUL", 2);
  ASSERT_FALSE(h.carry);
  char buffer[8];
  EXPECT_EQ(read(h.ax, buffer, sizeof buffer), (Answer{false, 0, 0}));
  EXPECT_EQ(read(h.ax, buffer, sizeof buffer).ax, 0);
  EXPECT_EQ(write(h.ax, "discarded").ax, 9);
  close(h.ax);
  Answer created = create("NUL");
  ASSERT_FALSE(created.carry);
  close(created.ax);
  EXPECT_TRUE(fs::is_empty(drive));
}

TEST_F(Drives, AnAbsentDriveHasNoPaths) {
  const char* names[] = {"B:\\X", "D:\\X", "Z:X"};
  config.drives[1] = {DriveKind::absent, {}, false, {}};
  reset();
  for (const char* name : names) {
    EXPECT_EQ(open(name, 0), failed(3)) << name;
    EXPECT_EQ(create(name), failed(3)) << name;
    EXPECT_EQ(get_attributes(name), failed(3)) << name;
  }
}

// Names that try to leave the drive: none of them may read, create or change a host file
// outside the drive's directory.
TEST_F(Drives, NoNameLeadsOutOfTheDrive) {
  put(base / "SECRET", "outside");
  put(base / "OUT" / "SECRET", "outside");
  fs::create_symlink(base / "OUT", drive / "LINK");
  fs::create_symlink(base / "SECRET", drive / "FILELINK");
  fs::create_symlink("../SECRET", drive / "RELLINK");
  fs::create_symlink("/etc/passwd", drive / "PASSWD");
  const std::string embedded("OK\0..\\..\\SECRET", 15);
  const auto passwd_time = fs::last_write_time("/etc/passwd");
  const char* names[] = {
      "..\\SECRET",        "..\\..\\SECRET",   "/etc/passwd",    "C:\\..\\..\\SECRET",
      "C:/../SECRET",      "LINK\\SECRET",     "link/secret",    "FILELINK",
      "RELLINK",           "PASSWD",           embedded.c_str(), "\\\\..\\SECRET",
      "..\\c\\..\\SECRET", "C:..\\..\\SECRET",
  };
  // Nothing of that name is inside the drive, so looking the names up finds nothing.
  for (const char* name : names) {
    EXPECT_TRUE(open(name, 0).carry) << name;
    EXPECT_TRUE(get_attributes(name).carry) << name;
    EXPECT_TRUE(erase(name).carry) << name;
    EXPECT_TRUE(set_attributes(name, 1).carry) << name;
  }
  // Writing through them reaches, at most, files inside the drive.
  put(drive / "NEW.TXT", "x");
  for (const char* name : names) {
    Answer created = create(name);
    if (!created.carry) {
      EXPECT_EQ(write(created.ax, "overwritten").ax, 11) << name;
      close(created.ax);
    }
    set_attributes(name, 1);
    rename("NEW.TXT", name);
  }
  EXPECT_EQ(contents(base / "SECRET"), "outside");
  EXPECT_EQ(contents(base / "OUT" / "SECRET"), "outside");
  // Creating under a link's name replaced the link with a file of the drive.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(drive / "FILELINK")));
  EXPECT_EQ(fs::last_write_time("/etc/passwd"), passwd_time);
  EXPECT_EQ(fs::status(base / "SECRET").permissions() & fs::perms::owner_write,
            fs::perms::owner_write);
  // Creating what lexically stays inside made files inside, never beside the drive.
  for (const auto& entry : fs::directory_iterator(base)) {
    std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "c" || name == "SECRET" || name == "OUT") << name;
  }
}

TEST_F(Drives, SymbolicLinksInsideTheDriveWork) {
  put(drive / "REAL" / "FILE.TXT", "inside");
  fs::create_directory_symlink(drive / "REAL", drive / "ALIAS");
  fs::create_symlink("FILE.TXT", drive / "REAL" / "SAME.TXT");
  fs::create_symlink("../ALIAS/./SAME.TXT", drive / "REAL" / "AROUND.TXT");
  const char* names[] = {"ALIAS\\FILE.TXT", "REAL\\SAME.TXT", "ALIAS\\SAME.TXT",
                         "REAL\\AROUND.TXT"};
  for (const char* name : names) {
    Answer h = open(name, 0);
    ASSERT_FALSE(h.carry) << name;
    char buffer[8] = {};
    read(h.ax, buffer, 6);
    EXPECT_STREQ(buffer, "inside") << name;
    close(h.ax);
  }
}

TEST_F(Drives, DriveDirectoryNamesTheHostDirectoryOfDirectoryDrivesOnly) {
  EXPECT_EQ(emulator::testing::drive_directory(2), drive.string());
  EXPECT_EQ(emulator::testing::drive_directory(0), "");
  EXPECT_EQ(emulator::testing::drive_directory(3), "");
}

}  // namespace
}  // namespace emulator::dos::testing
