// Building a drive from its description: the one place that turns a DriveConfig (a host
// directory, an image file or block device and its partition, no medium) into what DOS reaches the
// drive through.
#ifndef QUORVEL_EMULATOR_DOS_KERNEL_DOS_MOUNT_H
#define QUORVEL_EMULATOR_DOS_KERNEL_DOS_MOUNT_H

#include <memory>
#include <string>

#include "emulator/core/machine_terms.h"
#include "emulator/dos_kernel/dos_state.h"
#include "emulator/dos_kernel/dos_words.h"
#include "emulator/drives/linux_fat_mount.h"

namespace emulator::dos_kernel {

// The drive `c` describes, with its volume mounted. `host_current_directory`, when not empty,
// gives the drive's current directory as host names below its directory (the current drive's).
// A dry run overlays the volume in memory, so that nothing reaches the host. `fat_mount` stands
// in for the FAT driver of a directory drive (DirectoryVolume::mount).
Drive mount_drive(const DriveConfig& c, const std::string& host_current_directory, bool dry_run,
                  std::unique_ptr<FatMount> fat_mount = nullptr);

}  // namespace emulator::dos_kernel

#endif
