// FAT entries and cluster chains in the FAT held in memory.
#include "emulator/drives/fat/fat_table.h"

#include <algorithm>

#include "emulator/drives/fat/fat_bytes.h"
#include "emulator/drives/fat/fat_mount.h"

namespace emulator::fat {
namespace {

std::uint32_t entry_width(const Geometry& g) {
  return g.type == FatType::fat32 ? 4 : 2;
}

}  // namespace

void put_table_entry(const Geometry& g, std::uint8_t* table, std::uint32_t cluster,
                     std::uint32_t value) {
  std::uint8_t* at = table + entry_offset(g, cluster);
  switch (g.type) {
    case FatType::fat12: {
      const std::uint32_t pair = get16(at);
      put16(at, cluster & 1 ? (pair & 0x000F) | (value & 0x0FFF) << 4
                            : (pair & 0xF000) | (value & 0x0FFF));
      break;
    }
    case FatType::fat16:
      put16(at, value);
      break;
    case FatType::fat32:
      // The top four bits are reserved and keep what they hold.
      put32(at, (get32(at) & 0xF0000000) | (value & 0x0FFFFFFF));
      break;
  }
}

namespace {

// The counts of clusters `first` to `end` (not included).
EntryCounts count_range(const Geometry& g, const std::uint8_t* table, std::uint32_t first,
                        std::uint32_t end) {
  EntryCounts counts;
  // One loop for each width, so that the compiler makes each a tight one.
  switch (g.type) {
    case FatType::fat12:
      for (std::uint32_t c = first; c < end; ++c) {
        const std::uint32_t value = table_entry(g, table, c);
        counts.free += value == 0;
        counts.bad += value == 0xFF7;
      }
      break;
    case FatType::fat16:
      for (std::uint32_t c = first; c < end; ++c) {
        const std::uint32_t value = get16(table + 2 * std::size_t{c});
        counts.free += value == 0;
        counts.bad += value == 0xFFF7;
      }
      break;
    case FatType::fat32:
      for (std::uint32_t c = first; c < end; ++c) {
        const std::uint32_t value = get32(table + 4 * std::size_t{c}) & 0x0FFFFFFF;
        counts.free += value == 0;
        counts.bad += value == 0x0FFFFFF7;
      }
      break;
  }
  return counts;
}

// The first cluster whose entry starts at byte `byte` of the FAT or after it.
std::uint32_t first_cluster_from(const Geometry& g, std::uint64_t byte) {
  switch (g.type) {
    case FatType::fat12:
      return static_cast<std::uint32_t>((2 * byte + 2) / 3);  // entries start at 3c/2, rounded down
    case FatType::fat16:
      return static_cast<std::uint32_t>((byte + 1) / 2);
    case FatType::fat32:
      return static_cast<std::uint32_t>((byte + 3) / 4);
  }
  return 0;
}

}  // namespace

EntryCounts count_entries(const Geometry& g, const std::uint8_t* table,
                          const std::vector<bool>& zero_pieces) {
  const std::uint32_t end = g.cluster_count + 2;
  EntryCounts counts;
  std::uint32_t first = 2;
  // A piece at a time: the clusters whose entries start in it.
  for (std::uint64_t piece = 0; first < end; ++piece) {
    const std::uint32_t last =
        std::min<std::uint64_t>(end, first_cluster_from(g, (piece + 1) * fat_piece_bytes));
    std::uint32_t from = first;
    // Free, all of them. No entry reaches from one piece into the next: FAT12's whole table
    // (4085 entries at most) lies in the first, and 64 KiB holds whole FAT16 and FAT32 entries.
    if (piece < zero_pieces.size() && zero_pieces[piece] && last > first) {
      counts.free += last - first;
      from = last;
    }
    const EntryCounts part = count_range(g, table, from, last);
    counts.free += part.free;
    counts.bad += part.bad;
    first = std::max(first, last);
  }
  return counts;
}

std::uint32_t entry_first_sector(const Geometry& g, std::uint32_t cluster) {
  return g.sectors_in(entry_offset(g, cluster));
}

std::uint32_t entry_last_sector(const Geometry& g, std::uint32_t cluster) {
  return g.sectors_in(entry_offset(g, cluster) + entry_width(g) - 1);
}

// Reading the FAT in is no change of the volume as its users see it: a volume is never made
// const, only lent as one.
void need_fat(const FatVolume& v) {
  if (!v.fat_piece_read.empty()) read_whole_fat(const_cast<FatVolume&>(v));
}

void need_entry(const FatVolume& v, std::uint32_t cluster) {
  if (v.fat_piece_read.empty()) return;
  const Geometry& g = v.geometry;
  const std::uint32_t first = entry_offset(g, cluster);
  read_fat_pieces(const_cast<FatVolume&>(v), first, first + entry_width(g) - 1);
}

std::uint32_t free_cluster_count(FatVolume& v) {
  need_fat(v);
  return v.free_clusters;
}

void set_fat_entry(FatVolume& v, std::uint32_t cluster, std::uint32_t value) {
  if (!has_entry(v, cluster)) return;
  need_entry(v, cluster);
  v.entry_changed_since_load = true;
  bool first_change = false;
  add_number(v.fat_changed, cluster, first_change);
  if (first_change) v.fat_in_image.push_back(fat_entry(v, cluster));  // from the first only
  if (!v.fat_piece_zero.empty()) {
    const std::uint32_t at = entry_offset(v.geometry, cluster);
    v.fat_piece_zero[at / fat_piece_bytes] = false;
    v.fat_piece_zero[(at + entry_width(v.geometry) - 1) / fat_piece_bytes] = false;
  }
  if (value == 0) v.freed_since_commit = true;
  put_table_entry(v.geometry, v.fat.data(), cluster, value);
  bool added = false;
  const std::uint32_t first_sector = entry_first_sector(v.geometry, cluster);
  add_number(v.changed_fat, first_sector, added);
  const std::uint32_t last_sector = entry_last_sector(v.geometry, cluster);
  if (last_sector != first_sector) add_number(v.changed_fat, last_sector, added);
}

bool is_end_of_chain(const Geometry& g, std::uint32_t value) {
  switch (g.type) {
    case FatType::fat12:
      return value >= 0xFF8;
    case FatType::fat16:
      return value >= 0xFFF8;
    case FatType::fat32:
      return value >= 0x0FFFFFF8;
  }
  return true;
}

std::uint32_t end_of_chain(const Geometry& g) {
  switch (g.type) {
    case FatType::fat12:
      return 0xFFF;
    case FatType::fat16:
      return 0xFFFF;
    case FatType::fat32:
      return 0x0FFFFFFF;
  }
  return 0xFFF;
}

bool gives_back(const Geometry& g, std::uint32_t old_value, std::uint32_t new_value) {
  if (old_value == 0) return false;
  return new_value == 0 || (g.valid_cluster(old_value) && is_end_of_chain(g, new_value));
}

std::uint32_t next_cluster(const FatVolume& v, std::uint32_t cluster) {
  if (!v.geometry.valid_cluster(cluster)) return 0;
  std::uint32_t next = fat_entry(v, cluster);
  return v.geometry.valid_cluster(next) ? next : 0;
}

Chain walk_chain(const FatVolume& v, std::uint32_t first) {
  const Geometry& g = v.geometry;
  Chain chain;
  if (first == 0) return chain;
  if (!g.valid_cluster(first)) {
    chain.sound = false;
    return chain;
  }
  // Brent's cycle finding: the hare walks the chain, the tortoise waits for it at steps that
  // double, so a loop is met within a few rounds of it.
  std::uint32_t tortoise = first;
  std::uint32_t hare = first;
  std::uint32_t power = 1;
  std::uint32_t lambda = 0;
  std::uint32_t steps = 0;
  for (;;) {
    const std::uint32_t value = fat_entry(v, hare);
    if (is_end_of_chain(g, value) || !g.valid_cluster(value)) {
      chain.clusters = steps + 1;
      chain.last = hare;
      chain.sound = is_end_of_chain(g, value);
      return chain;
    }
    hare = value;
    ++steps;
    ++lambda;
    if (hare == tortoise) break;  // a loop of `lambda` clusters
    if (lambda == power) {
      tortoise = hare;
      power *= 2;
      lambda = 0;
    }
  }
  // The loop's first cluster comes after `mu` others: a walker `lambda` clusters ahead of
  // another meets it there.
  std::uint32_t behind = first;
  std::uint32_t ahead = first;
  for (std::uint32_t i = 0; i < lambda; ++i)
    ahead = fat_entry(v, ahead);
  std::uint32_t last = first;  // the cluster before `behind`, once it has moved
  std::uint32_t mu = 0;
  while (behind != ahead) {
    behind = fat_entry(v, behind);
    last = ahead;
    ahead = fat_entry(v, ahead);
    ++mu;
  }
  chain.clusters = mu + lambda;
  chain.sound = false;
  // The last distinct cluster links back into the loop: it is the one before the loop's first
  // cluster on the way round.
  if (mu == 0) {
    last = first;
    for (std::uint32_t i = 1; i < lambda; ++i)
      last = fat_entry(v, last);
  }
  chain.last = last;
  return chain;
}

std::uint32_t allocate_cluster(FatVolume& v) {
  const Geometry& g = v.geometry;
  if (free_cluster_count(v) == 0) return 0;
  std::uint32_t start = g.valid_cluster(v.next_free) ? v.next_free : 2;
  std::uint32_t c = start;
  for (std::uint32_t i = 0; i < g.cluster_count; ++i, c = c + 1 < g.cluster_count + 2 ? c + 1 : 2) {
    if (fat_entry(v, c) != 0) continue;
    if (v.freed_since_commit) {
      const std::uint32_t before = place_of(v.fat_changed, c);
      if (before != no_slot && v.fat_in_image[before] != 0) continue;  // given back just now
    }
    set_fat_entry(v, c, end_of_chain(g));
    --v.free_clusters;
    v.next_free = c + 1 < g.cluster_count + 2 ? c + 1 : 2;
    return c;
  }
  return 0;
}

void free_chain(FatVolume& v, std::uint32_t cluster) {
  // A damaged chain that loops is freed only as far as its loop.
  for (std::uint32_t steps = 0;
       v.geometry.valid_cluster(cluster) && steps < v.geometry.cluster_count; ++steps) {
    std::uint32_t next = fat_entry(v, cluster);
    if (next == 0) break;
    set_fat_entry(v, cluster, 0);
    ++v.free_clusters;
    cluster = next;
  }
}

}  // namespace emulator::fat
