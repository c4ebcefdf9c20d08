// Comparing the FAT copies with the active one before the first write.
#include "emulator/drives/fat/fat_copies.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "emulator/drives/fat/fat_cache.h"
#include "emulator/drives/fat/fat_table.h"
#include "host_io/host_io.h"

namespace emulator::fat {
namespace {

std::uint64_t fat_copy_offset(const FatVolume& v, std::uint32_t copy) {
  return sector_offset(v, v.geometry.reserved_sectors + copy * v.geometry.fat_sectors);
}

// Whether an entry that differs between two copies is, in `table`, what a commit cut short
// leaves: free, the end of a chain, or a link to a cluster that this copy holds as in use.
bool could_be_left_by_a_kill(const Geometry& g, const std::uint8_t* table, std::uint32_t value) {
  if (value == 0 || is_end_of_chain(g, value)) return true;
  return g.valid_cluster(value) && table_entry(g, table, value) != 0;
}

// Compares copy `other` with the active copy `mine`. Copies that differ only as a killed run
// leaves them give the sectors that differ in `stale`; otherwise false.
bool only_left_by_a_kill(const Geometry& g, const TableBytes& mine, const std::uint8_t* other,
                         std::set<std::uint32_t>& stale) {
  if (other[0] != mine[0]) return false;
  for (std::uint32_t c = 2; c < g.cluster_count + 2; ++c) {
    const std::uint32_t a = table_entry(g, mine.data(), c);
    const std::uint32_t b = table_entry(g, other, c);
    if (a == b) continue;
    if (!could_be_left_by_a_kill(g, mine.data(), a) || !could_be_left_by_a_kill(g, other, b)) {
      return false;
    }
    stale.insert(entry_first_sector(g, c));
    stale.insert(entry_last_sector(g, c));
  }
  // Bytes past the last cluster's entry must agree too.
  for (std::uint32_t s = 0; s < g.used_fat_sectors(); ++s) {
    const std::size_t at = std::size_t{s} * g.bytes_per_sector;
    if (stale.count(s) == 0 && std::memcmp(other + at, mine.data() + at, g.bytes_per_sector) != 0) {
      return false;
    }
  }
  return true;
}

// Reads FAT copy `copy` a stretch at a time, comparing each with the active copy `mine`: a copy
// that equals it leaves `other` empty and costs no memory of its size. From the first stretch that
// differs on, the whole copy is kept in `other` (what came before is the active copy's). False
// when the copy cannot be read. A stretch that is a hole in the image where `zero_pieces` (null
// for none) marks the active copy's piece as zeros is equal without a look at either.
bool read_copy(const FatVolume& v, std::uint32_t copy, const TableBytes& mine,
               const std::vector<bool>* zero_pieces, std::vector<std::uint8_t>& other) {
  constexpr std::size_t stretch = fat_piece_bytes;
  std::vector<std::uint8_t> piece(std::min<std::size_t>(stretch, mine.size()));
  other.clear();
  for (std::size_t at = 0; at < mine.size(); at += stretch) {
    const std::size_t bytes = std::min<std::size_t>(stretch, mine.size() - at);
    std::uint8_t* into = piece.data();
    if (!other.empty()) into = other.data() + at;
    const host_io::Transfer t =
        host_io::read_skipping_holes(v.fd, into, bytes, fat_copy_offset(v, copy) + at, false);
    if (t.bytes != bytes) return false;
    const std::size_t index = at / stretch;
    if (other.empty() && t.hole_bytes == bytes && zero_pieces != nullptr &&
        index < zero_pieces->size() && (*zero_pieces)[index]) {
      continue;
    }
    if (other.empty() && std::memcmp(into, mine.data() + at, bytes) != 0) {
      other.reserve(mine.size());
      other.assign(mine.begin(), mine.begin() + static_cast<std::ptrdiff_t>(at));
      other.insert(other.end(), into, into + bytes);
      other.resize(mine.size());  // read into from here on
    }
  }
  return true;
}

std::string compared(FatVolume& v) {
  const Geometry& g = v.geometry;
  need_fat(v);
  if (g.fat_count < 2 || v.io_failed) return "";  // a failed volume writes nothing
  // The active copy as the image holds it: entries changed in memory since take their old values
  // (none when DOS asked first, as it does before its first change).
  TableBytes restored;
  if (!v.fat_in_image.empty()) {
    restored = v.fat;
    for (std::size_t i = 0; i < v.fat_in_image.size(); ++i)
      put_table_entry(g, restored.data(), v.fat_changed.numbers[i], v.fat_in_image[i]);
  }
  const TableBytes& mine = v.fat_in_image.empty() ? v.fat : restored;
  for (std::uint32_t copy = 0; copy < g.fat_count; ++copy) {
    if (copy == g.active_fat) continue;
    std::vector<std::uint8_t> other;
    if (!read_copy(v, copy, mine, v.fat_in_image.empty() ? &v.fat_piece_zero : nullptr, other))
      return "a damaged FAT (a copy of it cannot be read)";
    if (other.empty()) continue;  // the same as the active copy
    if (!only_left_by_a_kill(g, mine, other.data(), v.stale_copies)) {
      if (g.mirrored) return "a damaged FAT (its copies differ; fsck.fat can mend it)";
      // Legal with mirroring off, but fsck.fat reads the first copy, not the active one: after a
      // write it would take DOS's new files for damage and cut them.
      return "its FAT copies differ (with mirroring off, DOS reads FAT " +
             std::to_string(g.active_fat + 1) + " of " + std::to_string(g.fat_count) +
             ", but fsck.fat reads the first and would mend the volume from that one)";
    }
  }
  return "";
}

}  // namespace

const std::string& compare_fat_copies(FatVolume& v) {
  if (!v.copies_compared) {
    v.copies_compared = true;
    v.copies_problem = compared(v);
  }
  return v.copies_problem;
}

}  // namespace emulator::fat
