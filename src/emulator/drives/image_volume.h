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

// Where a drive's image is: the file, and the partition chosen with a suffix ":1" to ":4" (0:
// the first primary FAT partition, or the volume of an image without partition table). A file
// whose own name ends in such a suffix is taken as it stands.
struct ImageSource {
  std::string file;
  int partition = 0;
};
ImageSource image_source(const std::string& text);

// Mounts the volume of the image `source` (as image_source reads it).
ImageMount mount_image_volume(const std::string& source, bool read_only);

}  // namespace emulator::dos

#endif
