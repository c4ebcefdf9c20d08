// Where the FAT volume of an image file lies: a floppy or volume image holds it from its first
// byte, a hard-disk image in a primary partition of its MBR partition table. Anything else is
// refused with what was found instead.
#ifndef QUORVEL_EMULATOR_FAT_FAT_IMAGE_H
#define QUORVEL_EMULATOR_FAT_FAT_IMAGE_H

#include <array>
#include <cstdint>
#include <string>

namespace emulator::fat {

struct FoundVolume {
  bool found = false;
  std::uint64_t offset = 0;  // of the boot sector, in bytes
  std::uint64_t size = 0;    // bytes the volume may use
  int partition = 0;         // 1 to 4; 0 for an image without partition table
  // The volume's boot sector as read, or, for a floppy of DOS 1, the one its media byte stands for.
  std::array<std::uint8_t, 512> boot_sector{};
  std::string problem;  // when nothing was found: what the image holds
  // When nothing was found because the file is a virtual machine's disk in a format of its own
  // ("qcow2", "VDI", "VMDK", "dynamic VHD", "VHDX"): that format's name.
  std::string disk_format;
};

// `partition`: 0 takes the volume at the image's start or else the first primary FAT partition;
// 1 to 4 take that entry of the partition table. Only the location is found here; the volume's
// own boot sector is checked when it is mounted.
FoundVolume find_volume(int fd, std::uint64_t file_size, int partition);

}  // namespace emulator::fat

#endif
