// Drive mounts from the options, and the drive and directory a start place lies in.
#include "command_line/drive_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace command_line {
namespace {

namespace fs = std::filesystem;

TEST(CurrentPlace, TheDriveThatHoldsTheDirectory) {
  // The array index is the drive number: 0 is A, 1 is B and 2 is C. A directory outside the drives
  // yields drive 2 without a directory, the same value as the top of drive C, so the result alone
  // does not tell the two cases apart.
  const std::array<std::string, 3> drives = {"/mnt/floppy", "", "/home/u/dos"};
  const struct {
    const char* here;
    CurrentPlace place;
  } rows[] = {
      {"/home/u/dos", {2, ""}},
      {"/home/u/dos/tarpin", {2, "tarpin"}},
      {"/home/u/dos/Tools/Tarpin", {2, "Tools/Tarpin"}},
      {"/mnt/floppy/x", {0, "x"}},
      {"/home/u/dosbox", {2, ""}},  // a neighbour whose name begins alike is not on the drive
      {"/home/u", {2, ""}},
      {"/", {2, ""}},
      {"", {2, ""}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(current_place(drives, row.here), row.place) << row.here;
  }
}

TEST(CurrentPlace, TheDeepestDriveWinsWhenDrivesNest) {
  // The order of the nested drives matters here. Taking the first drive that matches would put
  // /data/c/other on drive 1, and taking the last would put /data/c/sub/dir on drive 2, so only a
  // choice by depth passes all three checks.
  const std::array<std::string, 3> drives = {"/data/c/sub", "/data", "/data/c"};
  EXPECT_EQ(current_place(drives, "/data/c/sub/dir"), (CurrentPlace{0, "dir"}));
  EXPECT_EQ(current_place(drives, "/data/c/other"), (CurrentPlace{2, "other"}));
  EXPECT_EQ(current_place(drives, "/data/x"), (CurrentPlace{1, "x"}));
}

TEST(CurrentPlace, TheRootDirectoryAsADrive) {
  // The root already ends in its separator, unlike the other drive directories. Looking for the
  // drive's path followed by a slash would search for "//" and miss /usr/share. The directory
  // still comes back without a leading slash.
  const std::array<std::string, 3> drives = {"", "", "/"};
  EXPECT_EQ(current_place(drives, "/usr/share"), (CurrentPlace{2, "usr/share"}));
}

// Gives each test its own temporary tree: the directory c with tarpin inside, a regular file, and
// link, a symbolic link to c. Expected paths are built from root_, which SetUp fills and TearDown
// deletes from disk.
class MountDrives : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/quorvel-drives-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    // If the temporary directory is itself reached through a link, resolving it here keeps the
    // expected strings equal to the resolved paths that classify_drives gives.
    root_ = fs::canonical(pattern);
    fs::create_directory(root_ / "c");
    fs::create_directory(root_ / "c" / "tarpin");
    std::ofstream(root_ / "file") << "x";
    fs::create_directory_symlink(root_ / "c", root_ / "link");
  }
  // remove_all deletes the symbolic link itself and does not follow it, so c is removed once, as a
  // part of the tree.
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(MountDrives, DefaultsAndDirectories) {
  std::array<DriveChoice, 3> choices;
  choices[1].kind = DriveChoice::Kind::none;
  choices[1].write_protected = true;
  choices[2].kind = DriveChoice::Kind::path;
  // The drive is given through the link while the expected host directory is c, which shows that
  // the resolved path is the one stored.
  choices[2].path = (root_ / "link").string();
  const DriveSetup setup = classify_drives(choices);
  ASSERT_EQ(setup.error, "");
  EXPECT_EQ(setup.drives[0].kind, emulator::DriveKind::absent);  // not given: not there
  EXPECT_EQ(setup.drives[1].kind, emulator::DriveKind::no_medium);
  EXPECT_TRUE(setup.drives[1].write_protected);
  EXPECT_EQ(setup.drives[2].kind, emulator::DriveKind::directory);
  EXPECT_EQ(setup.drives[2].host_directory, (root_ / "c").string());  // the link resolved
}

// A drive of kind none exists but holds no volume, so it does not count: choices with nothing but
// such a drive give the same error as no choices at all. One directory is enough, and it need not
// be on drive C.
TEST_F(MountDrives, OnlyTheDrivesGivenExistAndOneWithAVolumeMustBe) {
  EXPECT_EQ(classify_drives({}).error, no_drive_given);
  std::array<DriveChoice, 3> only_none;
  only_none[0].kind = DriveChoice::Kind::none;
  EXPECT_EQ(classify_drives(only_none).error, no_drive_given);
  std::array<DriveChoice, 3> only_a;
  only_a[0].kind = DriveChoice::Kind::path;
  only_a[0].path = (root_ / "c").string();
  const DriveSetup setup = classify_drives(only_a);
  EXPECT_EQ(setup.error, "");
  EXPECT_EQ(setup.drives[1].kind, emulator::DriveKind::absent);
  EXPECT_EQ(setup.drives[2].kind, emulator::DriveKind::absent);
}

TEST_F(MountDrives, MissingDirectoriesAreErrors) {
  // The second name looks like an image with partition 2, but there is no file before the colon.
  // The error must then repeat the whole text as given, with its ":2", and name the drive.
  for (const fs::path& bad : {root_ / "nothing", root_ / "nothing:2"}) {
    std::array<DriveChoice, 3> choices;
    choices[2].kind = DriveChoice::Kind::path;
    choices[2].path = bad.string();
    const DriveSetup setup = classify_drives(choices);
    EXPECT_NE(setup.error.find("drive C:"), std::string::npos) << setup.error;
    EXPECT_NE(setup.error.find(bad.string()), std::string::npos) << setup.error;
  }
}

TEST_F(MountDrives, TheHostsCurrentDirectoryBecomesTheCurrentDrive) {
  std::array<DriveChoice, 3> choices;
  choices[2].kind = DriveChoice::Kind::path;
  choices[2].path = (root_ / "c").string();
  const DriveSetup setup = classify_drives(choices);
  emulator::Config config;
  for (int drive = 0; drive < 3; ++drive)
    config.drives[drive] = setup.drives[drive];
  // The current directory belongs to the whole process. It is saved here and put back before the
  // results are checked, so that later tests do not run inside a directory that TearDown has
  // deleted.
  const fs::path before = fs::current_path();
  // The directory is entered through the link, but current_path() reports it with links resolved,
  // as c/tarpin. That lies under the drive's host directory, and tarpin is what remains.
  fs::current_path(root_ / "link" / "tarpin");
  EXPECT_EQ(choose_start(config, std::nullopt, fs::current_path().string()), "");
  fs::current_path(before);
  EXPECT_EQ(config.current_drive, 2);
  EXPECT_EQ(config.host_current_directory, "tarpin");
}

// For an image, host_directory holds the path of the image file. A suffix such as ":2" is cut off
// and becomes the partition, so file:2 is mounted as file with partition 2; without a suffix the
// partition is 0.
TEST_F(MountDrives, RegularFilesAreImagesWithTheirPartition) {
  const struct {
    std::string given;
    std::string mounted;
    int partition;
  } rows[] = {
      {(root_ / "file").string(), (root_ / "file").string(), 0},
      {(root_ / "file:2").string(), (root_ / "file").string(), 2},
  };
  for (const auto& row : rows) {
    std::array<DriveChoice, 3> choices;
    choices[0].kind = DriveChoice::Kind::path;
    choices[0].path = row.given;
    const DriveSetup setup = classify_drives(choices);
    ASSERT_EQ(setup.error, "");
    EXPECT_EQ(setup.drives[0].kind, emulator::DriveKind::image);
    EXPECT_EQ(setup.drives[0].host_directory, row.mounted);
    EXPECT_EQ(setup.drives[0].partition, row.partition);
  }
}

TEST_F(MountDrives, StartGivenOrOutsideEveryDrive) {
  emulator::Config config;
  config.drives[0] = {emulator::DriveKind::image, "/images/floppy.img", false, {}, {}};
  config.drives[2] = {emulator::DriveKind::directory, "/home/u/dos", false, {}, {}};
  // A start place that was given decides alone: the host directory "/" lies on neither drive, yet
  // there is no error. The call also changes config, which the checks further down go on using.
  EXPECT_EQ(choose_start(config, StartPlace{0, "\\TARPIN", "a:\\TARPIN"}, "/"), "");
  EXPECT_EQ(config.current_drive, 0);
  EXPECT_EQ(config.drives[0].current_directory, "\\TARPIN");

  std::string outside = choose_start(config, std::nullopt, "/home/u");
  EXPECT_NE(outside.find("/home/u is on none of the drives"), std::string::npos) << outside;
  EXPECT_NE(outside.find("A: /images/floppy.img (disk image)"), std::string::npos) << outside;
  EXPECT_NE(outside.find("C: /home/u/dos"), std::string::npos) << outside;
  EXPECT_NE(outside.find("for example --start C:\\TARPIN"), std::string::npos) << outside;
  // A PC with a floppy and no hard disk is shown how to start on the floppy.
  emulator::Config floppy_only;
  floppy_only.drives[0] = config.drives[0];
  // The example in the message follows the drives that can be used: A here, but C above, where
  // both A and C are set up.
  const std::string on_floppy = choose_start(floppy_only, std::nullopt, "/home/u");
  EXPECT_NE(on_floppy.find("for example --start A:\\TARPIN"), std::string::npos) << on_floppy;

  // The host directory lies on drive C, but it does not stand in for a given start drive that
  // cannot be used. A drive without a medium and a drive that is absent have different messages.
  std::string no_medium = choose_start(config, StartPlace{1, "", "B:\\"}, "/home/u/dos");
  EXPECT_NE(no_medium.find("drive B: has no medium"), std::string::npos) << no_medium;
  config.drives[1].kind = emulator::DriveKind::absent;
  std::string absent = choose_start(config, StartPlace{1, "", "B:\\"}, "/home/u/dos");
  EXPECT_NE(absent.find("the PC has no drive B:"), std::string::npos) << absent;
}

}  // namespace
}  // namespace command_line
