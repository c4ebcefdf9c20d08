// The boot sector of a FAT volume: its parameter block read, checked and turned into the
// volume's layout. A boot sector that does not describe a usable FAT12, FAT16 or FAT32 volume is
// refused with the reason.
#ifndef QUORVEL_EMULATOR_FAT_FAT_BOOT_H
#define QUORVEL_EMULATOR_FAT_FAT_BOOT_H

#include <cstdint>
#include <string>

namespace emulator::fat {

enum class FatType { fat12, fat16, fat32 };

struct Geometry {
  FatType type = FatType::fat12;
  std::uint32_t bytes_per_sector = 512;
  std::uint32_t sectors_per_cluster = 1;
  std::uint32_t reserved_sectors = 1;
  std::uint32_t fat_count = 2;
  std::uint32_t root_entries = 0;  // FAT12/16: entries of the fixed root directory
  std::uint32_t total_sectors = 0;
  std::uint32_t fat_sectors = 0;        // of one FAT copy
  std::uint32_t first_root_sector = 0;  // FAT12/16
  std::uint32_t root_sectors = 0;       // FAT12/16
  std::uint32_t first_data_sector = 0;
  std::uint32_t cluster_count = 0;  // clusters 2 .. cluster_count + 1 exist
  std::uint32_t root_cluster = 0;   // FAT32; 0 on FAT12/16
  std::uint32_t fsinfo_sector = 0;  // FAT32; 0 when there is none
  std::uint8_t media = 0xF8;
  // FAT32 may keep one active FAT instead of mirroring all copies.
  bool mirrored = true;
  std::uint32_t active_fat = 0;

  std::uint32_t cluster_bytes() const { return bytes_per_sector * sectors_per_cluster; }
  // Both sizes are powers of two (read_boot_sector refuses others), so shifts and masks divide
  // by them: a division would cost more than the rest of a sector's or a cluster's bookkeeping.
  std::uint32_t sectors_in(std::uint32_t bytes) const {
    return bytes >> __builtin_ctz(bytes_per_sector);
  }
  std::uint32_t in_sector(std::uint32_t byte) const { return byte & (bytes_per_sector - 1); }
  std::uint32_t clusters_in(std::uint32_t bytes) const {
    return bytes >> __builtin_ctz(cluster_bytes());
  }
  std::uint32_t in_cluster(std::uint32_t byte) const { return byte & (cluster_bytes() - 1); }
  std::uint32_t cluster_sector(std::uint32_t cluster) const {
    return first_data_sector + (cluster - 2) * sectors_per_cluster;
  }
  bool valid_cluster(std::uint32_t cluster) const {
    return cluster >= 2 && cluster < cluster_count + 2;
  }
  // The sectors of a FAT copy that hold the clusters' entries; a FAT may be larger, and the rest
  // of it means nothing.
  std::uint32_t used_fat_sectors() const {
    const std::uint64_t bits = type == FatType::fat12 ? 12 : type == FatType::fat16 ? 16 : 32;
    const std::uint64_t bytes = ((std::uint64_t{cluster_count} + 2) * bits + 7) / 8;
    return static_cast<std::uint32_t>((bytes + bytes_per_sector - 1) / bytes_per_sector);
  }
};

const char* type_name(FatType type);

// Whether `sector` starts with the jump instruction (EBh xx 90h, or E9h) that a boot sector has.
bool starts_with_jump(const std::uint8_t* sector);

// Whether `sector` plausibly starts a FAT volume at all (a sector size, a power-of-two cluster,
// reserved sectors and FATs): such a sector is checked as a boot sector, not as a partition table.
bool looks_like_fat_boot_sector(const std::uint8_t* sector);

// The boot sector that a floppy of DOS 1 (160, 180, 320 or 360 KB, without parameter block)
// stands for, known by the media byte that starts its FAT (FEh, FCh, FFh, FDh) and its size;
// false when `media` and `bytes` are no such floppy.
bool early_floppy_boot_sector(std::uint8_t media, std::uint64_t bytes, std::uint8_t* sector);

// Why a FAT12/16 volume whose fixed root ends inside a sector is not written to, or "" when the
// root fills whole sectors. DOS starts the data area after the root's last sector, part-used or
// not (FreeDOS does, and so does this module), mtools after its last whole sector, and Linux
// refuses the volume: the tools disagree on where every cluster lies, and a file written where
// DOS reads it lands on what mtools takes for the cluster after.
std::string root_size_disagreement(const Geometry& g);

// Reads the parameter block of `sector` (at least 512 bytes) for a volume of `volume_bytes`.
// Returns an empty text and fills `out`, or says what is wrong with it.
std::string read_boot_sector(const std::uint8_t* sector, std::uint64_t volume_bytes, Geometry& out);

}  // namespace emulator::fat

#endif
