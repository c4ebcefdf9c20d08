// The sector cache of a FAT volume and its read-ahead.
#include "emulator/drives/fat/fat_cache.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host_io/host_io.h"

namespace emulator::fat {
namespace {

constexpr std::uint32_t read_ahead_bytes = 64 * 1024;

std::uint8_t* slot_bytes(const FatVolume& v, std::uint32_t slot) {
  return v.cache.slabs[slot / slab_sectors].get() +
         std::size_t{slot % slab_sectors} * v.geometry.bytes_per_sector;
}

// A slab's memory is left as it comes: every sector put into it is read over or zeroed first.
void add_slab(FatVolume& v) {
  SectorCache& c = v.cache;
  const std::uint32_t first = static_cast<std::uint32_t>(c.slots.size());
  c.slabs.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{slab_sectors} *
                                                                   v.geometry.bytes_per_sector));
  c.slots.resize(c.slots.size() + slab_sectors);
  // From the back, so that the slab's slots are taken in order.
  for (std::uint32_t i = slab_sectors; i-- > 0;)
    c.free_slots.push_back(first + i);
}

// A slot for `sector`, which the cache does not hold yet.
std::uint32_t take_slot(FatVolume& v, std::uint32_t sector) {
  SectorCache& c = v.cache;
  if (c.free_slots.empty()) add_slab(v);
  const std::uint32_t slot = c.free_slots.back();
  c.free_slots.pop_back();
  c.slots[slot] = {sector, true, false};
  ++c.used;
  add_slot(c.index, sector, slot);
  return slot;
}

void mark_slot_dirty(SectorCache& c, std::uint32_t slot) {
  if (c.slots[slot].dirty_data) return;
  c.slots[slot].dirty_data = true;
  ++c.dirty;
}

}  // namespace

std::uint64_t sector_offset(const FatVolume& v, std::uint32_t sector) {
  return v.offset + std::uint64_t{sector} * v.geometry.bytes_per_sector;
}

std::uint8_t* cached_sector(FatVolume& v, std::uint32_t sector) {
  const std::uint32_t found = find_slot(v.cache.index, sector);
  if (found != no_slot) return slot_bytes(v, found);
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
  std::vector<std::uint8_t>& bytes = v.cache.read_buffer;
  const std::size_t length = std::size_t{count} * g.bytes_per_sector;
  if (bytes.size() < length) bytes.resize(length);
  if (!read_sectors(v, sector, count, bytes.data())) return nullptr;
  std::uint8_t* wanted = nullptr;
  for (std::uint32_t i = 0; i < count; ++i) {
    // A sector already cached may hold changes the image has not got yet.
    if (i > 0 && find_slot(v.cache.index, sector + i) != no_slot) continue;
    std::uint8_t* to = slot_bytes(v, take_slot(v, sector + i));
    std::memcpy(to, bytes.data() + std::size_t{i} * g.bytes_per_sector, g.bytes_per_sector);
    if (i == 0) wanted = to;
  }
  return wanted;
}

bool read_sectors(FatVolume& v, std::uint32_t sector, std::uint32_t count, std::uint8_t* into) {
  if (v.io_failed || sector >= v.geometry.total_sectors ||
      count > v.geometry.total_sectors - sector) {
    return false;
  }
  const std::size_t length = std::size_t{count} * v.geometry.bytes_per_sector;
  const host_io::Transfer t = host_io::read_at(v.fd, into, length, sector_offset(v, sector));
  if (t.bytes == length) return true;
  host_io::note_error(v.file, t.error);
  v.io_failed = true;
  v.io_errno = t.error == 0 ? EIO : t.error;  // an image that ends early is damaged
  return false;
}

bool is_cached(const FatVolume& v, std::uint32_t sector) {
  return find_slot(v.cache.index, sector) != no_slot;
}

std::uint8_t* fresh_sector(FatVolume& v, std::uint32_t sector) {
  std::uint32_t slot = find_slot(v.cache.index, sector);
  if (slot == no_slot) slot = take_slot(v, sector);
  std::uint8_t* bytes = slot_bytes(v, slot);
  std::memset(bytes, 0, v.geometry.bytes_per_sector);
  mark_slot_dirty(v.cache, slot);
  return bytes;
}

void mark_data(FatVolume& v, std::uint32_t sector) {
  const std::uint32_t slot = find_slot(v.cache.index, sector);
  if (slot != no_slot) mark_slot_dirty(v.cache, slot);
}

void mark_directory(FatVolume& v, std::uint32_t sector) {
  bool added = false;
  add_number(v.cache.changed_directory, sector, added);
}

bool cache_full(const FatVolume& v) {
  return v.cache.used > v.cache_limit;
}

void drop_clean_sectors(FatVolume& v) {
  SectorCache& c = v.cache;
  c.free_slots.clear();
  c.used = 0;
  for (std::uint32_t slot = static_cast<std::uint32_t>(c.slots.size()); slot-- > 0;) {
    CacheSlot& s = c.slots[slot];
    if (s.used && !s.dirty_data && place_of(c.changed_directory, s.sector) == no_slot)
      s.used = false;
    if (s.used) {
      ++c.used;
    } else {
      c.free_slots.push_back(slot);
    }
  }
  // Room for as many as the cache holds within its limit, so that filling it again does not
  // grow the index step by step.
  clear_index(c.index, std::max(c.used, std::min(c.index.count, v.cache_limit)));
  for (std::uint32_t slot = 0; slot < c.slots.size(); ++slot) {
    if (c.slots[slot].used) add_slot(c.index, c.slots[slot].sector, slot);
  }
}

bool has_dirty_data(const FatVolume& v) {
  return v.cache.dirty > 0;
}

std::vector<std::uint32_t> dirty_data_sectors(const FatVolume& v) {
  std::vector<std::uint32_t> dirty;
  dirty.reserve(v.cache.dirty);
  for (const CacheSlot& s : v.cache.slots) {
    if (s.used && s.dirty_data) dirty.push_back(s.sector);
  }
  // A file written from start to end takes its sectors in order: nothing to sort then.
  if (!std::is_sorted(dirty.begin(), dirty.end())) std::sort(dirty.begin(), dirty.end());
  return dirty;
}

void data_written(FatVolume& v, const std::vector<std::uint32_t>& sectors) {
  SectorCache& c = v.cache;
  for (std::uint32_t sector : sectors) {
    const std::uint32_t slot = find_slot(c.index, sector);
    if (slot == no_slot || !c.slots[slot].dirty_data) continue;
    c.slots[slot].dirty_data = false;
    --c.dirty;
  }
}

const std::vector<std::uint32_t>& changed_directory(const FatVolume& v) {
  return v.cache.changed_directory.numbers;
}

void directory_written(FatVolume& v) {
  clear_numbers(v.cache.changed_directory);
}

}  // namespace emulator::fat
