// The FAT's memory: a table made at its size holds zeros, also where the host's memory held
// something else before (the table leaves value-initialised entries unwritten), small and large.
#include "emulator/drives/fat/fat_table_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace emulator::fat {
namespace {

TEST(TableMemory, ATableMadeAtItsSizeHoldsZeros) {
  for (std::size_t bytes : {std::size_t{4096}, std::size_t{200} * 1024, std::size_t{1} << 20,
                            std::size_t{2068480}, std::size_t{5} << 20}) {
    SCOPED_TRACE(bytes);
    // Memory that held something, given back to the heap, likely to be handed out again.
    {
      std::vector<std::uint8_t> used(bytes, 0xA5);
      TableBytes before(bytes);
      std::fill(before.begin(), before.end(), std::uint8_t{0x5A});
    }
    TableBytes table(bytes);
    EXPECT_EQ(std::count(table.begin(), table.end(), std::uint8_t{0}),
              static_cast<std::ptrdiff_t>(bytes));
    table[bytes - 1] = 7;  // all of it can be written
    const TableBytes copy = table;
    EXPECT_EQ(copy[bytes - 1], 7);
    EXPECT_EQ(copy[0], 0);
  }
}

}  // namespace
}  // namespace emulator::fat
