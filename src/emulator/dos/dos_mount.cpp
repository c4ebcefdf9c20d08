// Drives built from their descriptions, each kind of volume mounted here and nowhere else.
#include "emulator/dos/dos_mount.h"

#include "emulator/dos_terms/dos_names.h"
#include "emulator/drives/directory_volume.h"
#include "emulator/drives/image_volume.h"
#include "emulator/drives/overlay_volume.h"

namespace emulator::dos {
namespace {

// A FAT volume marks every file created or written for the backup; a host directory keeps the
// bits that DOS gives.
ArchiveBit archive_bit_of(DriveKind kind) {
  return kind == DriveKind::image || kind == DriveKind::device ? ArchiveBit::set_by_writes
                                                               : ArchiveBit::as_given;
}

// On a FAT file system mounted by Linux whose driver gives no short names, a long name has no
// DOS name, and none is made up for it: the PC itself would know that directory by another one.
constexpr const char* start_has_no_short_name =
    "is a FAT file system mounted by Linux whose driver does not give the short names of long "
    "ones, so the start directory has no DOS name here; unmount it and give its device instead "
    "(--drive L=/dev/DEVICE)";

bool reachable(DirectoryVolume& volume, const std::vector<std::string>& dos_path) {
  Opened<VolumeDirectory> here = volume.root();
  for (const std::string& part : dos_path) {
    if (!here.object) return false;
    here = volume.open_directory(*here.object, part);
  }
  return here.object != nullptr;
}

}  // namespace

Drive mount_drive(const DriveConfig& c, const std::string& host_current_directory, bool dry_run,
                  std::unique_ptr<FatMount> fat_mount) {
  Drive d;
  d.kind = c.kind;
  d.host_directory = c.host_directory;
  d.write_protected = c.write_protected;
  d.free_bytes = c.free_bytes;
  d.current_directory = directory_components(c.current_directory);
  switch (c.kind) {
    case DriveKind::directory: {
      if (c.host_directory.empty()) break;
      std::unique_ptr<DirectoryVolume> volume =
          DirectoryVolume::mount(c.host_directory, std::move(fat_mount));
      if (volume && !host_current_directory.empty()) {
        std::optional<std::vector<std::string>> named =
            volume->dos_directory(host_current_directory);
        if (!named && volume->short_names_missing()) d.mount_problem = start_has_no_short_name;
        d.current_directory = named.value_or(std::vector<std::string>{});
      } else if (volume && !reachable(*volume, d.current_directory) &&
                 volume->short_names_missing()) {
        d.mount_problem = start_has_no_short_name;
      }
      d.volume = std::move(volume);
      break;
    }
    case DriveKind::image:
    case DriveKind::device: {
      // A device goes through the image's code, its check before the first write included.
      ImageMount m = mount_image_volume(c.host_directory, c.partition, c.write_protected,
                                        c.kind == DriveKind::device);
      d.volume = std::move(m.volume);
      d.mount_problem = m.problem;
      d.write_protected = d.write_protected || m.read_only;
      if (!d.write_protected && !m.only_read.empty()) {
        d.write_protected = true;
        d.protected_because = "is only read: " + m.only_read;
      }
      break;
    }
    case DriveKind::absent:
    case DriveKind::no_medium:
      break;
  }
  if (dry_run) d.volume = overlay_volume(std::move(d.volume), archive_bit_of(c.kind));
  return d;
}

}  // namespace emulator::dos
