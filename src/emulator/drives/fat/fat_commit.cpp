// The write order of a FAT volume's changes: data, FAT copy 0, directory, the other copies,
// FSINFO.
#include "emulator/drives/fat/fat_commit.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "emulator/drives/fat/fat_bytes.h"
#include "emulator/drives/fat/fat_cache.h"
#include "emulator/drives/fat/fat_copies.h"
#include "emulator/drives/fat/fat_table.h"
#include "host_io/host_durability.h"
#include "host_io/host_io.h"
#include "host_io/write_group.h"

namespace emulator::fat {

void (*after_sector_write)() = nullptr;

namespace {

constexpr std::uint32_t fsinfo_free_count = 488;
constexpr std::uint32_t fsinfo_next_free = 492;

std::uint32_t fat_sector_of_copy(const FatVolume& v, std::uint32_t copy) {
  return v.geometry.reserved_sectors + copy * v.geometry.fat_sectors;
}

// Writes neighbouring sectors from `first` on, straight from memory: one system call for many.
bool write_run(FatVolume& v, std::uint32_t first, const std::vector<const std::uint8_t*>& sectors) {
  const std::size_t bytes_per_sector = v.geometry.bytes_per_sector;
  if (sectors.empty()) return true;
  host_io::Transfer t;
  std::size_t expected = 0;
  if (after_sector_write != nullptr) {
    for (std::size_t i = 0; i < sectors.size(); ++i) {
      t = host_io::write_at(v.fd, sectors[i], bytes_per_sector, sector_offset(v, first + i));
      expected = bytes_per_sector;
      if (t.bytes != expected) break;
      after_sector_write();
    }
  } else {
    // Sectors that lie one after another in memory go as one piece: the cache takes the slots
    // of a slab in order, so a file written on is a few long pieces rather than many short ones.
    std::vector<iovec> pieces;
    pieces.reserve(sectors.size());
    for (const std::uint8_t* s : sectors) {
      if (!pieces.empty() &&
          static_cast<const std::uint8_t*>(pieces.back().iov_base) + pieces.back().iov_len == s) {
        pieces.back().iov_len += bytes_per_sector;
      } else {
        pieces.push_back({const_cast<std::uint8_t*>(s), bytes_per_sector});
      }
    }
    expected = sectors.size() * bytes_per_sector;
    if (sectors.size() > 1 && !v.device) {
      host_io::allocate_for_writing(v.fd, sector_offset(v, first), expected);
    }
    t = host_io::write_pieces_at(v.fd, pieces.data(), pieces.size(), sector_offset(v, first));
  }
  if (t.bytes == expected) return true;
  host_io::note_error(v.file, t.error);
  v.io_failed = true;
  v.io_errno = t.error;
  return false;
}

// Writes the listed sectors (sorted), taking each from `bytes_of`, in runs of neighbours.
template <typename BytesOf>
bool write_sectors(FatVolume& v, const std::vector<std::uint32_t>& sorted, BytesOf bytes_of) {
  std::vector<const std::uint8_t*> run;
  for (std::size_t i = 0; i < sorted.size();) {
    std::size_t j = i;
    run.clear();
    while (j < sorted.size() && sorted[j] == sorted[i] + (j - i)) {
      run.push_back(bytes_of(sorted[j]));
      ++j;
    }
    if (!write_run(v, sorted[i], run)) return false;
    i = j;
  }
  return true;
}

// The numbers in ascending order, each once.
void sort_once(std::vector<std::uint32_t>& numbers) {
  // Clusters taken one after another are listed in order already.
  if (!std::is_sorted(numbers.begin(), numbers.end())) std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
}

// FAT sectors `sectors` (0 = the FAT's first; ascending, each once) of copy `copy`, from the FAT
// in memory.
bool write_fat_sectors(FatVolume& v, std::uint32_t copy,
                       const std::vector<std::uint32_t>& sectors) {
  const std::uint32_t base = fat_sector_of_copy(v, copy);
  std::vector<std::uint32_t> sorted;
  sorted.reserve(sectors.size());
  for (std::uint32_t s : sectors)
    sorted.push_back(base + s);
  const std::uint32_t bps = v.geometry.bytes_per_sector;
  return write_sectors(v, sorted,
                       [&](std::uint32_t s) { return v.fat.data() + std::size_t{s - base} * bps; });
}

// The host has the writes before it on its disk before any write after it.
bool barrier(FatVolume& v) {
  const int failure = host_io::flush_data(v.fd);
  if (failure == 0) return true;
  v.io_errno = failure;
  host_io::note_error(v.file, v.io_errno);
  v.io_failed = true;
  return false;
}

// The same with the device's write cache flushed as well.
bool full_barrier(FatVolume& v) {
  const int failure = host_io::flush_file(v.fd);
  if (failure == 0) return true;
  v.io_errno = failure;
  host_io::note_error(v.file, v.io_errno);
  v.io_failed = true;
  return false;
}

bool write_directory(FatVolume& v) {
  for (std::uint32_t s : changed_directory(v)) {
    // Cached, and kept so, since it was marked.
    const std::uint8_t* bytes = cached_sector(v, s);
    if (bytes == nullptr || !write_run(v, s, {bytes})) return false;
  }
  return true;
}

bool write_fsinfo(FatVolume& v) {
  if (!v.fsinfo_valid) return true;
  std::uint8_t* s = cached_sector(v, v.geometry.fsinfo_sector);
  if (s == nullptr) return false;
  if (get32(s + fsinfo_free_count) == v.free_clusters &&
      get32(s + fsinfo_next_free) == v.next_free) {
    return true;
  }
  put32(s + fsinfo_free_count, v.free_clusters);
  put32(s + fsinfo_next_free, v.next_free);
  return write_run(v, v.geometry.fsinfo_sector, {s});
}

bool write_dirty_data(FatVolume& v) {
  if (!has_dirty_data(v)) return true;
  const std::vector<std::uint32_t> dirty = dirty_data_sectors(v);
  // Each of them is cached: a dirty sector is never dropped.
  if (!write_sectors(v, dirty, [&](std::uint32_t s) { return cached_sector(v, s); })) {
    return false;
  }
  data_written(v, dirty);
  // The disk may take them while the program goes on: the barrier that follows waits less.
  const std::uint64_t first = sector_offset(v, dirty.front());
  host_io::start_writing(v.fd, first, sector_offset(v, dirty.back() + 1) - first);
  return true;
}

// The copies that take steps 2 and 4 in their order: the active one, which DOS reads, and the
// first, which fsck.fat and Linux read whatever a FAT32 volume's mirroring flag says. Were the
// first left for step 5 while another is active, a kill between them would leave fsck.fat -a a
// directory that leads into clusters its copy holds free, and it would cut the files there.
bool write_front(FatVolume& v, const std::vector<std::uint32_t>& sectors) {
  const Geometry& g = v.geometry;
  return write_fat_sectors(v, g.active_fat, sectors) &&
         (g.active_fat == 0 || write_fat_sectors(v, 0, sectors));
}

// Step 2: the front copies get every change that takes clusters; the entries that give clusters
// back keep the image's values in what is written. `took` tells whether any sector was written;
// `giving` gets the sectors (ascending) of the entries that give clusters back, for step 4.
bool write_taking(FatVolume& v, bool& took, std::vector<std::uint32_t>& giving) {
  const Geometry& g = v.geometry;
  const std::vector<std::uint32_t>& changed = v.fat_changed.numbers;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> given_back;  // cluster, value now
  for (std::size_t i = 0; i < changed.size(); ++i) {
    const std::uint32_t now = fat_entry(v, changed[i]);
    if (gives_back(g, v.fat_in_image[i], now)) {
      given_back.emplace_back(changed[i], now);
      put_table_entry(g, v.fat.data(), changed[i], v.fat_in_image[i]);
    }
  }
  std::vector<std::uint32_t> taking;
  for (std::size_t i = 0; i < changed.size(); ++i) {
    const std::uint32_t cluster = changed[i];
    if (fat_entry(v, cluster) == v.fat_in_image[i]) continue;
    taking.push_back(entry_first_sector(g, cluster));
    taking.push_back(entry_last_sector(g, cluster));
  }
  sort_once(taking);
  const bool taken = write_front(v, taking);
  for (auto [cluster, now] : given_back) {
    put_table_entry(g, v.fat.data(), cluster, now);
    giving.push_back(entry_first_sector(g, cluster));
    giving.push_back(entry_last_sector(g, cluster));
  }
  sort_once(giving);
  took = !taking.empty();
  return taken;
}

}  // namespace

bool write_data(FatVolume& v) {
  if (v.read_only || v.io_failed) return false;
  // Copies that differ beyond what a killed run leaves are damage that writing would spread.
  if (!compare_fat_copies(v).empty()) return false;
  host_io::WriteGroup group;
  return write_dirty_data(v);
}

bool write_taken_ahead(FatVolume& v) {
  if (v.read_only || v.io_failed) return false;
  if (!compare_fat_copies(v).empty()) return false;
  need_fat(v);
  host_io::WriteGroup group;
  if (has_dirty_data(v) && (!write_dirty_data(v) || !barrier(v))) return false;
  bool took = false;
  std::vector<std::uint32_t> giving;
  if (!write_taking(v, took, giving)) return false;
  v.taken_ahead = v.taken_ahead || took;
  // The image holds every change but those that give clusters back: only they stay listed.
  NumberList kept;
  std::vector<std::uint32_t> kept_in_image;
  const std::vector<std::uint32_t>& changed = v.fat_changed.numbers;
  for (std::size_t i = 0; i < changed.size(); ++i) {
    if (!gives_back(v.geometry, v.fat_in_image[i], fat_entry(v, changed[i]))) continue;
    bool added = false;
    add_number(kept, changed[i], added);
    kept_in_image.push_back(v.fat_in_image[i]);
  }
  v.fat_changed = std::move(kept);
  v.fat_in_image = std::move(kept_in_image);
  return true;
}

bool commit(FatVolume& v) {
  const bool data = has_dirty_data(v);
  if (!data && v.changed_fat.numbers.empty() && changed_directory(v).empty()) return true;
  if (v.read_only || v.io_failed) return false;
  // Copies that differ beyond what a killed run leaves are damage that writing would spread.
  if (!compare_fat_copies(v).empty()) return false;
  need_fat(v);  // all of it: FSINFO gets the free count, the copies what they lack
  host_io::WriteGroup group;
  const Geometry& g = v.geometry;
  // 1. Data.
  if (data && (!write_dirty_data(v) || !barrier(v))) return false;

  // 2. FAT copy 0 with what is taken; what is given back keeps, for now, the image's value.
  bool took = false;
  std::vector<std::uint32_t> giving;
  if (!write_taking(v, took, giving)) return false;
  if ((took || v.taken_ahead) && !barrier(v)) return false;
  v.taken_ahead = false;

  // 3. The directory.
  if (!write_directory(v)) return false;
  if (!changed_directory(v).empty() && !giving.empty() && !barrier(v)) return false;

  // 4. FAT copy 0 giving clusters back.
  if (!write_front(v, giving)) return false;

  // 5. The other copies, with what a killed run left them lacking. A FAT32 volume with mirroring
  // off gets them too: DOS reads only its active copy, but fsck.fat and mtools compare them all.
  // The first copy, when it went with the active one, lacks only what a killed run left.
  const std::vector<std::uint32_t> stale(v.stale_copies.begin(), v.stale_copies.end());
  std::vector<std::uint32_t> sectors = v.changed_fat.numbers;
  sectors.insert(sectors.end(), stale.begin(), stale.end());
  sort_once(sectors);
  for (std::uint32_t copy = 0; copy < g.fat_count; ++copy) {
    if (copy == g.active_fat) continue;
    if (!write_fat_sectors(v, copy, copy == 0 ? stale : sectors)) return false;
  }

  // 6. FSINFO.
  if (!write_fsinfo(v)) return false;

  // 7. A device's own cache is no place to leave them: a card is pulled once quorvel ends.
  if (v.device && !full_barrier(v)) return false;

  clear_numbers(v.fat_changed);
  v.freed_since_commit = false;
  v.fat_in_image.clear();
  clear_numbers(v.changed_fat);
  v.stale_copies.clear();
  directory_written(v);
  return true;
}

}  // namespace emulator::fat
