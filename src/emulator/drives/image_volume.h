// The image and device kinds of drive: a FAT12, FAT16 or FAT32 volume in a disk image file or on
// a block device (a floppy or volume, or a primary partition of a hard disk) as a DOS volume.
#ifndef QUORVEL_EMULATOR_IMAGE_VOLUME_H
#define QUORVEL_EMULATOR_IMAGE_VOLUME_H

#include <memory>
#include <string>

#include "emulator/drives/drive_words.h"
#include "emulator/drives/volume.h"

namespace emulator::drives {

struct ImageMount {
  std::unique_ptr<Volume> volume;  // null when the image was refused
  std::string problem;             // then: what the image holds, or why it cannot be used
  bool read_only = false;          // the image file may not be written: a write-protected drive
  // Why the volume is only read though its image may be written (the tools that read FAT would
  // not agree on what is written), or empty.
  std::string only_read;
};

// Mounts the volume of the image `file`: partition 1 to 4, or 0 for the first primary FAT
// partition or the volume of an image without partition table.
// A `device` is a block device holding the same, opened for quorvel alone.
ImageMount mount_image_volume(const std::string& file, int partition, bool read_only,
                              bool device = false);

}  // namespace emulator::drives

#endif
