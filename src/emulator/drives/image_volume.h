// The image kind of drive: a FAT12, FAT16 or FAT32 volume in a disk image file (a floppy or
// volume image, or a primary partition of a hard-disk image) as a DOS volume.
#ifndef QUORVEL_EMULATOR_IMAGE_VOLUME_H
#define QUORVEL_EMULATOR_IMAGE_VOLUME_H

#include <memory>
#include <string>

#include "emulator/drives/volume.h"

namespace emulator::dos {

struct ImageMount {
  std::unique_ptr<Volume> volume;  // null when the image was refused
  std::string problem;             // then: what the image holds, or why it cannot be used
  bool read_only = false;          // the image file may not be written: a write-protected drive
};

// Mounts the volume of the image `file`: partition 1 to 4, or 0 for the first primary FAT
// partition or the volume of an image without partition table.
ImageMount mount_image_volume(const std::string& file, int partition, bool read_only);

}  // namespace emulator::dos

#endif
