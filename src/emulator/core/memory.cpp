// Real-mode memory: one 1 MiB image, addressed as segment * 16 + offset. Addresses wrap at 1 MiB
// as on a PC with the A20 line off; a word at offset FFFFh takes its high byte from offset 0.
#include <cstdint>

#include "emulator/core/internal.h"
#include "machine/machine.h"

namespace emulator {
namespace {

std::uint8_t image[memory_size];

std::uint32_t linear(std::uint16_t segment, std::uint16_t offset) {
  return (static_cast<std::uint32_t>(segment) * 16 + offset) % memory_size;
}

}  // namespace

std::uint8_t* Pc::memory() {
  return image;
}

}  // namespace emulator

namespace machine {

uint8_t read_byte(uint16_t segment, uint16_t offset) {
  return emulator::image[emulator::linear(segment, offset)];
}

uint16_t read_word(uint16_t segment, uint16_t offset) {
  return static_cast<uint16_t>(read_byte(segment, offset) |
                               read_byte(segment, static_cast<uint16_t>(offset + 1)) << 8);
}

void write_byte(uint16_t segment, uint16_t offset, uint8_t value) {
  emulator::image[emulator::linear(segment, offset)] = value;
}

void write_word(uint16_t segment, uint16_t offset, uint16_t value) {
  write_byte(segment, offset, static_cast<uint8_t>(value));
  write_byte(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

}  // namespace machine
