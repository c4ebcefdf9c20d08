// The 11 name bytes of a directory entry and the DOS name they stand for, both ways. A name whose
// first byte is E5h keeps 05h there, since E5h marks an erased entry.
#ifndef QUORVEL_EMULATOR_DRIVES_FAT_FAT_NAMES_H
#define QUORVEL_EMULATOR_DRIVES_FAT_FAT_NAMES_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace emulator::fat {

// An entry's first byte when the entry is erased.
constexpr std::uint8_t erased_entry = 0xE5;

// The 11 bytes of an entry's name for a DOS name in the form "NAME.EXT" (upper case, already
// cut to 8.3); nothing when it cannot be one.
std::optional<std::array<std::uint8_t, 11>> entry_name(std::string_view dos_name);

// The DOS name of an entry's 11 name bytes: "CONFIG.SYS", "TARPIN".
std::string entry_text(const std::uint8_t* name);

}  // namespace emulator::fat

#endif
