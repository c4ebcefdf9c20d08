// The open-addressing index from sectors to cache slots.
#include "emulator/drives/fat/fat_sector_index.h"

#include <utility>

namespace emulator::fat {
namespace {

// Neighbouring sectors land far apart, and the high bits of the product are the best mixed.
std::size_t home_of(const SectorIndex& index, std::uint32_t sector) {
  const std::uint64_t mixed = std::uint64_t{sector} * 0x9E3779B97F4A7C15u;
  return static_cast<std::size_t>(mixed >> 32) & (index.slots.size() - 1);
}

// At most half the places are taken, so that a search ends after a few steps.
std::size_t places_for(std::size_t count) {
  std::size_t places = 64;
  while (places < 2 * count)
    places *= 2;
  return places;
}

void put(SectorIndex& index, std::uint32_t sector, std::uint32_t slot) {
  std::size_t at = home_of(index, sector);
  while (index.slots[at] != no_slot)
    at = (at + 1) & (index.slots.size() - 1);
  index.sectors[at] = sector;
  index.slots[at] = slot;
  ++index.count;
}

}  // namespace

std::uint32_t find_slot(const SectorIndex& index, std::uint32_t sector) {
  if (index.slots.empty()) return no_slot;
  std::size_t at = home_of(index, sector);
  while (index.slots[at] != no_slot) {
    if (index.sectors[at] == sector) return index.slots[at];
    at = (at + 1) & (index.slots.size() - 1);
  }
  return no_slot;
}

void add_slot(SectorIndex& index, std::uint32_t sector, std::uint32_t slot) {
  if (2 * (index.count + 1) > index.slots.size()) {
    SectorIndex larger;
    clear_index(larger, index.count + 1);
    for (std::size_t i = 0; i < index.slots.size(); ++i) {
      if (index.slots[i] != no_slot) put(larger, index.sectors[i], index.slots[i]);
    }
    index = std::move(larger);
  }
  put(index, sector, slot);
}

void clear_index(SectorIndex& index, std::size_t expected) {
  const std::size_t places = places_for(expected);
  // New arrays rather than assigned ones: an index that held many sectors gives its memory back.
  index.sectors = std::vector<std::uint32_t>(places, 0);
  index.slots = std::vector<std::uint32_t>(places, no_slot);
  index.count = 0;
}

}  // namespace emulator::fat
