// The edges of a volume's numbers, judged by fsck.fat and mtools: a FAT with no room past its last
// entry, the last cluster as the only free one, end-of-chain marks other writers use, the largest
// clusters, and FSINFO's numbers after a run on FAT32.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

struct Edges : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("quorvel-edges-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const std::string& name) const { return (dir / name).string(); }
};

std::string bytes_at(const std::string& image, std::uint64_t offset, std::uint64_t count) {
  std::ifstream in(image, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string out(count, '\0');
  in.read(out.data(), static_cast<std::streamsize>(count));
  out.resize(static_cast<std::size_t>(in.gcount()));
  return out;
}

void put_bytes(const std::string& image, std::uint64_t offset, const std::string& bytes) {
  std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string little_endian(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i)
    out += static_cast<char>(value >> (8 * i));
  return out;
}

std::uint32_t number_in(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

Geometry geometry_of(const std::string& image) {
  MountResult r = mount_image(image, 0, true);
  EXPECT_TRUE(r.volume) << r.problem;
  if (!r.volume) return {};
  Geometry g = r.volume->geometry;
  unmount(*r.volume);
  return g;
}

// Copy `copy` of the FAT as the image holds it, every sector of it.
std::string fat_copy(const std::string& image, const Geometry& g, std::uint32_t copy) {
  return bytes_at(image, std::uint64_t{g.reserved_sectors + copy * g.fat_sectors} * 512,
                  std::uint64_t{g.fat_sectors} * 512);
}

// The root directory's sectors: the fixed root, or FAT32's first root cluster.
std::string root_bytes(const std::string& image, const Geometry& g) {
  const std::uint32_t first =
      g.type == FatType::fat32 ? g.cluster_sector(g.root_cluster) : g.first_root_sector;
  const std::uint32_t count = g.type == FatType::fat32 ? g.sectors_per_cluster : g.root_sectors;
  return bytes_at(image, std::uint64_t{first} * 512, std::uint64_t{count} * 512);
}

// Sets `cluster`'s entry to `value` in every FAT copy; on FAT32 its reserved bits too.
void patch_fat(const std::string& image, const Geometry& g, std::uint32_t cluster,
               std::uint32_t value) {
  for (std::uint32_t copy = 0; copy < g.fat_count; ++copy) {
    std::string table = fat_copy(image, g, copy);
    if (g.type == FatType::fat32) {
      table.replace(4 * std::size_t{cluster}, 4, little_endian(value, 4));
    } else {
      put_table_entry(g, reinterpret_cast<std::uint8_t*>(table.data()), cluster, value);
    }
    put_bytes(image, std::uint64_t{g.reserved_sectors + copy * g.fat_sectors} * 512, table);
  }
}

// Where two runs of bytes first differ, or nothing when they are the same.
std::string first_difference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at])
    ++at;
  return "byte " + std::to_string(at) + " (in sector " + std::to_string(at / 512) + ") differs";
}

std::uint32_t first_cluster_of(FatVolume& v, std::uint32_t directory, const std::string& name) {
  std::optional<Entry> e = find_entry(v, directory, name);
  EXPECT_TRUE(e) << name;
  return e ? e->first_cluster() : 0;
}

// A FAT whose last sector ends with the last cluster's entry, and a volume whose only free
// cluster is its last one: a one-cluster file in a subdirectory takes it. The other FAT copy
// then equals copy 0 byte for byte, and the root directory (on FAT12/16 just after the last
// copy) keeps every byte.
TEST_F(Edges, TheLastClusterOfAFatWithoutRoomToSpare) {
  struct Row {
    const char* name;
    int bits;
    int kilobytes;
    bool exact;  // the FAT's size fits its entries exactly
  };
  for (Row row : {Row{"fat12", 12, 1440, true}, Row{"fat16", 16, 8192, true},
                  Row{"fat32", 32, 34000, true}, Row{"fat12 with room", 12, 1440, false}}) {
    SCOPED_TRACE(row.name);
    const std::string image = path("edge.img");
    fat_images::shell("rm -f " + image + " && mkfs.fat -C -F " + std::to_string(row.bits) +
                      " -s 1 -S 512 " + image + " " + std::to_string(row.kilobytes) +
                      " >/dev/null");
    Geometry g = geometry_of(image);
    if (row.exact) {
      const std::uint32_t entries = g.fat_sectors * 512 * 8 / static_cast<std::uint32_t>(row.bits);
      ASSERT_EQ(entries * row.bits % (512 * 8), 0u) << "the FAT's size is no whole entry count";
      const std::uint32_t clusters = entries - 2;
      fat_images::set_total_sectors(image, g.first_data_sector + clusters, clusters - 1);
      g = geometry_of(image);
      ASSERT_EQ(g.cluster_count, clusters);
      ASSERT_EQ(g.used_fat_sectors(), g.fat_sectors);
    }
    ASSERT_EQ(fat_images::fsck_problems({image}), "") << "the volume as made";
    const Place place{image};
    fat_images::make_directory(place, "SUB");
    std::uint32_t free_bytes = 0;
    {
      auto v = mount_image(image, 0, false).volume;
      ASSERT_TRUE(v);
      free_bytes = free_cluster_count(*v) * 512;
      unmount(*v);
    }
    fat_images::put_file(place, "SUB/FILLER.DAT", std::string(free_bytes - 512, 'f'));
    const std::string root_before = root_bytes(image, g);
    const std::string content(300, 'L');
    {
      auto v = mount_image(image, 0, false).volume;
      ASSERT_TRUE(v);
      ASSERT_EQ(free_cluster_count(*v), 1u);
      ASSERT_EQ(fat_entry(*v, g.cluster_count + 1), 0u);
      const std::uint32_t sub = first_cluster_of(*v, root_directory(*v), "SUB");
      Entry e;
      ASSERT_EQ(create_entry(*v, sub, "LAST.TXT", 0, e), Result::ok);
      int file = open_file(*v, e);
      bool error = false;
      ASSERT_EQ(write_file(*v, file, 0, reinterpret_cast<const std::uint8_t*>(content.data()),
                           content.size(), error),
                content.size());
      ASSERT_TRUE(close_file(*v, file));
      ASSERT_TRUE(commit(*v));
      EXPECT_EQ(first_cluster_of(*v, sub, "LAST.TXT"), g.cluster_count + 1);
      EXPECT_EQ(free_cluster_count(*v), 0u);
      unmount(*v);
    }
    EXPECT_EQ(first_difference(fat_copy(image, g, 1), fat_copy(image, g, 0)), "") << "FAT copies";
    EXPECT_EQ(first_difference(root_bytes(image, g), root_before), "") << "the root directory";
    EXPECT_EQ(fat_images::file_text(place, "SUB/LAST.TXT"), content);
    EXPECT_EQ(fat_images::fsck_problems(place), "");
  }
}

// Any value from the lowest end-of-chain mark up ends a chain, though most writers put the highest
// there: a chain that ends in the lowest grows like any other.
TEST_F(Edges, AChainEndingInTheLowestEndMarkGrows) {
  struct Row {
    int bits;
    int kilobytes;
    std::uint32_t lowest_end;
  };
  for (Row row : {Row{12, 1440, 0xFF8}, Row{16, 8192, 0xFFF8}, Row{32, 34000, 0x0FFFFFF8}}) {
    SCOPED_TRACE(row.bits);
    const std::string image = path("end.img");
    fat_images::make_volume(image, row.bits, row.kilobytes, 1);
    const Place place{image};
    const std::string start(700, 's');  // two clusters
    fat_images::put_file(place, "GROW.TXT", start);
    const Geometry g = geometry_of(image);
    {
      auto v = mount_image(image, 0, true).volume;
      ASSERT_TRUE(v);
      const std::uint32_t last =
          next_cluster(*v, first_cluster_of(*v, root_directory(*v), "GROW.TXT"));
      ASSERT_NE(last, 0u);
      unmount(*v);
      patch_fat(image, g, last, row.lowest_end);
    }
    ASSERT_EQ(fat_images::fsck_problems(place), "") << "the chain as patched";
    const std::string more(1500, 'm');
    {
      auto v = mount_image(image, 0, false).volume;
      ASSERT_TRUE(v);
      std::optional<Entry> e = find_entry(*v, root_directory(*v), "GROW.TXT");
      ASSERT_TRUE(e);
      int file = open_file(*v, *e);
      bool error = false;
      ASSERT_EQ(write_file(*v, file, static_cast<std::uint32_t>(start.size()),
                           reinterpret_cast<const std::uint8_t*>(more.data()), more.size(), error),
                more.size());
      ASSERT_TRUE(close_file(*v, file));
      ASSERT_TRUE(commit(*v));
      unmount(*v);
    }
    EXPECT_EQ(fat_images::file_text(place, "GROW.TXT"), start + more);
    EXPECT_EQ(fat_images::fsck_problems(place), "");
  }
}

// Clusters of 64 KB are the largest a FAT16 volume has: such a volume mounts and takes files.
TEST_F(Edges, Fat16WithClustersOf64Kilobytes) {
  struct Row {
    int bytes_per_sector;
    int sectors_per_cluster;
  };
  for (Row row : {Row{512, 128}, Row{4096, 16}}) {
    SCOPED_TRACE(row.bytes_per_sector);
    const std::string image = path("large-clusters.img");
    // 4085 clusters at least, or it would be FAT12.
    fat_images::shell("rm -f " + image + " && mkfs.fat -C -F 16 -S " +
                      std::to_string(row.bytes_per_sector) + " -s " +
                      std::to_string(row.sectors_per_cluster) + " " + image + " 300000 >/dev/null");
    const Place place{image};
    ASSERT_EQ(fat_images::fsck_problems(place), "") << "the volume as made";
    const std::string content(70000, 'c');
    {
      MountResult r = mount_image(image, 0, false);
      ASSERT_TRUE(r.volume) << r.problem;
      FatVolume& v = *r.volume;
      EXPECT_EQ(v.geometry.type, FatType::fat16);
      EXPECT_EQ(v.geometry.cluster_bytes(), 65536u);
      Entry e;
      ASSERT_EQ(create_entry(v, root_directory(v), "BIG.DAT", 0, e), Result::ok);
      int file = open_file(v, e);
      bool error = false;
      ASSERT_EQ(write_file(v, file, 0, reinterpret_cast<const std::uint8_t*>(content.data()),
                           content.size(), error),
                content.size());
      ASSERT_TRUE(close_file(v, file));
      ASSERT_TRUE(commit(v));
      unmount(v);
    }
    EXPECT_EQ(fat_images::file_text(place, "BIG.DAT"), content);
    EXPECT_EQ(fat_images::fsck_problems(place), "");
  }
}

// After a run on FAT32, FSINFO holds the free count that the FAT gives and the cluster after the
// last one taken as the next free one; free entries whose four reserved bits are set are free.
TEST_F(Edges, Fsinfo32IsExactAfterARun) {
  struct Row {
    const char* name;
    std::uint32_t reserved_bits;  // set in free entries before the run
  };
  for (Row row : {Row{"plain free entries", 0}, Row{"reserved bits in free entries", 0xF0000000},
                  Row{"one reserved bit", 0x10000000}}) {
    SCOPED_TRACE(row.name);
    const std::string image = path("fsinfo.img");
    fat_images::make_volume(image, 32, 40000, 1);
    const Place place{image};
    fat_images::put_file(place, "OLD.TXT", std::string(3000, 'o'));
    const Geometry g = geometry_of(image);
    // Free entries with reserved bits: some that the run takes, and some far off that it does
    // not.
    if (row.reserved_bits != 0) {
      for (std::uint32_t c : {20u, 21u, 22u, 30u, 5000u, g.cluster_count + 1}) {
        patch_fat(image, g, c, row.reserved_bits);
      }
    }
    ASSERT_EQ(fat_images::fsck_problems(place), "") << "the volume as patched";
    std::uint32_t last_taken = 0;
    {
      auto v = mount_image(image, 0, false).volume;
      ASSERT_TRUE(v);
      Entry e;
      ASSERT_EQ(create_entry(*v, root_directory(*v), "NEW.TXT", 0, e), Result::ok);
      int file = open_file(*v, e);
      const std::string content(9000, 'n');
      bool error = false;
      ASSERT_EQ(write_file(*v, file, 0, reinterpret_cast<const std::uint8_t*>(content.data()),
                           content.size(), error),
                content.size());
      ASSERT_TRUE(close_file(*v, file));
      ASSERT_TRUE(commit(*v));
      const std::uint32_t first = first_cluster_of(*v, root_directory(*v), "NEW.TXT");
      last_taken = walk_chain(*v, first).last;
      unmount(*v);
    }
    const std::string table = fat_copy(image, g, 0);
    std::uint32_t free = 0;
    for (std::uint32_t c = 2; c < g.cluster_count + 2; ++c)
      free += (number_in(table, 4 * std::size_t{c}) & 0x0FFFFFFF) == 0;
    const std::string fsinfo = bytes_at(image, std::uint64_t{g.fsinfo_sector} * 512, 512);
    EXPECT_EQ(number_in(fsinfo, 488), free);
    EXPECT_EQ(number_in(fsinfo, 492), last_taken + 1);
    EXPECT_EQ(fat_images::file_text(place, "NEW.TXT"), std::string(9000, 'n'));
    EXPECT_EQ(fat_images::fsck_problems(place), "");
  }
}

}  // namespace
}  // namespace emulator::fat
