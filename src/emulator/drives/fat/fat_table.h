// The FAT's entries: reading and setting them in the copy held in memory, following, taking
// and freeing chains. Every change remembers the value the image still holds, so that the commit
// writes taking clusters before the directory and giving them back after it.
#ifndef QUORVEL_EMULATOR_FAT_FAT_TABLE_H
#define QUORVEL_EMULATOR_FAT_FAT_TABLE_H

#include <cstdint>

#include "emulator/drives/fat/fat_bytes.h"
#include "emulator/drives/fat/fat_volume.h"

namespace emulator::fat {

// Where the entry of `cluster` starts in the FAT.
inline std::uint32_t entry_offset(const Geometry& g, std::uint32_t cluster) {
  switch (g.type) {
    case FatType::fat12:
      return cluster + cluster / 2;
    case FatType::fat16:
      return 2 * cluster;
    case FatType::fat32:
      return 4 * cluster;
  }
  return 0;
}

// The entry of `cluster` in the FAT bytes `table` of a volume laid out as `g`. Inline, as are
// the reads below, because chain walks and the volume check read an entry for every cluster.
inline std::uint32_t table_entry(const Geometry& g, const std::uint8_t* table,
                                 std::uint32_t cluster) {
  const std::uint8_t* at = table + entry_offset(g, cluster);
  switch (g.type) {
    case FatType::fat12:
      return cluster & 1 ? get16(at) >> 4 : get16(at) & 0x0FFF;
    case FatType::fat16:
      return get16(at);
    case FatType::fat32:
      return get32(at) & 0x0FFFFFFF;
  }
  return 0;
}
void put_table_entry(const Geometry& g, std::uint8_t* table, std::uint32_t cluster,
                     std::uint32_t value);
// The FAT sectors (0 = the FAT's first) that the entry of `cluster` lies in: one, or two for a
// FAT12 entry across a sector's end.
std::uint32_t entry_first_sector(const Geometry& g, std::uint32_t cluster);
std::uint32_t entry_last_sector(const Geometry& g, std::uint32_t cluster);

// How many clusters' entries in `table` are free, and how many marked bad: one pass, at the speed
// of memory. The pieces (fat_piece_bytes) that `zero_pieces` marks hold free entries only and
// are not read.
struct EntryCounts {
  std::uint32_t free = 0;
  std::uint32_t bad = 0;
};
EntryCounts count_entries(const Geometry& g, const std::uint8_t* table,
                          const std::vector<bool>& zero_pieces);

// The whole active FAT copy in memory: the pieces of it not read yet are read from the image.
void need_fat(const FatVolume& v);
// The volume's free clusters (the whole FAT is read for them).
std::uint32_t free_cluster_count(FatVolume& v);

// Entries 0 and 1 hold the media byte and flags; the clusters' entries follow. Nothing outside
// them is ever read or set, whatever a damaged entry asks for.
inline bool has_entry(const FatVolume& v, std::uint32_t cluster) {
  return cluster < v.geometry.cluster_count + 2;
}

// Reads the piece or two of the FAT that hold the entry of `cluster`, while not all are read.
void need_entry(const FatVolume& v, std::uint32_t cluster);

inline std::uint32_t fat_entry(const FatVolume& v, std::uint32_t cluster) {
  if (!has_entry(v, cluster)) return 0;
  if (!v.fat_piece_read.empty()) need_entry(v, cluster);
  return table_entry(v.geometry, v.fat.data(), cluster);
}
void set_fat_entry(FatVolume& v, std::uint32_t cluster, std::uint32_t value);
bool is_end_of_chain(const Geometry& g, std::uint32_t value);
std::uint32_t end_of_chain(const Geometry& g);
// Whether changing an entry from `old_value` to `new_value` gives clusters back (frees one, or
// ends a chain earlier) rather than taking one.
bool gives_back(const Geometry& g, std::uint32_t old_value, std::uint32_t new_value);
// The next cluster of a chain, 0 at its end or on a link that leads nowhere.
std::uint32_t next_cluster(const FatVolume& v, std::uint32_t cluster);
// A chain as far as it is sound: the clusters from its first, each one once.
struct Chain {
  std::uint32_t clusters = 0;  // how many
  std::uint32_t last = 0;      // the last of them; 0 for an empty chain
  // It ends with an end-of-chain mark. Otherwise it goes wrong after `last`: a link out of the
  // volume, to a free, bad or reserved value, or back to a cluster of its own (a loop); or its
  // first cluster is out of the volume already, and it holds none.
  bool sound = true;
};

// Walks the chain from `first` (0: an empty chain). Whatever the FAT holds, the walk takes at
// most a few steps for each cluster of the chain, and never more clusters than the volume has.
Chain walk_chain(const FatVolume& v, std::uint32_t first);

// A free cluster taken as the end of a chain, or 0 when the volume is full. A cluster given back
// since the last commit is not taken again before the image's entries let go of it.
std::uint32_t allocate_cluster(FatVolume& v);
void free_chain(FatVolume& v, std::uint32_t first_cluster);

}  // namespace emulator::fat

#endif
