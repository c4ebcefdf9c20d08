// Real-mode memory: one 1 MiB image, addressed as segment * 16 + offset. Addresses wrap at 1 MiB
// as on a PC with the A20 line off; a word at offset FFFFh takes its high byte from offset 0.
#include <cstdint>

#include "emulator/core/internal.h"
#include "machine/machine.h"

namespace emulator {

std::uint8_t memory_image[memory_size];

std::uint8_t* Pc::memory() {
  return memory_image;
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

}  // namespace machine
