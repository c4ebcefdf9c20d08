// The whole structure of a FAT volume checked before anything is written to it, as `fsck.fat -n`
// checks it: every directory walked once, every cluster chain walked once with the use of each
// cluster counted, every entry's size against its chain. Writing to a damaged volume would spread
// the damage (a cluster in use but marked free handed out again, a shared cluster freed with one
// of its files), so a volume with anything but lost clusters is only read.
//
// The check reads the FAT through `fat_entry` and directory sectors through `read_sector`, so that
// it trusts nothing of the volume's other code but those two reads. Its cost is metadata only: one
// pass over the FAT and one read of every directory sector, with 4 bytes of memory for each
// cluster.
#ifndef QUORVEL_EMULATOR_FAT_FAT_CHECK_H
#define QUORVEL_EMULATOR_FAT_FAT_CHECK_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "emulator/drives/fat/fat_boot.h"

namespace emulator::fat {

struct CheckSource {
  Geometry geometry;
  // The FAT entry of `cluster` (2 .. cluster_count + 1) in the copy the volume trusts.
  std::function<std::uint32_t(std::uint32_t cluster)> fat_entry;
  // Reads volume sector `sector` (bytes_per_sector bytes) into `bytes`; false on a read error.
  std::function<bool(std::uint32_t sector, std::uint8_t* bytes)> read_sector;
  // How many entries are neither free nor bad, when known without reading the FAT: never here.
  std::optional<std::uint32_t> entries_in_use() const { return std::nullopt; }
};

struct CheckReport {
  // What is wrong, one line each, the first few of them ("\TARPIN\CONFIG.SYS: its cluster chain
  // loops at cluster 12"); empty when the volume is sound.
  std::vector<std::string> damage;
  std::uint64_t damage_found = 0;  // all of them, also those not described
  // Clusters marked in use that no file or directory owns: harmless, what a killed write leaves.
  std::uint32_t lost_clusters = 0;
  std::uint32_t files = 0;
  std::uint32_t directories = 0;

  bool sound() const { return damage_found == 0; }
};

// How many findings a report describes; the rest are only counted.
constexpr std::size_t described_damage = 8;

// Directories deeper than this are damage: no DOS path reaches them, and a chain of directories
// that never ends is a loop the cluster marks would otherwise only catch at the volume's end.
constexpr int deepest_directory = 128;

CheckReport check_volume(const CheckSource& source);

struct FatVolume;
// The check of a mounted volume: its FAT as held in memory, its directory sectors through the
// cache, which keeps none of them afterwards.
CheckReport check_mounted_volume(FatVolume& v);

}  // namespace emulator::fat

#endif
