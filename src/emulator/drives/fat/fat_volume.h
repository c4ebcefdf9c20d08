// A mounted FAT12, FAT16 or FAT32 volume of an image file, as one record: the image, its
// layout, the FAT held in memory, the sector cache and the open files. Mounting (fat_mount.h),
// the FAT's entries (fat_table.h), the cache (fat_cache.h) and the write order (fat_commit.h)
// each work on it.
#ifndef QUORVEL_EMULATOR_FAT_FAT_VOLUME_H
#define QUORVEL_EMULATOR_FAT_FAT_VOLUME_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "emulator/drives/fat/fat_boot.h"
#include "emulator/drives/fat/fat_flat_index.h"
#include "emulator/drives/fat/fat_table_memory.h"

namespace emulator::fat {

constexpr std::uint32_t fat_piece_bytes = 64 * 1024;

// The sectors of the cache lie in slabs of `slab_sectors` that never move, so that a sector's
// bytes stay where they are until the sector is dropped. The slabs stay while the volume is
// mounted, as many as the cache held at its fullest: a run writes a large file through the cache
// a limit's worth at a time, and giving their memory back each time meant taking it afresh from
// the host, page by page. Slot `n` is sector `n % slab_sectors` of slab `n / slab_sectors`.
constexpr std::uint32_t slab_sectors = 128;

struct CacheSlot {
  std::uint32_t sector = 0;
  bool used = false;
  bool dirty_data = false;  // file data or a fresh directory cluster not yet in the image
};

struct SectorCache {
  std::vector<std::unique_ptr<std::uint8_t[]>> slabs;
  std::vector<CacheSlot> slots;           // slab_sectors for every slab
  std::vector<std::uint32_t> free_slots;  // taken from the back
  FlatIndex index;                        // of the slots used, by sector
  std::size_t used = 0;
  std::size_t dirty = 0;                  // slots with dirty_data
  std::vector<std::uint8_t> read_buffer;  // where a read lands before its sectors are taken
  NumberList changed_directory;  // the directory sectors to write, in the order to write them
};

// A file open on the volume, shared by every handle open on its entry. Its directory entry is
// brought up to date when changes are committed, together with the FAT sectors that hold its
// clusters.
struct OpenFile {
  std::uint32_t directory = 0;  // first cluster of the directory holding the entry (0: root)
  std::uint32_t index = 0;      // the entry's number in that directory
  std::uint32_t first_cluster = 0;
  std::uint32_t size = 0;
  bool changed = false;  // size, clusters or contents differ from the entry's
  bool erased = false;   // its entry was erased: it owns no entry, and its clusters go at close
  // The last cluster reached, so that reading and writing in order walk the chain once.
  std::uint32_t walk_index = 0;
  std::uint32_t walk_cluster = 0;
  // The chain's length and last cluster once counted, so that growing does not walk it again.
  bool chain_known = false;
  std::uint32_t chain_clusters = 0;  // as far as the chain is sound
  std::uint32_t last_cluster = 0;
  bool chain_sound = true;  // it ends with an end-of-chain mark
  // Clusters reserved past the file's end (reserve_clusters) are zeroed only as the file reaches
  // them, so that a reservation costs no writes: while `reserved_unzeroed`, those of the chain
  // from `zeroed_clusters` on are not zeroed yet.
  bool reserved_unzeroed = false;
  std::uint32_t zeroed_clusters = 0;
};

struct FatVolume {
  int fd = -1;
  std::string file;          // the image's host path, for the message about a host error
  std::uint64_t offset = 0;  // of the boot sector in the image file
  Geometry geometry;
  bool read_only = false;
  bool device = false;     // a block device: every commit ends with its writes on the medium
  bool io_failed = false;  // an image read or write failed: the volume stops changing
  int io_errno = 0;        // the host's errno then (0: a write that took fewer bytes)

  TableBytes fat;  // the active FAT copy, as the image will hold it
  // Which pieces of it (fat_piece_bytes each) are read; empty once all are, as for a volume
  // made in memory. Entries are read from the image at their first use (fat_table.h), and `fat`
  // reaches as far as the last piece read.
  std::vector<bool> fat_piece_read;
  // Which pieces hold only zeros: read from holes of the image, and no entry set in them since.
  // The passes over the whole FAT (counting, comparing the copies) take them as read, so that a
  // sparse image's free FAT costs no memory (fat_table_memory.h).
  std::vector<bool> fat_piece_zero;
  // The entries changed since the last commit, with the values the image still holds for them
  // (fat_in_image[i] for the cluster fat_changed.numbers[i]): the commit tells taking a cluster
  // from giving one back by them.
  NumberList fat_changed;
  std::vector<std::uint32_t> fat_in_image;
  bool freed_since_commit = false;    // an entry set free since: a cluster may be given back
  std::size_t changes_limit = 16384;  // entries changed before the clusters taken are written ahead
  bool taken_ahead = false;           // written ahead since the last commit (write_taken_ahead)
  NumberList changed_fat;             // FAT sectors (0 = the FAT's first) still to write
  std::set<std::uint32_t> stale_copies;  // sectors the other copies lack after a killed run
  bool copies_compared = false;          // the other copies read and compared (fat_copies.h)
  std::string copies_problem;            // why they forbid writing; empty when they do not
  std::uint32_t free_clusters = 0;       // once the FAT is loaded (free_cluster_count)
  // Entries neither free nor bad when the whole FAT was read, and whether one changed since.
  std::uint32_t in_use_at_load = 0;
  bool entry_changed_since_load = false;
  std::uint32_t next_free = 2;  // where the search for a free cluster starts
  bool fsinfo_valid = false;

  SectorCache cache;               // by sector number in the volume
  std::size_t cache_limit = 1024;  // sectors kept before dropping

  std::map<int, std::shared_ptr<OpenFile>> files;  // by the number open_file gave
  int next_file = 1;
};

// The first cluster that stands for the root directory (0 on FAT12/16).
inline std::uint32_t root_directory(const FatVolume& v) {
  return v.geometry.type == FatType::fat32 ? v.geometry.root_cluster : 0;
}

}  // namespace emulator::fat

#endif
