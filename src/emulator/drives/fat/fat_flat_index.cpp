// Flat indexes by open addressing, and the lists of numbers on them.
#include "emulator/drives/fat/fat_flat_index.h"

#include <utility>

namespace emulator::fat {
namespace {

// Neighbouring sectors land far apart, and the high bits of the product are the best mixed.
std::size_t home_of(const FlatIndex& index, std::uint32_t sector) {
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

void put(FlatIndex& index, std::uint32_t sector, std::uint32_t slot) {
  std::size_t at = home_of(index, sector);
  while (index.slots[at] != no_slot)
    at = (at + 1) & (index.slots.size() - 1);
  index.keys[at] = sector;
  index.slots[at] = slot;
  ++index.count;
}

}  // namespace

std::uint32_t find_slot(const FlatIndex& index, std::uint32_t sector) {
  if (index.slots.empty()) return no_slot;
  std::size_t at = home_of(index, sector);
  while (index.slots[at] != no_slot) {
    if (index.keys[at] == sector) return index.slots[at];
    at = (at + 1) & (index.slots.size() - 1);
  }
  return no_slot;
}

void add_slot(FlatIndex& index, std::uint32_t sector, std::uint32_t slot) {
  if (2 * (index.count + 1) > index.slots.size()) {
    FlatIndex larger;
    clear_index(larger, index.count + 1);
    for (std::size_t i = 0; i < index.slots.size(); ++i) {
      if (index.slots[i] != no_slot) put(larger, index.keys[i], index.slots[i]);
    }
    index = std::move(larger);
  }
  put(index, sector, slot);
}

void clear_index(FlatIndex& index, std::size_t expected) {
  const std::size_t places = places_for(expected);
  // New arrays rather than assigned ones: an index that held many sectors gives its memory back.
  index.keys = std::vector<std::uint32_t>(places, 0);
  index.slots = std::vector<std::uint32_t>(places, no_slot);
  index.count = 0;
}

std::uint32_t add_number(NumberList& list, std::uint32_t number, bool& added) {
  std::uint32_t place = find_slot(list.places, number);
  added = place == no_slot;
  if (added) {
    place = static_cast<std::uint32_t>(list.numbers.size());
    add_slot(list.places, number, place);
    list.numbers.push_back(number);
  }
  return place;
}

std::uint32_t place_of(const NumberList& list, std::uint32_t number) {
  return find_slot(list.places, number);
}

void clear_numbers(NumberList& list) {
  if (list.numbers.empty()) return;
  list.numbers.clear();
  clear_index(list.places, 0);
}

}  // namespace emulator::fat
