// Maps from 32-bit numbers (sectors, clusters) to 32-bit numbers (cache slots, places in a list)
// in two flat arrays, found by open addressing, so that neither finding nor adding a number
// allocates anything; numbers are only added, and the index is made anew to forget them. And
// lists of numbers held once each, in the order first added, on such an index.
#ifndef QUORVEL_EMULATOR_FAT_FAT_FLAT_INDEX_H
#define QUORVEL_EMULATOR_FAT_FAT_FLAT_INDEX_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace emulator::fat {

constexpr std::uint32_t no_slot = 0xFFFFFFFF;

struct FlatIndex {
  // The same length, a power of two (or none yet); a place is empty while its slot is no_slot.
  std::vector<std::uint32_t> keys;
  std::vector<std::uint32_t> slots;
  std::size_t count = 0;
};

// The slot of `sector`, or no_slot.
std::uint32_t find_slot(const FlatIndex& index, std::uint32_t sector);
// Adds `sector`, which the index does not hold yet, in `slot`.
void add_slot(FlatIndex& index, std::uint32_t sector, std::uint32_t slot);
// Forgets every sector, keeping room for about `expected` of them.
void clear_index(FlatIndex& index, std::size_t expected);

struct NumberList {
  std::vector<std::uint32_t> numbers;  // in the order first added
  FlatIndex places;                    // of each in `numbers`
};

// Adds `number` unless the list holds it; its place in the list, and whether it is new.
std::uint32_t add_number(NumberList& list, std::uint32_t number, bool& added);
// The place of `number` in the list, or no_slot.
std::uint32_t place_of(const NumberList& list, std::uint32_t number);
void clear_numbers(NumberList& list);

}  // namespace emulator::fat

#endif
