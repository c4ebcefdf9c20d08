// The sector cache over an image file whose every sector says which it is: what it reads, what
// it keeps when it drops sectors, and that the bytes it hands out stay put while it grows; and the
// flat indexes and lists it and the FAT keep their numbers in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "emulator/drives/fat/fat_cache.h"
#include "emulator/drives/fat/fat_flat_index.h"

namespace emulator::fat {
namespace {

constexpr std::uint32_t sectors = 4096;
constexpr std::uint32_t data_start = 100;

// Sector `s` of the image: its number, then the byte `fill` in the rest.
std::vector<std::uint8_t> sector_of(std::uint32_t s, std::uint8_t fill) {
  std::vector<std::uint8_t> bytes(512, fill);
  std::memcpy(bytes.data(), &s, sizeof s);
  return bytes;
}

std::uint32_t number_in(const std::uint8_t* bytes) {
  std::uint32_t s = 0;
  std::memcpy(&s, bytes, sizeof s);
  return s;
}

struct CacheTest : ::testing::Test {
  FatVolume v;
  void SetUp() override {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    v.fd = ::dup(::fileno(file));
    std::fclose(file);
    for (std::uint32_t s = 0; s < sectors; ++s)
      rewrite(s, 0xA5);
    v.geometry.total_sectors = sectors;
    v.geometry.first_data_sector = data_start;
    v.geometry.sectors_per_cluster = 4;
  }
  void TearDown() override { ::close(v.fd); }
  void rewrite(std::uint32_t s, std::uint8_t fill) {
    const std::vector<std::uint8_t> bytes = sector_of(s, fill);
    ASSERT_EQ(::pwrite(v.fd, bytes.data(), bytes.size(), off_t{s} * 512), 512);
  }
};

TEST_F(CacheTest, SectorsReadAsTheImageHoldsThemAndStayWhereTheyAre) {
  std::vector<const std::uint8_t*> kept(sectors);
  for (std::uint32_t s = 0; s < sectors; s += 3) {
    kept[s] = cached_sector(v, s);
    ASSERT_NE(kept[s], nullptr);
  }
  for (std::uint32_t s = 0; s < sectors; ++s) {
    const std::uint8_t* bytes = cached_sector(v, s);
    ASSERT_EQ(number_in(bytes), s);
    EXPECT_EQ(bytes[511], 0xA5);
    if (kept[s] != nullptr) {
      EXPECT_EQ(bytes, kept[s]) << s;
    }
  }
  EXPECT_EQ(cached_sector(v, sectors), nullptr);
}

TEST_F(CacheTest, ReadAheadBringsTheFollowingSectorsButKeepsChangedOnes) {
  std::uint8_t* changed = fresh_sector(v, data_start + 10);
  changed[100] = 0x11;
  rewrite(data_start + 9, 0x33);
  rewrite(data_start + 127, 0x33);
  ASSERT_NE(cached_sector(v, data_start), nullptr);  // 64 KiB: sectors 0 .. 127 of the data
  rewrite(data_start + 127, 0x44);
  rewrite(data_start + 128, 0x44);
  EXPECT_EQ(cached_sector(v, data_start + 10), changed);
  EXPECT_EQ(changed[100], 0x11);
  EXPECT_EQ(changed[101], 0);
  EXPECT_EQ(cached_sector(v, data_start + 9)[100], 0x33);
  EXPECT_EQ(cached_sector(v, data_start + 127)[100], 0x33);
  EXPECT_EQ(cached_sector(v, data_start + 128)[100], 0x44);
  // In the middle of a cluster, the read-ahead reaches 64 KiB all the same.
  ASSERT_NE(cached_sector(v, data_start + 1001), nullptr);
  rewrite(data_start + 1128, 0x44);
  rewrite(data_start + 1129, 0x44);
  EXPECT_EQ(cached_sector(v, data_start + 1128)[100], 0xA5);
  EXPECT_EQ(cached_sector(v, data_start + 1129)[100], 0x44);
  // Before the data a sector comes alone.
  ASSERT_NE(cached_sector(v, 1), nullptr);
  rewrite(1, 0x55);
  rewrite(2, 0x55);
  EXPECT_EQ(cached_sector(v, 1)[100], 0xA5);
  EXPECT_EQ(cached_sector(v, 2)[100], 0x55);
}

// A read-ahead over sectors the cache holds already takes slots only for the others: one slot per
// sector, whatever was changed before.
TEST_F(CacheTest, ReadAheadTakesOneSlotPerSector) {
  fresh_sector(v, data_start + 10)[100] = 0x11;
  std::uint8_t* read = cached_sector(v, data_start + 20);
  read[100] = 0x22;
  mark_data(v, data_start + 20);
  ASSERT_NE(cached_sector(v, data_start), nullptr);  // reads ahead over both
  std::vector<std::uint32_t> held;
  for (const CacheSlot& slot : v.cache.slots) {
    if (slot.used) held.push_back(slot.sector);
  }
  std::sort(held.begin(), held.end());
  EXPECT_TRUE(std::adjacent_find(held.begin(), held.end()) == held.end())
      << "a sector in two slots";
  // The 64 KiB from data_start, and the rest of the one read for data_start + 20.
  EXPECT_EQ(v.cache.used, held.size());
  EXPECT_EQ(held.front(), data_start);
  EXPECT_EQ(held.back(), data_start + 20 + 127);
  EXPECT_EQ(held.size(), 148u);
  drop_clean_sectors(v);
  EXPECT_EQ(v.cache.used, 2u);
  EXPECT_EQ(dirty_data_sectors(v), (std::vector<std::uint32_t>{data_start + 10, data_start + 20}));
  EXPECT_EQ(cached_sector(v, data_start + 20), read);
}

TEST_F(CacheTest, DroppingKeepsDataAndDirectorySectorsWhereTheyAre) {
  for (std::uint32_t s = 0; s < sectors; ++s)
    ASSERT_NE(cached_sector(v, s), nullptr);
  std::uint8_t* data = cached_sector(v, 700);
  data[100] = 0x11;
  mark_data(v, 700);
  std::uint8_t* fresh = fresh_sector(v, 3000);
  std::uint8_t* directory = cached_sector(v, 5);
  directory[100] = 0x22;
  mark_directory(v, 5);
  mark_directory(v, 2);
  mark_directory(v, 5);
  for (std::uint32_t s = 0; s < sectors; ++s)
    rewrite(s, 0x66);
  drop_clean_sectors(v);
  EXPECT_EQ(v.cache.used, 4u);
  EXPECT_EQ(changed_directory(v), (std::vector<std::uint32_t>{5, 2}));
  EXPECT_EQ(dirty_data_sectors(v), (std::vector<std::uint32_t>{700, 3000}));
  EXPECT_EQ(cached_sector(v, 700), data);
  EXPECT_EQ(data[100], 0x11);
  EXPECT_EQ(cached_sector(v, 3000), fresh);
  EXPECT_EQ(fresh[100], 0);
  EXPECT_EQ(cached_sector(v, 5), directory);
  EXPECT_EQ(directory[100], 0x22);
  EXPECT_EQ(cached_sector(v, 2)[100], 0xA5);
  EXPECT_EQ(cached_sector(v, 6)[100], 0x66);  // read again
  EXPECT_EQ(cached_sector(v, 2500)[100], 0x66);

  data_written(v, {700});
  directory_written(v);
  EXPECT_TRUE(has_dirty_data(v));
  EXPECT_TRUE(changed_directory(v).empty());
  data_written(v, {3000});
  EXPECT_FALSE(has_dirty_data(v));
  drop_clean_sectors(v);
  EXPECT_EQ(v.cache.used, 0u);
  // The memory stays for the sectors to come, every slot of it free.
  EXPECT_FALSE(v.cache.slabs.empty());
  EXPECT_EQ(v.cache.slots.size(), v.cache.slabs.size() * slab_sectors);
  EXPECT_EQ(v.cache.free_slots.size(), v.cache.slots.size());
  EXPECT_EQ(cached_sector(v, 700)[100], 0x66);
}

TEST(FlatIndex, FindsWhatItHolds) {
  FlatIndex index;
  EXPECT_EQ(find_slot(index, 0), no_slot);
  // Neighbours, far-apart numbers and the largest there is, past several growths.
  std::vector<std::uint32_t> held;
  for (std::uint32_t s = 0; s < 3000; ++s)
    held.push_back(s % 2 == 0 ? s : 0xFFFFFFFF - s * 4099);
  for (std::uint32_t i = 0; i < held.size(); ++i)
    add_slot(index, held[i], i);
  EXPECT_EQ(index.count, held.size());
  for (std::uint32_t i = 0; i < held.size(); ++i)
    ASSERT_EQ(find_slot(index, held[i]), i);
  EXPECT_EQ(find_slot(index, 1), no_slot);
  EXPECT_EQ(find_slot(index, 0xFFFFFFFE), no_slot);
  clear_index(index, 0);
  EXPECT_EQ(find_slot(index, 0), no_slot);
  EXPECT_EQ(index.count, 0u);
}

TEST(NumberList, HoldsEachNumberOnceInTheOrderFirstAdded) {
  NumberList list;
  bool added = false;
  for (std::uint32_t n : {7u, 3u, 7u, 900000u, 0u, 3u}) {
    const std::uint32_t place = add_number(list, n, added);
    EXPECT_EQ(list.numbers[place], n);
  }
  EXPECT_FALSE(added);  // the last 3 was there
  EXPECT_EQ(list.numbers, (std::vector<std::uint32_t>{7, 3, 900000, 0}));
  EXPECT_EQ(place_of(list, 900000), 2u);
  EXPECT_EQ(place_of(list, 8), no_slot);
  clear_numbers(list);
  EXPECT_TRUE(list.numbers.empty());
  EXPECT_EQ(place_of(list, 7), no_slot);
  EXPECT_EQ(add_number(list, 7, added), 0u);
  EXPECT_TRUE(added);
}

}  // namespace
}  // namespace emulator::fat
