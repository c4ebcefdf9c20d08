// The sector cache of a FAT volume and its read-ahead.
#include "emulator/drives/fat/fat_cache.h"

#include <algorithm>
#include <cerrno>

#include "host_io/host_io.h"

namespace emulator::fat {

constexpr std::uint32_t read_ahead_bytes = 64 * 1024;

std::uint64_t sector_offset(const FatVolume& v, std::uint32_t sector) {
  return v.offset + std::uint64_t{sector} * v.geometry.bytes_per_sector;
}

std::uint8_t* cached_sector(FatVolume& v, std::uint32_t sector) {
  auto found = v.cache.find(sector);
  if (found != v.cache.end()) return found->second.bytes.data();
  if (v.io_failed || sector >= v.geometry.total_sectors) return nullptr;
  const Geometry& g = v.geometry;
  // A data sector brings the rest of its cluster along, and the clusters after it up to 64 KiB
  // (files are read in order and mostly lie in one run): one read of the image for many.
  std::uint32_t count = 1;
  if (sector >= g.first_data_sector) {
    count = g.sectors_per_cluster - (sector - g.first_data_sector) % g.sectors_per_cluster;
    const std::uint32_t run = std::max<std::uint32_t>(count, read_ahead_bytes / g.bytes_per_sector);
    count = std::min(run, g.total_sectors - sector);
  }
  std::vector<std::uint8_t> bytes(std::size_t{count} * g.bytes_per_sector);
  const host_io::Transfer t =
      host_io::read_at(v.fd, bytes.data(), bytes.size(), sector_offset(v, sector));
  if (t.bytes != bytes.size()) {
    host_io::note_error(v.file, t.error);
    v.io_failed = true;
    v.io_errno = t.error == 0 ? EIO : t.error;  // an image that ends early is damaged
    return nullptr;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    // A sector already cached may hold changes the image has not got yet.
    if (v.cache.count(sector + i) != 0) continue;
    auto first = bytes.begin() + std::ptrdiff_t{i} * g.bytes_per_sector;
    v.cache[sector + i].bytes.assign(first, first + g.bytes_per_sector);
  }
  return v.cache[sector].bytes.data();
}

std::uint8_t* fresh_sector(FatVolume& v, std::uint32_t sector) {
  CachedSector& s = v.cache[sector];
  s.bytes.assign(v.geometry.bytes_per_sector, 0);
  s.dirty_data = true;
  return s.bytes.data();
}

void mark_data(FatVolume& v, std::uint32_t sector) {
  v.cache[sector].dirty_data = true;
}

void mark_directory(FatVolume& v, std::uint32_t sector) {
  if (std::find(v.changed_directory.begin(), v.changed_directory.end(), sector) ==
      v.changed_directory.end()) {
    v.changed_directory.push_back(sector);
  }
}

bool cache_full(const FatVolume& v) {
  return v.cache.size() > v.cache_limit;
}

void drop_clean_sectors(FatVolume& v) {
  for (auto it = v.cache.begin(); it != v.cache.end();) {
    bool keep = it->second.dirty_data ||
                std::find(v.changed_directory.begin(), v.changed_directory.end(), it->first) !=
                    v.changed_directory.end();
    it = keep ? std::next(it) : v.cache.erase(it);
  }
}

}  // namespace emulator::fat
