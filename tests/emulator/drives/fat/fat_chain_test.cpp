// Cluster chains walked in a FAT held in memory, whatever its entries hold: ends, loops, links out
// of the volume and into free clusters.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "emulator/drives/fat/fat_table.h"

namespace emulator::fat {
namespace {

// The FAT16 end-of-chain mark as these tests write it; 0xFFF0 and 0xFFF7 in the cases below stand
// for entries that are neither a link nor an end.
constexpr std::uint32_t end = 0xFFFF;

// Fills in just the type, the cluster count and the table, which is all these walks are given.
// Entries not named in `links` stay 0, which means free.
FatVolume fat16_volume(const std::map<std::uint32_t, std::uint32_t>& links) {
  FatVolume v;
  v.geometry.type = FatType::fat16;
  v.geometry.cluster_count = 5000;
  // Cluster numbers start at 2, so 5000 clusters are numbered 2 to 5001 and the table needs 5002
  // entries of two bytes.
  v.fat.assign((v.geometry.cluster_count + 2) * 2, 0);
  for (auto [cluster, value] : links)
    put_table_entry(v.geometry, v.fat.data(), cluster, value);
  return v;
}

TEST(ChainWalk, EveryKindOfChain) {
  struct Case {
    const char* what;
    std::map<std::uint32_t, std::uint32_t> links;
    std::uint32_t first;
    Chain expected;
  };
  // Expected values are the clusters counted, the last one reached and whether the chain ended
  // properly. A link to a free cluster still counts that cluster, while a link out of the volume
  // stops at the cluster holding it.
  const std::vector<Case> cases = {
      {"empty", {}, 0, {0, 0, true}},
      {"one cluster", {{7, end}}, 7, {1, 7, true}},
      {"three clusters", {{7, 9}, {9, 8}, {8, end}}, 7, {3, 8, true}},
      {"linked to itself", {{7, 7}}, 7, {1, 7, false}},
      {"looping back to the first", {{7, 8}, {8, 9}, {9, 7}}, 7, {3, 9, false}},
      {"looping back to the middle", {{2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 4}}, 2, {5, 6, false}},
      {"a long loop after a long lead",
       [] {
         std::map<std::uint32_t, std::uint32_t> m;
         for (std::uint32_t c = 10; c < 1000; ++c)
           m[c] = c + 1;
         // The lead 10 to 499 has 490 clusters and the loop 500 to 1000 has 501, so 991 are
         // counted once each and 1000 is the last new one.
         m[1000] = 500;
         return m;
       }(),
       10,
       {991, 1000, false}},
      {"into a free cluster", {{7, 8}}, 7, {2, 8, false}},
      {"out of the volume", {{7, 6000}}, 7, {1, 7, false}},
      {"into a reserved value", {{7, 0xFFF0}}, 7, {1, 7, false}},
      {"into a bad cluster mark", {{7, 0xFFF7}}, 7, {1, 7, false}},
      {"a first cluster out of the volume", {}, 5003, {0, 0, false}},
      {"a first cluster of 1", {}, 1, {0, 0, false}},
  };
  for (const Case& c : cases) {
    const FatVolume v = fat16_volume(c.links);
    const Chain chain = walk_chain(v, c.first);
    EXPECT_EQ(chain.clusters, c.expected.clusters) << c.what;
    EXPECT_EQ(chain.last, c.expected.last) << c.what;
    EXPECT_EQ(chain.sound, c.expected.sound) << c.what;
  }
}

TEST(ChainWalk, EntriesOutsideTheTableAreNeverTouched) {
  FatVolume v = fat16_volume({});
  const TableBytes before = v.fat;
  set_fat_entry(v, 5002, 3);  // the first cluster past the volume's last
  set_fat_entry(v, 0xFFFFFFFF, 3);
  EXPECT_EQ(v.fat, before);
  // A read outside the table gives 0, the same value as a free entry.
  EXPECT_EQ(fat_entry(v, 0x7FFFFFFF), 0u);
}

}  // namespace
}  // namespace emulator::fat
