// Directories of a FAT volume: finding an entry by its 8.3 name, making, emptying, renaming and
// erasing entries (the long-name entries of a file go with it), attributes and time stamps.
// Changes stay in memory until the commit (fat_commit.h) that ends the DOS request.
#ifndef QUORVEL_EMULATOR_FAT_FAT_DIRECTORY_H
#define QUORVEL_EMULATOR_FAT_FAT_DIRECTORY_H

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "emulator/drives/fat/fat_names.h"
#include "emulator/drives/fat/fat_volume.h"

namespace emulator::fat {

namespace entry_attribute {
constexpr std::uint8_t read_only = 0x01;
constexpr std::uint8_t hidden = 0x02;
constexpr std::uint8_t system = 0x04;
constexpr std::uint8_t volume_label = 0x08;
constexpr std::uint8_t directory = 0x10;
constexpr std::uint8_t archive = 0x20;
constexpr std::uint8_t long_name = 0x0F;
}  // namespace entry_attribute

// A directory entry as the volume holds it, and where.
struct Entry {
  std::uint32_t directory = 0;  // first cluster of the directory (0: the fixed root)
  std::uint32_t index = 0;
  std::array<std::uint8_t, 32> raw{};

  std::uint8_t attributes() const { return raw[11]; }
  bool is_directory() const { return (raw[11] & entry_attribute::directory) != 0; }
  std::uint32_t first_cluster() const;
  std::uint32_t size() const;
};

// `damaged`: the directory's chain goes wrong, and a change would spread the damage.
enum class Result { ok, disk_full, directory_full, io_error, damaged };

// The sectors of directory `directory`, in order.
std::vector<std::uint32_t> directory_sectors(FatVolume& v, std::uint32_t directory);

// The entry named `dos_name` in `directory` ("." and ".." included); volume labels and long-name
// entries are not names.
std::optional<Entry> find_entry(FatVolume& v, std::uint32_t directory, std::string_view dos_name);

// The files and directories of `directory` ("." and ".." not among them).
std::vector<Entry> list_entries(FatVolume& v, std::uint32_t directory);

// The directory that an entry for a directory leads to ("..", which holds 0 for the root,
// included).
std::uint32_t directory_of(const FatVolume& v, const Entry& e);

// Makes an empty file `dos_name` in `directory` with `attributes`, growing the directory when
// it is full.
Result create_entry(FatVolume& v, std::uint32_t directory, std::string_view dos_name,
                    std::uint8_t attributes, Entry& out);

// Empties the existing file `e` and gives it `attributes` (creating a file that exists).
Result empty_file(FatVolume& v, Entry& e, std::uint8_t attributes);

Result erase_entry(FatVolume& v, const Entry& e);

// Gives entry `e` the name `dos_name` in `target` (its own directory or another).
Result rename_entry(FatVolume& v, const Entry& e, std::uint32_t target, std::string_view dos_name);

Result set_attributes(FatVolume& v, const Entry& e, std::uint8_t attributes);

// Writes the size, first cluster and time of an open file into its entry (in the cache, for the
// next commit).
bool update_file_entry(FatVolume& v, const OpenFile& f);

// DOS's time and date words for the host's clock now.
void dos_time_now(std::uint16_t& time, std::uint16_t& date);

}  // namespace emulator::fat

#endif
