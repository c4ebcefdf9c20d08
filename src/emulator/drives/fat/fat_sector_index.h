// Which cache slot holds a sector: sector numbers and slot numbers in two flat arrays, found by
// open addressing, so that neither finding nor adding a sector allocates anything. Sectors are
// only added; the cache makes the index anew when it drops some.
#ifndef QUORVEL_EMULATOR_FAT_FAT_SECTOR_INDEX_H
#define QUORVEL_EMULATOR_FAT_FAT_SECTOR_INDEX_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace emulator::fat {

constexpr std::uint32_t no_slot = 0xFFFFFFFF;

struct SectorIndex {
  // The same length, a power of two (or none yet); a place is empty while its slot is no_slot.
  std::vector<std::uint32_t> sectors;
  std::vector<std::uint32_t> slots;
  std::size_t count = 0;
};

// The slot of `sector`, or no_slot.
std::uint32_t find_slot(const SectorIndex& index, std::uint32_t sector);
// Adds `sector`, which the index does not hold yet, in `slot`.
void add_slot(SectorIndex& index, std::uint32_t sector, std::uint32_t slot);
// Forgets every sector, keeping room for about `expected` of them.
void clear_index(SectorIndex& index, std::size_t expected);

}  // namespace emulator::fat

#endif
