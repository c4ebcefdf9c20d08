// Drives built from their descriptions, each kind of volume mounted here and nowhere else.
#include "emulator/dos_kernel/dos_mount.h"

#include "emulator/dos_kernel/dos_drives.h"
#include "emulator/dos_terms/dos_names.h"
#include "emulator/drives/directory_volume.h"
#include "emulator/drives/image_volume.h"
#include "emulator/drives/overlay_volume.h"

namespace emulator::dos_kernel {
namespace {

// A FAT volume marks every file created or written for the backup, whether DOS's side writes it
// (an image, a device) or Linux's FAT driver (a directory on a FAT mount); a host directory
// elsewhere keeps the bits that DOS gives.
ArchiveBit archive_bit_of(const Drive& d, bool fat_mount) {
  return d.kind == DriveKind::image || d.kind == DriveKind::device || fat_mount
             ? ArchiveBit::set_by_writes
             : ArchiveBit::as_given;
}

// On a FAT file system mounted by Linux whose driver gives no short names, a long name has no
// DOS name, and none is made up for it: the PC itself would know that directory by another one.
constexpr const char* start_has_no_short_name =
    "is a FAT file system mounted by Linux whose driver does not give the short names of long "
    "ones, so the start directory has no DOS name here; unmount it and give its device instead "
    "(--drive L=/dev/DEVICE)";

}  // namespace

Drive mount_drive(const DriveConfig& c, const std::string& host_current_directory, bool dry_run,
                  std::unique_ptr<FatMount> fat_mount) {
  Drive d;
  d.kind = c.kind;
  d.host_path = c.host_path;
  d.name = c.shown_name();
  d.write_protected = c.write_protected;
  d.current_directory = directory_components(c.current_directory);
  bool on_fat_mount = false;
  switch (c.kind) {
    case DriveKind::directory: {
      if (c.host_path.empty()) break;
      std::unique_ptr<DirectoryVolume> volume =
          DirectoryVolume::mount(c.host_path, std::move(fat_mount));
      if (volume && !host_current_directory.empty()) {
        std::optional<std::vector<std::string>> named =
            volume->dos_directory(host_current_directory);
        if (!named && volume->short_names_missing()) d.mount_problem = start_has_no_short_name;
        d.current_directory = named.value_or(std::vector<std::string>{});
      } else if (volume && !walk(*volume, d.current_directory) && volume->short_names_missing()) {
        d.mount_problem = start_has_no_short_name;
      }
      on_fat_mount = volume && volume->is_fat_mount();
      d.volume = std::move(volume);
      break;
    }
    case DriveKind::image:
    case DriveKind::device: {
      // A device goes through the image's code, its check before the first write included.
      ImageMount m = mount_image_volume(c.host_path, c.partition, c.write_protected,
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
  if (dry_run) d.volume = overlay_volume(std::move(d.volume), archive_bit_of(d, on_fat_mount));
  return d;
}

}  // namespace emulator::dos_kernel
