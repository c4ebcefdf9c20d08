// Files open on a FAT volume, judged by fsck.fat and mtools: the handles of a file erased while
// open, and the archive bit that a close of a written file sets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "emulator/drives/fat/fat_commit.h"
#include "emulator/drives/fat/fat_directory.h"
#include "emulator/drives/fat/fat_file.h"
#include "emulator/drives/fat/fat_mount.h"
#include "emulator/drives/fat/fat_table.h"
#include "fat_images.h"

namespace emulator::fat {
namespace {

namespace fs = std::filesystem;
using fat_images::Place;

struct Handles : ::testing::Test {
  fs::path dir;
  std::string image;
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("quorvel-handles-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    image = (dir / "floppy.img").string();
  }
  void TearDown() override { fs::remove_all(dir); }
};

std::size_t write_at(FatVolume& v, int file, std::uint32_t at, const std::string& bytes) {
  bool error = false;
  return write_file(v, file, at, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                    error);
}

std::string read_at(FatVolume& v, int file, std::uint32_t at, std::size_t count) {
  std::string out(count, '\0');
  bool error = false;
  out.resize(read_file(v, file, at, reinterpret_cast<std::uint8_t*>(out.data()), count, error));
  return out;
}

Entry entry_of(FatVolume& v, const std::string& name) {
  std::optional<Entry> e = find_entry(v, root_directory(v), name);
  EXPECT_TRUE(e) << name;
  return e.value_or(Entry{});
}

// OLD.TXT open twice and then erased; NEW.TXT made afterwards takes its slot and gets its own
// bytes. What each row does with the handles of the erased file leaves NEW.TXT as it is, the
// clusters of the erased file free once its last handle closes, and nothing for fsck.fat.
TEST_F(Handles, TheHandlesOfAnErasedFile) {
  const std::string late(2000, 'z');  // written through a handle after the erase
  struct Row {
    const char* name;
    void (*act)(FatVolume& v, int first, int second, const std::string& late);
  };
  const Row rows[] = {
      {"a size set through one handle",
       [](FatVolume& v, int first, int, const std::string&) {
         EXPECT_TRUE(set_file_end(v, first, 100));
         EXPECT_TRUE(commit(v));
       }},
      {"bytes written and the size cut through one handle",
       [](FatVolume& v, int first, int, const std::string& late) {
         EXPECT_EQ(write_at(v, first, 0, late), late.size());
         EXPECT_TRUE(set_file_end(v, first, 700));
         EXPECT_TRUE(commit(v));
       }},
      {"bytes written through one handle, the other closed first",
       [](FatVolume& v, int first, int second, const std::string& late) {
         EXPECT_EQ(write_at(v, first, 0, late), late.size());
         const std::uint32_t free_before = free_cluster_count(v);
         EXPECT_TRUE(close_file(v, second));
         EXPECT_TRUE(commit(v));
         // The clusters stay the erased file's while a handle is open on it.
         EXPECT_EQ(free_cluster_count(v), free_before);
         Entry more;
         ASSERT_EQ(create_entry(v, root_directory(v), "MORE.TXT", 0, more), Result::ok);
         int file = open_file(v, more);
         EXPECT_EQ(write_at(v, file, 0, std::string(5000, 'm')), 5000u);
         EXPECT_TRUE(close_file(v, file));
         EXPECT_TRUE(commit(v));
         EXPECT_EQ(read_at(v, first, 0, late.size()), late);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fat_images::make_volume(image, 0, 1440);
    const Place place{image};
    fat_images::put_file(place, "OLD.TXT", std::string(3000, 'o'));
    const std::string owner = "the slot's new owner";
    std::uint32_t free_at_start = 0;
    {
      MountResult r = mount_image(image, 0, false);
      ASSERT_TRUE(r.volume) << r.problem;
      FatVolume& v = *r.volume;
      const Entry old = entry_of(v, "OLD.TXT");
      const int first = open_file(v, old);
      const int second = open_file(v, old);
      ASSERT_EQ(erase_entry(v, old), Result::ok);
      ASSERT_TRUE(commit(v));
      free_at_start = free_cluster_count(v);
      Entry fresh;
      ASSERT_EQ(create_entry(v, root_directory(v), "NEW.TXT", 0, fresh), Result::ok);
      ASSERT_EQ(fresh.index, old.index);
      // A handle on the slot's new owner is its own, not the erased file's.
      const int owner_file = open_file(v, fresh);
      ASSERT_EQ(write_at(v, owner_file, 0, owner), owner.size());
      ASSERT_TRUE(close_file(v, owner_file));
      ASSERT_TRUE(commit(v));
      row.act(v, first, second, late);
      close_file(v, first);
      close_file(v, second);
      ASSERT_TRUE(commit(v));
      // NEW.TXT's cluster and MORE.TXT's ten are all that the run keeps.
      const std::uint32_t more = find_entry(v, root_directory(v), "MORE.TXT") ? 10 : 0;
      EXPECT_EQ(free_cluster_count(v), free_at_start - 1 - more);
      unmount(v);
    }
    EXPECT_EQ(fat_images::file_text(place, "NEW.TXT"), owner);
    EXPECT_EQ(fat_images::fsck_problems(place), "");
  }
}

// A file opened, written and closed gets the archive bit, as DOS gives it; one only read keeps
// its attributes.
TEST_F(Handles, AWrittenFileGetsTheArchiveBit) {
  struct Row {
    const char* name;
    bool write;
    const char* letters;  // as mattrib shows them afterwards
  };
  for (Row row : {Row{"written", true, "A"}, Row{"read", false, ""}}) {
    SCOPED_TRACE(row.name);
    fat_images::make_volume(image, 0, 1440);
    const Place place{image};
    fat_images::put_file(place, "FILE.TXT", "before");
    fat_images::change_attributes(place, "FILE.TXT", "-a");
    ASSERT_EQ(fat_images::attribute_letters(place, "FILE.TXT"), "");
    {
      MountResult r = mount_image(image, 0, false);
      ASSERT_TRUE(r.volume) << r.problem;
      FatVolume& v = *r.volume;
      const int file = open_file(v, entry_of(v, "FILE.TXT"));
      if (row.write) {
        ASSERT_EQ(write_at(v, file, 0, "after!"), 6u);
      } else {
        EXPECT_EQ(read_at(v, file, 0, 6), "before");
      }
      ASSERT_TRUE(close_file(v, file));
      ASSERT_TRUE(commit(v));
      unmount(v);
    }
    EXPECT_EQ(fat_images::attribute_letters(place, "FILE.TXT"), row.letters);
    EXPECT_EQ(fat_images::file_text(place, "FILE.TXT"), row.write ? "after!" : "before");
    EXPECT_EQ(fat_images::fsck_problems(place), "");
  }
}

}  // namespace
}  // namespace emulator::fat
