// A volume over another one that keeps every change in memory: the volume below is only read,
// so it stays as it was, byte for byte, whatever its kind (a dry run). What the changes amount to
// is told file by file at the end.
#ifndef QUORVEL_EMULATOR_OVERLAY_VOLUME_H
#define QUORVEL_EMULATOR_OVERLAY_VOLUME_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/drives/drive_words.h"
#include "emulator/drives/volume.h"

namespace emulator::drives {

// How the kind below treats the archive bit, so that the overlay shows the attributes the kind
// itself would give: a host directory keeps the bits as given, a FAT volume sets the bit on
// every file created or written.
enum class ArchiveBit { as_given, set_by_writes };

// One file as it stands on a volume.
struct FileVersion {
  std::uint16_t attributes = 0;  // read-only, hidden, system, archive
  std::vector<std::uint8_t> bytes;
  bool operator==(const FileVersion&) const = default;
};

// A file that the overlay holds otherwise than the volume below: created, changed or removed.
struct FileChange {
  std::string path;                   // DOS form from the root, e.g. "CONFIG.SYS", "SUB\\A.TXT"
  std::optional<FileVersion> before;  // nothing: there was no file
  std::optional<FileVersion> after;   // nothing: there is none now
};

std::unique_ptr<Volume> overlay_volume(std::unique_ptr<Volume> below, ArchiveBit archive_bit);

// The changes of a volume made by overlay_volume, in order of their paths; empty for any other
// volume. A file that was changed and changed back is no change.
std::vector<FileChange> overlay_changes(Volume& volume);

}  // namespace emulator::drives

#endif
