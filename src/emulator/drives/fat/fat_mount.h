// Mounting the FAT volume of an image file: opening and locking the file, finding the volume,
// checking its boot sector and the start of its FAT. The active FAT copy is read a piece at a
// time as its entries are wanted, the other copies are compared with it before the first write
// (fat_copies.h), so that starting costs the same on any size of volume.
#ifndef QUORVEL_EMULATOR_FAT_FAT_MOUNT_H
#define QUORVEL_EMULATOR_FAT_FAT_MOUNT_H

#include <memory>
#include <string>

#include "emulator/drives/fat/fat_volume.h"

namespace emulator::fat {

struct MountResult {
  std::unique_ptr<FatVolume> volume;  // null when refused
  // Why the image cannot be used, said of the file: "is in use by another program (...)",
  // "holds no FAT volume that can be used: an NTFS volume".
  std::string problem;
  bool in_use = false;  // another program holds the image's lock
};

// Opens the image at `path` (for writing unless `read_only` or the file may not be written),
// takes its lock, finds the volume (`partition` as for find_volume) and checks it. A `device` is a
// block device, opened for itself alone, whose writes reach the medium at every commit.
MountResult mount_image(const std::string& path, int partition, bool read_only,
                        bool device = false);

// Reads the pieces of the active FAT copy that hold bytes `first_byte` to `last_byte` of it, those
// not read yet; fat_table.h asks for them at the first entry wanted. A read error fails the
// volume, as one of the cache's does.
void read_fat_pieces(FatVolume& v, std::uint32_t first_byte, std::uint32_t last_byte);
// Reads the rest of the active FAT copy and counts its free clusters.
void read_whole_fat(FatVolume& v);

// Closes the image. Changes not committed before are dropped.
void unmount(FatVolume& v);

}  // namespace emulator::fat

#endif
