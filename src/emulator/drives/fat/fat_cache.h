// The sector cache of a volume: directory sectors, and the file sectors written or read in part,
// read from the image once, changed in memory, and written by the commit (fat_commit.h); whole
// sectors of a file that it does not hold are read past it (read_sectors). A data sector brings
// the rest of its cluster and up to 64 KiB after it along. The bytes of a cached sector stay where
// they are until the sector is dropped (drop_clean_sectors), whatever else is read or made
// meanwhile.
#ifndef QUORVEL_EMULATOR_FAT_FAT_CACHE_H
#define QUORVEL_EMULATOR_FAT_FAT_CACHE_H

#include <cstdint>
#include <vector>

#include "emulator/drives/fat/fat_volume.h"

namespace emulator::fat {

// Where sector `sector` of the volume lies in the image file.
std::uint64_t sector_offset(const FatVolume& v, std::uint32_t sector);

// The cached sector `sector` of the volume, read when needed (null on a read error).
std::uint8_t* cached_sector(FatVolume& v, std::uint32_t sector);
// Reads `count` sectors from `sector` on straight from the image into `into`, past the cache:
// for sectors the cache does not hold. False on a read error, which fails the volume.
bool read_sectors(FatVolume& v, std::uint32_t sector, std::uint32_t count, std::uint8_t* into);
// Whether the cache holds the sector.
bool is_cached(const FatVolume& v, std::uint32_t sector);
// The sector as a fresh one, all zeros, to be written as data.
std::uint8_t* fresh_sector(FatVolume& v, std::uint32_t sector);
// Marks a cached sector as data for the next commit.
void mark_data(FatVolume& v, std::uint32_t sector);
// Marks a directory sector for the next commit; sectors are written in the order first marked.
void mark_directory(FatVolume& v, std::uint32_t sector);
// Whether the cache holds more sectors than its limit.
bool cache_full(const FatVolume& v);
// Drops the sectors that the image already holds as they are.
void drop_clean_sectors(FatVolume& v);

bool has_dirty_data(const FatVolume& v);
// The sectors marked as data, in ascending order.
std::vector<std::uint32_t> dirty_data_sectors(const FatVolume& v);
// The sectors, marked as data, are in the image now.
void data_written(FatVolume& v, const std::vector<std::uint32_t>& sectors);
// The directory sectors marked, in the order to write them.
const std::vector<std::uint32_t>& changed_directory(const FatVolume& v);
// They are in the image now.
void directory_written(FatVolume& v);

}  // namespace emulator::fat

#endif
