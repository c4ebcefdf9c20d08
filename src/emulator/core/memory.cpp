// Real-mode memory: one 1 MiB image, addressed as segment * 16 + offset. Addresses wrap at 1 MiB
// as on a PC with the A20 line off; a word at offset FFFFh takes its high byte from offset 0.
#include <cstdint>
#include <cstring>

#include "emulator/core/internal.h"
#include "machine/machine.h"

namespace emulator {

std::uint8_t memory_image[memory_size];

namespace {
bool memory_handed_out = false;
}  // namespace

// Static storage is zero when the process starts, and its pages cost nothing until they are
// touched: the first machine takes the memory as it is and pays only for what its program uses.
void clear_memory() {
  if (memory_handed_out) std::memset(memory_image, 0, memory_size);
  memory_handed_out = true;
}

}  // namespace emulator

namespace machine {

uint8_t read_byte(uint16_t segment, uint16_t offset) {
  return emulator::memory_image[emulator::linear_address(segment, offset)];
}

uint16_t read_word(uint16_t segment, uint16_t offset) {
  return emulator::memory_word(segment, offset);
}

void write_byte(uint16_t segment, uint16_t offset, uint8_t value) {
  emulator::memory_image[emulator::linear_address(segment, offset)] = value;
}

void write_word(uint16_t segment, uint16_t offset, uint16_t value) {
  emulator::set_memory_word(segment, offset, value);
}

// The program writes every line number it counts this way: where the cells neither leave the
// segment nor wrap at 1 MiB, they are stored straight in a row.
void write_cells(uint16_t segment, uint16_t offset, const uint8_t* chars, uint16_t count,
                 uint8_t attribute) {
  const std::uint32_t bytes = 2u * count;
  const std::uint32_t start = emulator::linear_address(segment, offset);
  if (offset + bytes <= 0x10000 && start + bytes <= emulator::memory_size) {
    std::uint8_t* cell = emulator::memory_image + start;
    for (uint16_t i = 0; i < count; ++i, cell += 2) {
      cell[0] = chars[i];
      cell[1] = attribute;
    }
    return;
  }
  for (uint16_t i = 0; i < count; ++i, offset = static_cast<uint16_t>(offset + 2))
    emulator::set_memory_word(segment, offset, static_cast<uint16_t>(attribute << 8 | chars[i]));
}

}  // namespace machine
