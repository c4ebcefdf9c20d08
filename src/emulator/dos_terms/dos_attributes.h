// DOS's file attribute bits, as DOS's requests take and give them and every kind of drive keeps
// them.
#ifndef QUORVEL_EMULATOR_DOS_TERMS_DOS_ATTRIBUTES_H
#define QUORVEL_EMULATOR_DOS_TERMS_DOS_ATTRIBUTES_H

#include <cstdint>

namespace emulator::dos_terms::attribute {

constexpr std::uint16_t read_only = 0x01;
constexpr std::uint16_t hidden = 0x02;
constexpr std::uint16_t system = 0x04;
constexpr std::uint16_t volume_label = 0x08;
constexpr std::uint16_t directory = 0x10;
constexpr std::uint16_t archive = 0x20;
// The bits a program may set (DOS 43h): the others describe what an entry is.
constexpr std::uint16_t changeable = read_only | hidden | system | archive;

}  // namespace emulator::dos_terms::attribute

#endif
