// A mounted FAT12, FAT16 or FAT32 volume of an image file: the FAT held in memory, a sector
// cache for directories and file data, and the order in which changes reach the image. File
// data is written first, into clusters no committed entry points to yet; then one group holds
// the FAT sectors of every copy and the directory sectors that go with them. A killed run
// therefore leaves at most clusters that no file owns.
#ifndef QUORVEL_EMULATOR_FAT_FAT_VOLUME_H
#define QUORVEL_EMULATOR_FAT_FAT_VOLUME_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "emulator/drives/fat/fat_boot.h"
#include "emulator/drives/fat/fat_commit.h"

namespace emulator::fat {

struct CachedSector {
  std::vector<std::uint8_t> bytes;
  bool dirty_data = false;  // file data or a fresh directory cluster not yet in the image
};

// A file open on the volume. Its directory entry is brought up to date when changes are
// committed, together with the FAT sectors that hold its clusters.
struct OpenFile {
  std::uint32_t directory = 0;  // first cluster of the directory holding the entry (0: root)
  std::uint32_t index = 0;      // the entry's number in that directory
  std::uint32_t first_cluster = 0;
  std::uint32_t size = 0;
  bool changed = false;  // size, clusters or contents differ from the entry's
  // The last cluster reached, so that reading and writing in order walk the chain once.
  std::uint32_t walk_index = 0;
  std::uint32_t walk_cluster = 0;
  // The chain's length and last cluster once counted, so that growing does not walk it again.
  bool chain_known = false;
  std::uint32_t chain_clusters = 0;
  std::uint32_t last_cluster = 0;
};

struct Volume {
  int fd = -1;
  std::string path;
  std::uint64_t offset = 0;  // of the boot sector in the image file
  int partition = 0;
  Geometry geometry;
  bool read_only = false;
  bool io_failed = false;  // an image read or write failed: the volume stops changing

  std::vector<std::uint8_t> fat;        // the active FAT copy, as the image will hold it
  std::set<std::uint32_t> changed_fat;  // its sectors (0 = the FAT's first) still to write
  std::uint32_t free_clusters = 0;
  std::uint32_t next_free = 2;  // where the search for a free cluster starts
  bool fsinfo_valid = false;

  std::unordered_map<std::uint32_t, CachedSector> cache;  // by sector number in the volume
  std::vector<std::uint32_t> changed_directory;           // sectors for the next group
  std::size_t cache_limit = 8192;                         // sectors kept before dropping

  std::map<int, OpenFile> files;
  int next_file = 1;

  Committer committer;
};

struct MountResult {
  std::unique_ptr<Volume> volume;  // null when refused
  // Why the image cannot be used, said of the file: "is in use by another program (...)",
  // "holds no FAT volume that can be used: an NTFS volume".
  std::string problem;
  bool in_use = false;  // another program holds the image's lock
};

// Opens the image at `path` (for writing unless `read_only` or the file may not be written),
// takes its lock, finds the volume (`partition` as for find_volume) and checks it.
MountResult mount_image(const std::string& path, int partition, bool read_only);

// Commits everything, closes the files, stops the helper and closes the image.
void unmount(Volume& v);

// The first cluster that stands for the root directory (0 on FAT12/16).
std::uint32_t root_directory(const Volume& v);

// --- the FAT ---
std::uint32_t fat_entry(const Volume& v, std::uint32_t cluster);
void set_fat_entry(Volume& v, std::uint32_t cluster, std::uint32_t value);
bool is_end_of_chain(const Volume& v, std::uint32_t value);
std::uint32_t end_of_chain(const Volume& v);
// The next cluster of a chain, 0 at its end or on a link that leads nowhere.
std::uint32_t next_cluster(const Volume& v, std::uint32_t cluster);
// A free cluster taken as the end of a chain, or 0 when the volume is full.
std::uint32_t allocate_cluster(Volume& v);
void free_chain(Volume& v, std::uint32_t first_cluster);

// --- sectors ---
// The cached sector `sector` of the volume, read when needed (null on a read error).
std::uint8_t* cached_sector(Volume& v, std::uint32_t sector);
// The sector as a fresh one, all zeros, to be written as data.
std::uint8_t* fresh_sector(Volume& v, std::uint32_t sector);
void mark_data(Volume& v, std::uint32_t sector);
void mark_directory(Volume& v, std::uint32_t sector);
// Writes the dirty data sectors.
bool flush_data(Volume& v);
// Drops clean sectors when the cache holds more than its limit.
void trim_cache(Volume& v);

// Brings the entries of changed open files up to date, writes the data, then one group with the
// FAT sectors of every copy, the FSINFO sector and the changed directory sectors.
bool commit(Volume& v);

}  // namespace emulator::fat

#endif
