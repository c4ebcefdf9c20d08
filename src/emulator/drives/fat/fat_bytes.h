// Little-endian numbers in on-disk records.
#ifndef QUORVEL_EMULATOR_FAT_FAT_BYTES_H
#define QUORVEL_EMULATOR_FAT_FAT_BYTES_H

#include <cstdint>

namespace emulator::fat {

// Reads and writes little-endian numbers byte by byte, so fields may lie at odd offsets and the
// host's byte order does not matter.
inline std::uint16_t get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t get32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

// Stores only the low 16 bits, which put32 relies on for its lower half.
inline void put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

}  // namespace emulator::fat

#endif
