// Reading and writing files of a FAT volume: writes and part sectors through the sector cache,
// runs of whole sectors the cache does not hold read straight from the image.
#include "emulator/drives/fat/fat_file.h"

#include <algorithm>
#include <cstring>

#include "emulator/drives/fat/fat_cache.h"
#include "emulator/drives/fat/fat_commit.h"
#include "emulator/drives/fat/fat_table.h"

namespace emulator::fat {
namespace {

// Counts the file's chain once, as far as it is sound.
void count_chain(const FatVolume& v, OpenFile& f) {
  if (f.chain_known) return;
  const Chain chain = walk_chain(v, f.first_cluster);
  f.chain_clusters = chain.clusters;
  f.last_cluster = chain.last;
  f.chain_sound = chain.sound;
  f.chain_known = true;
}

// The cluster that holds byte `index` * cluster size of the file, or 0 beyond its chain (or
// where it goes wrong: what a damaged chain holds after that is no part of the file).
std::uint32_t cluster_at(const FatVolume& v, OpenFile& f, std::uint32_t index) {
  count_chain(v, f);
  if (index >= f.chain_clusters) return 0;
  if (f.walk_cluster == 0 || index < f.walk_index) {
    f.walk_index = 0;
    f.walk_cluster = f.first_cluster;
  }
  while (f.walk_index < index) {
    std::uint32_t next = next_cluster(v, f.walk_cluster);
    if (next == 0) return 0;
    f.walk_cluster = next;
    ++f.walk_index;
  }
  return f.walk_cluster;
}

// Where byte `at` of a file lies: the volume's sector and the offset in it. Sector 0 (the boot
// sector, never file data) when the file's chain ends before that byte.
struct Place {
  std::uint32_t sector = 0;
  std::uint32_t in_sector = 0;
};

Place place_of(FatVolume& v, OpenFile& f, std::uint32_t at) {
  const Geometry& g = v.geometry;
  const std::uint32_t cluster = cluster_at(v, f, g.clusters_in(at));
  if (cluster == 0) return {};
  const std::uint32_t in_cluster = g.in_cluster(at);
  return {g.cluster_sector(cluster) + g.sectors_in(in_cluster), g.in_sector(in_cluster)};
}

// How many whole sectors from `first`, the place of byte `at` of the file (a sector's start),
// follow one another in the image as they do in the file, none of them cached, up to `wanted`.
// Those are read straight into the caller's memory: the cache has nothing to add to them.
std::uint32_t uncached_run(FatVolume& v, OpenFile& f, std::uint32_t at, Place first,
                           std::uint32_t wanted) {
  const Geometry& g = v.geometry;
  std::uint32_t sector = first.sector;
  std::uint32_t run = 0;
  while (run < wanted && !is_cached(v, sector)) {
    ++run;
    ++sector;
    at += g.bytes_per_sector;
    if (run < wanted && g.in_cluster(at) == 0 && place_of(v, f, at).sector != sector) break;
  }
  return run;
}

std::uint32_t clusters_for(const FatVolume& v, std::uint64_t bytes) {
  std::uint32_t size = v.geometry.cluster_bytes();
  return static_cast<std::uint32_t>((bytes + size - 1) / size);
}

void zero_cluster(FatVolume& v, std::uint32_t cluster) {
  std::uint32_t first = v.geometry.cluster_sector(cluster);
  for (std::uint32_t s = 0; s < v.geometry.sectors_per_cluster; ++s)
    fresh_sector(v, first + s);
}

// Gives the file `wanted` clusters as far as the volume has room; returns how many it has. A
// damaged chain never grows: whatever it ran into would become part of it. The new clusters are
// zeroed, unless `reserving`, or while clusters reserved before are not zeroed yet (those after
// them are then zeroed as the file reaches them too).
std::uint32_t grow_chain(FatVolume& v, OpenFile& f, std::uint32_t wanted, bool reserving = false) {
  count_chain(v, f);
  if (reserving && !f.reserved_unzeroed && f.chain_clusters < wanted && f.chain_sound) {
    f.reserved_unzeroed = true;
    f.zeroed_clusters = f.chain_clusters;
  }
  const bool zero = !f.reserved_unzeroed;
  while (f.chain_sound && f.chain_clusters < wanted) {
    std::uint32_t fresh = allocate_cluster(v);
    if (fresh == 0) break;
    if (zero) zero_cluster(v, fresh);
    if (f.last_cluster == 0) {
      f.first_cluster = fresh;
    } else {
      set_fat_entry(v, f.last_cluster, fresh);
    }
    f.last_cluster = fresh;
    ++f.chain_clusters;
    f.changed = true;
  }
  return f.chain_clusters;
}

// Zeroes the reserved cluster that holds byte `at` of the file (at `place`), which the file
// reaches now; those before it are zeroed already.
void zero_reached(FatVolume& v, OpenFile& f, Place place, std::uint32_t at) {
  const Geometry& g = v.geometry;
  const std::uint32_t first = place.sector - g.sectors_in(g.in_cluster(at));
  for (std::uint32_t s = 0; s < g.sectors_per_cluster; ++s)
    fresh_sector(v, first + s);
  f.zeroed_clusters = g.clusters_in(at) + 1;
  if (f.zeroed_clusters >= f.chain_clusters) f.reserved_unzeroed = false;
}

// Zeroes the reserved clusters before cluster `until` of the file, which it reaches now.
void zero_reserved(FatVolume& v, OpenFile& f, std::uint32_t until) {
  while (f.reserved_unzeroed && f.zeroed_clusters < std::min(until, f.chain_clusters)) {
    const std::uint32_t at = f.zeroed_clusters * v.geometry.cluster_bytes();
    const Place place = place_of(v, f, at);
    if (place.sector == 0) return;
    zero_reached(v, f, place, at);
  }
}

// Gives back the clusters of the file's chain past the first `keep`. False when the chain could
// not be followed that far.
bool cut_chain(FatVolume& v, OpenFile& f, std::uint32_t keep) {
  if (keep == 0) {
    free_chain(v, f.first_cluster);
    f.first_cluster = 0;
  } else {
    std::uint32_t last = cluster_at(v, f, keep - 1);
    if (last == 0) return false;
    free_chain(v, next_cluster(v, last));
    set_fat_entry(v, last, end_of_chain(v.geometry));
  }
  f.walk_cluster = 0;
  f.chain_known = false;
  if (f.zeroed_clusters >= keep) f.reserved_unzeroed = false;
  return true;
}

// Gives back what the file's chain holds past the clusters for `size` bytes: what was reserved
// for writes to come. False when the chain could not be followed that far.
bool give_back_past(FatVolume& v, OpenFile& f, std::uint32_t size) {
  count_chain(v, f);
  const std::uint32_t keep = clusters_for(v, size);
  return f.chain_clusters <= keep || cut_chain(v, f, keep);
}

// A cache over its limit writes its data and drops what the image holds as it is; a list of FAT
// changes over its limit writes the clusters taken ahead of the commit.
void keep_cache_in_bounds(FatVolume& v) {
  if (v.fat_changed.numbers.size() > v.changes_limit && !v.read_only && !v.io_failed) {
    write_taken_ahead(v);
  }
  if (!cache_full(v)) return;
  if (!v.read_only && !v.io_failed && !write_data(v)) return;
  drop_clean_sectors(v);
}

}  // namespace

int open_file(FatVolume& v, const Entry& e) {
  int id = v.next_file++;
  for (const auto& [other, f] : v.files) {
    if (!f->erased && f->directory == e.directory && f->index == e.index) {
      v.files[id] = f;
      return id;
    }
  }
  auto f = std::make_shared<OpenFile>();
  f->directory = e.directory;
  f->index = e.index;
  f->first_cluster = e.first_cluster();
  f->size = e.size();
  v.files[id] = std::move(f);
  return id;
}

OpenFile* find_file(FatVolume& v, int file) {
  auto found = v.files.find(file);
  return found == v.files.end() ? nullptr : found->second.get();
}

std::size_t read_file(FatVolume& v, int file, std::uint32_t position, std::uint8_t* out,
                      std::size_t count, bool& error) {
  error = false;
  OpenFile* f = find_file(v, file);
  if (f == nullptr) {
    error = true;
    return 0;
  }
  if (position >= f->size) return 0;
  keep_cache_in_bounds(v);
  count = std::min<std::size_t>(count, f->size - position);
  const Geometry& g = v.geometry;
  std::size_t done = 0;
  while (done < count) {
    const std::uint32_t at = position + static_cast<std::uint32_t>(done);
    const Place place = place_of(v, *f, at);
    if (place.sector == 0) break;
    const std::uint32_t whole =
        place.in_sector == 0 ? static_cast<std::uint32_t>((count - done) / g.bytes_per_sector) : 0;
    if (const std::uint32_t run = whole > 0 ? uncached_run(v, *f, at, place, whole) : 0; run > 0) {
      if (!read_sectors(v, place.sector, run, out + done)) break;
      done += std::size_t{run} * g.bytes_per_sector;
      continue;
    }
    const std::uint8_t* bytes = cached_sector(v, place.sector);
    if (bytes == nullptr) break;
    std::size_t n = std::min<std::size_t>(count - done, g.bytes_per_sector - place.in_sector);
    std::memcpy(out + done, bytes + place.in_sector, n);
    done += n;
  }
  error = done == 0 && count > 0;
  return done;
}

std::size_t write_file(FatVolume& v, int file, std::uint32_t position, const std::uint8_t* in,
                       std::size_t count, bool& error) {
  error = false;
  OpenFile* f = find_file(v, file);
  if (f == nullptr || v.read_only || v.io_failed) {
    error = true;
    return 0;
  }
  if (count == 0) return 0;
  keep_cache_in_bounds(v);
  const Geometry& g = v.geometry;
  // A DOS file ends before 4 GB.
  std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{position} + count, 0xFFFFFFFFu);
  std::uint32_t have = grow_chain(v, *f, clusters_for(v, end));
  std::uint64_t room = std::uint64_t{have} * g.cluster_bytes();
  if (room <= position) return 0;
  count = static_cast<std::size_t>(std::min<std::uint64_t>(end, room) - position);
  // Reserved clusters that the write leaps over become part of the file as zeros; those it
  // writes into are zeroed as it reaches them.
  zero_reserved(v, *f, g.clusters_in(position));
  std::size_t done = 0;
  while (done < count) {
    const std::uint32_t at = position + static_cast<std::uint32_t>(done);
    const Place place = place_of(v, *f, at);
    if (place.sector == 0) break;
    if (f->reserved_unzeroed && g.clusters_in(at) >= f->zeroed_clusters) {
      zero_reached(v, *f, place, at);
    }
    std::uint8_t* bytes = cached_sector(v, place.sector);
    if (bytes == nullptr) break;
    std::size_t n = std::min<std::size_t>(count - done, g.bytes_per_sector - place.in_sector);
    std::memcpy(bytes + place.in_sector, in + done, n);
    mark_data(v, place.sector);
    done += n;
  }
  if (done > 0) {
    f->size = std::max<std::uint32_t>(f->size, position + static_cast<std::uint32_t>(done));
    f->changed = true;
  }
  error = done == 0;
  return done;
}

bool set_file_end(FatVolume& v, int file, std::uint32_t position) {
  OpenFile* f = find_file(v, file);
  if (f == nullptr || v.read_only || v.io_failed) return false;
  if (position > f->size) {
    // Longer: the new part reads as zeros, in clusters of its own.
    std::uint32_t have = grow_chain(v, *f, clusters_for(v, position));
    if (std::uint64_t{have} * v.geometry.cluster_bytes() < position) return false;
    zero_reserved(v, *f, clusters_for(v, position));
  }
  if (!give_back_past(v, *f, position)) return false;
  f->size = position;
  f->changed = true;
  // The entry goes with this request's commit: clusters given back are freed only after the
  // entry lets go of them.
  return f->erased || update_file_entry(v, *f);
}

bool reserve_clusters(FatVolume& v, int file, std::uint32_t end) {
  OpenFile* f = find_file(v, file);
  if (f == nullptr || f->erased || v.read_only || v.io_failed) return false;
  keep_cache_in_bounds(v);
  return grow_chain(v, *f, clusters_for(v, end), true) >= clusters_for(v, end);
}

bool close_file(FatVolume& v, int file) {
  OpenFile* f = find_file(v, file);
  if (f == nullptr) return false;
  bool ok = true;
  const bool last_handle = v.files[file].use_count() == 1;
  if (f->erased) {
    if (last_handle) free_chain(v, f->first_cluster);
  } else if (f->changed) {
    // What was reserved past the file's end goes back with its last handle, in the same commit
    // as the entry: given back only once the entry no longer leads there.
    if (last_handle && !give_back_past(v, *f, f->size)) ok = false;
    ok = update_file_entry(v, *f) && ok;  // a read-only volume has no changed files
  }
  v.files.erase(file);
  return ok;
}

}  // namespace emulator::fat
