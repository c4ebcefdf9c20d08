// DOS's requests on an image drive, judged by mtools and fsck.fat.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "emulator/dos_kernel/dos_words.h"
#include "emulator/dos_test_support.h"
#include "emulator/testing/testing.h"
#include "fat_images.h"

namespace emulator::dos_kernel::testing {
namespace {

class ImageDrive : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    image = (base / "c.img").string();
    fat_images::make_volume(image, 16, 20000, 4);
    place = {image};
  }
  // Mounts the image as C: (after the tools have put what a test needs on it).
  void mount() {
    config.drives[2] = {DriveKind::image, image, false, {}};
    reset();
  }
  // Lets go of the image, so that the tools see all that was written.
  void unmount() {
    config.drives[2] = {DriveKind::absent, {}, false, {}};
    reset();
  }

  std::string image;
  fat_images::Place place;
};

TEST_F(ImageDrive, FilesMadeWrittenRenamedAndErasedThroughDos) {
  fat_images::make_directory(place, "TARPIN");
  fat_images::make_directory(place, "OLD");
  fat_images::put_file(place, "OLD/a long name.txt", "erase me");
  fat_images::put_file(place, "CONFIG.SYS", "FILES=30\r\n");
  fat_images::change_attributes(place, "CONFIG.SYS", "-a +h");
  mount();

  Answer made = create("C:\\TARPIN\\TARPIN.SYS");
  ASSERT_FALSE(made.carry);
  std::string driver(10000, 'D');
  EXPECT_EQ(write(made.ax, driver).ax, driver.size());
  EXPECT_EQ(close(made.ax), Answer{});

  Answer opened = open("C:\\CONFIG.SYS", 0);
  ASSERT_FALSE(opened.carry);
  char buffer[64] = {};
  EXPECT_EQ(read(opened.ax, buffer, sizeof buffer).ax, 10);
  EXPECT_EQ(std::string(buffer), "FILES=30\r\n");
  EXPECT_EQ(close(opened.ax), Answer{});
  EXPECT_EQ(get_attributes("C:\\CONFIG.SYS").cx, 0x02);
  EXPECT_EQ(get_attributes("C:\\TARPIN").cx, 0x10);
  EXPECT_EQ(set_attributes("C:\\CONFIG.SYS", 0x05), Answer{});
  EXPECT_EQ(erase("C:\\CONFIG.SYS"), failed(5));  // read-only now

  EXPECT_EQ(rename("C:\\TARPIN\\TARPIN.SYS", "C:\\DRIVER.SYS"), Answer{});
  EXPECT_EQ(rename("C:\\OLD", "C:\\TARPIN\\OLD"), failed(5));  // directories stay in place
  EXPECT_EQ(rename("C:\\OLD", "C:\\ARCHIVE"), Answer{});
  EXPECT_EQ(erase("C:\\ARCHIVE\\ALONGN~1.TXT"), Answer{});
  EXPECT_EQ(open("C:\\ARCHIVE\\ALONGN~1.TXT", 0), failed(2));
  EXPECT_EQ(open("C:\\NOWHERE\\X", 0), failed(3));
  unmount();

  EXPECT_EQ(fat_images::file_text(place, "DRIVER.SYS"), driver);
  EXPECT_EQ(fat_images::attribute_letters(place, "DRIVER.SYS"), "A");
  EXPECT_EQ(fat_images::attribute_letters(place, "CONFIG.SYS"), "RS");
  EXPECT_EQ(fat_images::names(place, ""),
            (std::vector<std::string>{"ARCHIVE/", "CONFIG.SYS", "DRIVER.SYS", "TARPIN/"}));
  EXPECT_EQ(fat_images::names(place, "ARCHIVE"), std::vector<std::string>{});
  EXPECT_EQ(fat_images::fsck_problems(place), "");
}

// DOS's commit (68h) writes the file's data and its entry while it stays open: the tools read it
// whole from the image meanwhile, and the volume is sound at that moment.
TEST_F(ImageDrive, ACommittedFileIsInTheImageWhileOpen) {
  mount();
  Answer made = create("C:\\LOG.TXT");
  ASSERT_FALSE(made.carry);
  const std::string first(3000, 'L');
  EXPECT_EQ(write(made.ax, first).ax, first.size());
  EXPECT_EQ(commit(made.ax), Answer{});
  EXPECT_EQ(fat_images::file_text(place, "LOG.TXT"), first);
  EXPECT_EQ(fat_images::fsck_problems(place), "");
  EXPECT_EQ(write(made.ax, "more").ax, 4);
  EXPECT_EQ(close(made.ax), Answer{});
  unmount();
  EXPECT_EQ(fat_images::file_text(place, "LOG.TXT"), first + "more");
  EXPECT_EQ(fat_images::fsck_problems(place), "");
}

TEST_F(ImageDrive, CurrentDirectoryAndRelativeNames) {
  fat_images::make_directory(place, "TARPIN");
  fat_images::put_file(place, "TARPIN/TARPIN.SYS", "driver");
  config.drives[2] = {DriveKind::image, image, false, "TARPIN"};
  reset();
  char buffer[64] = {};
  EXPECT_EQ(current_directory(3, buffer), Answer{});
  EXPECT_EQ(std::string(buffer), "TARPIN");
  EXPECT_FALSE(get_attributes("TARPIN.SYS").carry);
  EXPECT_FALSE(get_attributes("..\\TARPIN\\TARPIN.SYS").carry);
  EXPECT_TRUE(emulator::testing::directory_exists(2, "TARPIN"));
  EXPECT_FALSE(emulator::testing::directory_exists(2, "TARPIN\\TARPIN.SYS"));
}

TEST_F(ImageDrive, AWriteProtectedImageIsNotChanged) {
  fat_images::put_file(place, "CONFIG.SYS", "FILES=30\r\n");
  std::string before = fat_images::shell("md5sum < " + fat_images::quoted(image));
  config.drives[2] = {DriveKind::image, image, true, {}};
  reset();
  EXPECT_TRUE(create("C:\\NEW.TXT").carry);
  EXPECT_TRUE(erase("C:\\CONFIG.SYS").carry);
  unmount();
  EXPECT_EQ(fat_images::shell("md5sum < " + fat_images::quoted(image)), before);
}

// An entry past the root's end marker is no file to DOS, but fsck.fat and Linux read on: one whose
// chain reaches a free cluster is damage that a write would spread, and the drive is
// write-protected.
TEST_F(ImageDrive, AnEntryPastTheEndMarkerWritesNothing) {
  fat_images::put_file(place, "CONFIG.SYS", "FILES=30\r\n");
  {
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char boot[512] = {};
    f.read(reinterpret_cast<char*>(boot), sizeof boot);
    const std::uint64_t root =
        std::uint64_t{512} * (boot[14] + 256u * boot[15] + boot[16] * (boot[22] + 256u * boot[23]));
    // Slot 0 is CONFIG.SYS, slot 1 the end marker.
    std::string ghost(32, '\0');
    ghost.replace(0, 11, "GHOST   TXT");
    ghost[11] = 0x20;                     // a file
    ghost[26] = static_cast<char>(0xE8);  // whose first cluster, 1000, is free
    ghost[27] = 0x03;
    ghost[28] = 100;  // 100 bytes long
    f.seekp(static_cast<std::streamoff>(root + 64));
    f.write(ghost.data(), 32);
  }
  const std::string before = fat_images::shell("md5sum < " + fat_images::quoted(image));
  mount();
  EXPECT_TRUE(create("C:\\NEW.TXT").carry);
  EXPECT_TRUE(erase("C:\\CONFIG.SYS").carry);
  unmount();
  EXPECT_EQ(fat_images::shell("md5sum < " + fat_images::quoted(image)), before);
}

TEST_F(ImageDrive, AnUnusableImageLeavesTheDriveWithoutVolume) {
  fat_images::shell("truncate -s 1M " + fat_images::quoted(image));  // the volume is cut short
  mount();
  EXPECT_NE(emulator::testing::drive_problem(2).find("holds no FAT volume that can be used"),
            std::string::npos)
      << emulator::testing::drive_problem(2);
  EXPECT_TRUE(open("C:\\CONFIG.SYS", 0).carry);
}

}  // namespace
}  // namespace emulator::dos_kernel::testing
