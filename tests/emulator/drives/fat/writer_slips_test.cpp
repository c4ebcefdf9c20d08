// The slips a FAT writer makes, one case each, judged by fsck.fat and mtools: entries across a
// sector's end, high cluster numbers, reused clusters, cut files, long names across sectors, the
// volume's last sectors, read-ahead over uncommitted data, full roots and the FAT type boundaries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "emulator/drives/fat/fat_commit.h"
#include "emulator/drives/fat/fat_directory.h"
#include "emulator/drives/fat/fat_file.h"
#include "emulator/drives/fat/fat_mount.h"
#include "emulator/drives/fat/fat_table.h"
#include "fat_images.h"

namespace emulator::fat {
namespace {

// A name with a number in it ("F12.TXT"), made by appending: GCC 12 at -O3 warns (-Wrestrict)
// about "F" + std::to_string(n) where none is due.
std::string numbered(const char* prefix, int n, const char* suffix = "") {
  std::string name(prefix);
  name += std::to_string(n);
  name += suffix;
  return name;
}

namespace fs = std::filesystem;
using fat_images::Place;

struct Slips : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("quorvel-slips-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const std::string& name) const { return (dir / name).string(); }
};

std::unique_ptr<FatVolume> mounted(const std::string& image) {
  MountResult r = mount_image(image, 0, false);
  EXPECT_TRUE(r.volume) << r.problem;
  return std::move(r.volume);
}

void finish(FatVolume& v) {
  EXPECT_TRUE(commit(v));
  unmount(v);
}

std::string text_of(std::size_t bytes, char first) {
  std::string out(bytes, ' ');
  for (std::size_t i = 0; i < bytes; ++i)
    out[i] = static_cast<char>(first + i % 23);
  return out;
}

std::size_t write_at(FatVolume& v, int file, std::uint32_t at, const std::string& bytes) {
  bool error = false;
  return write_file(v, file, at, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                    error);
}

std::string read_all(FatVolume& v, int file) {
  const OpenFile* f = find_file(v, file);
  std::string out(f->size, '\0');
  bool error = false;
  out.resize(read_file(v, file, 0, reinterpret_cast<std::uint8_t*>(out.data()), out.size(), error));
  return out;
}

// A new file `name` in the root with `content`, committed and closed.
void make_file(FatVolume& v, const std::string& name, const std::string& content) {
  Entry e;
  ASSERT_EQ(create_entry(v, root_directory(v), name, 0, e), Result::ok);
  ASSERT_TRUE(commit(v));
  int file = open_file(v, e);
  ASSERT_EQ(write_at(v, file, 0, content), content.size());
  ASSERT_TRUE(close_file(v, file));
  ASSERT_TRUE(commit(v));
}

Entry entry_of(FatVolume& v, const std::string& name) {
  std::optional<Entry> e = find_entry(v, root_directory(v), name);
  EXPECT_TRUE(e) << name;
  return e.value_or(Entry{});
}

// A FAT12 entry that crosses a sector's end (cluster 341 of 512-byte sectors: bytes 511 and 512
// of the FAT) must reach the image in both sectors.
TEST_F(Slips, Fat12EntryAcrossASectorEnd) {
  const std::string image = path("floppy.img");
  fat_images::make_volume(image, 12, 1440, 1);
  fat_images::put_file({image}, "FILLER.DAT", std::string(339 * 512, 'f'));  // clusters 2..340
  const std::string content = text_of(512, 'A');
  {
    auto v = mounted(image);
    make_file(*v, "CROSS.DAT", content);
    EXPECT_EQ(entry_of(*v, "CROSS.DAT").first_cluster(), 341u);
    finish(*v);
  }
  EXPECT_EQ(fat_images::file_text({image}, "CROSS.DAT"), content);
  EXPECT_EQ(fat_images::fsck_problems({image}), "");
}

// On FAT32 the high word of a first cluster above 65535 lands in the entry.
TEST_F(Slips, Fat32FirstClusterAbove65535) {
  const std::string image = path("fat32.img");
  fat_images::make_volume(image, 32, 40000, 1);
  fat_images::put_file({image}, "FILLER.DAT", std::string(65600 * 512, 'f'));
  const std::string content = text_of(3000, 'a');
  {
    auto v = mounted(image);
    make_file(*v, "HIGH.TXT", content);
    EXPECT_GT(entry_of(*v, "HIGH.TXT").first_cluster(), 65535u);
    finish(*v);
  }
  EXPECT_EQ(fat_images::file_text({image}, "HIGH.TXT"), content);
  EXPECT_EQ(fat_images::fsck_problems({image}), "");
}

// Clusters freed by erasing a file full of bytes, taken again: a grown directory and a file made
// longer show none of the old bytes.
TEST_F(Slips, ReusedClustersShowNoOldBytes) {
  for (bool grow_directory : {true, false}) {
    SCOPED_TRACE(grow_directory ? "a grown directory" : "a file made longer");
    const std::string image = path("fat16.img");
    fat_images::make_volume(image, 16, 20000, 1);
    fat_images::make_directory({image}, "SUB");
    fat_images::put_file({image}, "OLD.DAT", std::string(40000, 'Q'));
    std::uint32_t sub = 0;
    {
      auto v = mounted(image);
      ASSERT_EQ(erase_entry(*v, entry_of(*v, "OLD.DAT")), Result::ok);
      ASSERT_TRUE(commit(*v));
      sub = directory_of(*v, entry_of(*v, "SUB"));
      if (grow_directory) {
        for (int i = 0; i < 40; ++i) {
          Entry e;
          ASSERT_EQ(create_entry(*v, sub, numbered("F", i), 0, e), Result::ok);
          ASSERT_TRUE(commit(*v));
        }
      } else {
        Entry e;
        ASSERT_EQ(create_entry(*v, root_directory(*v), "LONGER.DAT", 0, e), Result::ok);
        int file = open_file(*v, e);
        ASSERT_EQ(write_at(*v, file, 0, "start"), 5u);
        ASSERT_TRUE(set_file_end(*v, file, 30000));
        ASSERT_TRUE(close_file(*v, file));
      }
      finish(*v);
    }
    if (grow_directory) {
      EXPECT_EQ(fat_images::names({image}, "SUB").size(), 40u);
    } else {
      EXPECT_EQ(fat_images::file_text({image}, "LONGER.DAT"), "start" + std::string(29995, '\0'));
    }
    EXPECT_EQ(fat_images::fsck_problems({image}), "");
  }
}

// A file cut to 0 bytes, and one cut and then written again in one open: its entry leads to no
// freed cluster, and the new bytes to clusters of their own.
TEST_F(Slips, CutToNothingAndGrownAgain) {
  for (bool write_again : {false, true}) {
    SCOPED_TRACE(write_again ? "cut and written again" : "cut");
    const std::string image = path("fat12.img");
    fat_images::make_volume(image, 12, 2000, 1);
    fat_images::put_file({image}, "CUT.TXT", text_of(20000, 'c'));
    const std::string again = text_of(7000, 'n');
    {
      auto v = mounted(image);
      int file = open_file(*v, entry_of(*v, "CUT.TXT"));
      ASSERT_EQ(write_at(*v, file, 20000, "tail"), 4u);  // the chain is walked and grown first
      ASSERT_TRUE(set_file_end(*v, file, 0));
      ASSERT_TRUE(commit(*v));
      if (write_again) {
        ASSERT_EQ(write_at(*v, file, 0, again), again.size());
      }
      ASSERT_TRUE(close_file(*v, file));
      finish(*v);
    }
    EXPECT_EQ(fat_images::file_text({image}, "CUT.TXT"), write_again ? again : "");
    EXPECT_EQ(fat_images::fsck_problems({image}), "");
  }
}

// Bytes written into the middle of a file leave its size alone.
TEST_F(Slips, AWriteInTheMiddleKeepsTheSize) {
  const std::string image = path("floppy.img");
  fat_images::make_volume(image, 0, 1440);
  std::string content = text_of(10000, 'm');
  fat_images::put_file({image}, "MIDDLE.TXT", content);
  {
    auto v = mounted(image);
    int file = open_file(*v, entry_of(*v, "MIDDLE.TXT"));
    ASSERT_EQ(write_at(*v, file, 4000, "inserted"), 8u);
    ASSERT_TRUE(close_file(*v, file));
    finish(*v);
  }
  content.replace(4000, 8, "inserted");
  EXPECT_EQ(fat_images::file_text({image}, "MIDDLE.TXT"), content);
  EXPECT_EQ(fat_images::fsck_problems({image}), "");
}

// A long name whose entries begin in the sector before its short entry's (a root sector holds 16
// entries: 14 short names first) goes whole with the file, erased or renamed.
TEST_F(Slips, LongNameFromTheSectorBefore) {
  for (bool erase : {true, false}) {
    SCOPED_TRACE(erase ? "erased" : "renamed");
    const std::string image = path("floppy.img");
    fat_images::make_volume(image, 0, 1440);
    Place place{image};
    std::vector<std::string> names;
    for (int i = 0; i < 14; ++i) {
      names.push_back(numbered("F", i, ".TXT"));
      fat_images::put_file(place, names.back(), "x");
    }
    fat_images::put_file(place, "a rather long file name.txt", "long");  // 3 parts, then 8.3
    {
      auto v = mounted(image);
      Entry e = entry_of(*v, "ARATHE~1.TXT");
      ASSERT_EQ(e.index, 17u);
      if (erase) {
        ASSERT_EQ(erase_entry(*v, e), Result::ok);
      } else {
        ASSERT_EQ(rename_entry(*v, e, root_directory(*v), "SHORT.TXT"), Result::ok);
        names.push_back("SHORT.TXT");
      }
      finish(*v);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(fat_images::names(place, ""), names);
    EXPECT_EQ(fat_images::fsck_problems(place), "");
  }
}

// A file in the last 64 KiB of a volume that ends where the image ends: reading it reads ahead
// no further than the volume.
TEST_F(Slips, AFileAtTheVolumesEnd) {
  const std::string image = path("floppy.img");
  fat_images::make_volume(image, 12, 1440, 1);
  Place place{image};
  std::uint32_t free_bytes = 0;
  {
    auto v = mounted(image);
    free_bytes = free_cluster_count(*v) * v->geometry.cluster_bytes();
    unmount(*v);
  }
  fat_images::put_file(place, "FILLER.DAT", std::string(free_bytes - 4096, 'f'));
  const std::string last = text_of(4096, 'L');
  fat_images::put_file(place, "LAST.TXT", last);
  auto v = mounted(image);
  EXPECT_EQ(free_cluster_count(*v), 0u);
  int file = open_file(*v, entry_of(*v, "LAST.TXT"));
  EXPECT_EQ(read_all(*v, file), last);
  close_file(*v, file);
  finish(*v);
}

// A read whose read-ahead runs over sectors written but not yet committed keeps what was written.
TEST_F(Slips, ReadAheadOverUncommittedSectors) {
  const std::string image = path("floppy.img");
  fat_images::make_volume(image, 12, 1440, 1);
  Place place{image};
  fat_images::put_file(place, "FIRST.TXT", "first");  // cluster 2
  std::string second = text_of(20000, 's');           // the clusters after it
  fat_images::put_file(place, "SECOND.TXT", second);
  {
    auto v = mounted(image);
    int writing = open_file(*v, entry_of(*v, "SECOND.TXT"));
    ASSERT_EQ(write_at(*v, writing, 10000, "changed"), 7u);
    int reading = open_file(*v, entry_of(*v, "FIRST.TXT"));
    EXPECT_EQ(read_all(*v, reading), "first");
    ASSERT_TRUE(close_file(*v, reading));
    ASSERT_TRUE(close_file(*v, writing));
    finish(*v);
  }
  second.replace(10000, 7, "changed");
  EXPECT_EQ(fat_images::file_text(place, "SECOND.TXT"), second);
  EXPECT_EQ(fat_images::fsck_problems(place), "");
}

// A fixed root whose only free slots are erased entries takes new names there.
TEST_F(Slips, AFullRootReusesErasedEntries) {
  const std::string image = path("small-root.img");
  fat_images::shell("mkfs.fat -C -r 16 " + fat_images::quoted(image) + " 1440 >/dev/null");
  Place place{image};
  {
    auto v = mounted(image);
    ASSERT_EQ(v->geometry.root_entries, 16u);
    for (int i = 0; i < 16; ++i)
      make_file(*v, numbered("R", i), "r");
    Entry extra;
    EXPECT_EQ(create_entry(*v, root_directory(*v), "EXTRA", 0, extra), Result::directory_full);
    ASSERT_EQ(erase_entry(*v, entry_of(*v, "R3")), Result::ok);
    ASSERT_EQ(erase_entry(*v, entry_of(*v, "R9")), Result::ok);
    ASSERT_TRUE(commit(*v));
    make_file(*v, "NEW1", "n");
    make_file(*v, "NEW2", "n");
    finish(*v);
  }
  EXPECT_EQ(fat_images::names(place, "").size(), 16u);
  EXPECT_EQ(fat_images::file_text(place, "NEW2"), "n");
  EXPECT_EQ(fat_images::fsck_problems(place), "");
}

// Volumes of exactly 4084, 4085, 65524 and 65525 clusters: the count alone says FAT12, FAT16 or
// FAT32. mkfs.fat makes a larger volume of the type, whose total sector count is then cut to
// the count wanted (the FAT keeps room for more), and fsck.fat agrees before we write.
TEST_F(Slips, TheFatTypeBoundaries) {
  struct Row {
    std::uint32_t clusters;
    int bits;
    int kilobytes;  // of the volume mkfs.fat makes first
    FatType type;
  };
  for (Row row : {Row{4084, 12, 2048, FatType::fat12}, Row{4085, 16, 4096, FatType::fat16},
                  Row{65524, 16, 33000, FatType::fat16}, Row{65525, 32, 34000, FatType::fat32}}) {
    SCOPED_TRACE(row.clusters);
    const std::string image = path("edge.img");
    fat_images::shell("rm -f " + image + " && mkfs.fat -C -F " + std::to_string(row.bits) +
                      " -s 1 -S 512 " + image + " " + std::to_string(row.kilobytes) +
                      " >/dev/null");
    std::uint32_t first_data = 0;
    {
      auto v = mounted(image);
      ASSERT_TRUE(v);
      first_data = v->geometry.first_data_sector;
      ASSERT_GE(v->geometry.fat_sectors * 512 * 8 / row.bits, row.clusters + 2);
      unmount(*v);
    }
    // On FAT32 the root directory has a cluster of the free ones.
    fat_images::set_total_sectors(image, first_data + row.clusters, row.clusters - 1);
    ASSERT_EQ(fat_images::fsck_problems({image}), "") << "the volume as made";
    const std::string content = text_of(5000, 'b');
    {
      auto v = mounted(image);
      ASSERT_TRUE(v);
      EXPECT_EQ(v->geometry.type, row.type);
      EXPECT_EQ(v->geometry.cluster_count, row.clusters);
      make_file(*v, "EDGE.TXT", content);
      finish(*v);
    }
    EXPECT_EQ(fat_images::file_text({image}, "EDGE.TXT"), content);
    EXPECT_EQ(fat_images::fsck_problems({image}), "");
  }
}

// The hidden forms of the FAT partition types (10h added) are FAT partitions too.
TEST_F(Slips, HiddenPartitionTypes) {
  struct Row {
    const char* type;
    int bits;
  };
  for (Row row :
       {Row{"11", 12}, Row{"14", 16}, Row{"16", 16}, Row{"1b", 32}, Row{"1c", 32}, Row{"1e", 16}}) {
    SCOPED_TRACE(row.type);
    const std::string image = path("disk.img");
    const std::uint32_t sectors = row.bits == 32 ? 70000 : row.bits == 16 ? 40960 : 8192;
    fat_images::make_disk(image, 40, {{2048, sectors, row.type, row.bits}});
    Place place{image, 2048ull * 512, std::uint64_t{sectors} * 512};
    {
      auto v = mounted(image);
      ASSERT_TRUE(v);
      make_file(*v, "HIDDEN.TXT", "found");
      finish(*v);
    }
    EXPECT_EQ(fat_images::file_text(place, "HIDDEN.TXT"), "found");
    EXPECT_EQ(fat_images::fsck_problems(place), "");
  }
}

}  // namespace
}  // namespace emulator::fat
