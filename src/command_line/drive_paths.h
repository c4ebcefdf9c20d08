// The PC's drives on the host, each a directory, a disk image or a block device, and where on
// them QUORVEL starts.
#ifndef QUORVEL_COMMAND_LINE_DRIVE_PATHS_H
#define QUORVEL_COMMAND_LINE_DRIVE_PATHS_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "command_line/options.h"
#include "emulator/core/emulator.h"

namespace command_line {

struct DriveSetup {
  std::array<emulator::DriveConfig, emulator::drive_count> drives;  // A, B, C; paths made absolute
  std::string error;  // empty when every drive can be had
  // One line each for standard error at start: a drive write-protected by its permission bits.
  std::vector<std::string> notices;
};

// The drive table for the user's choices: only the drives given exist, and at least one of them
// must hold a volume (a drive without a medium is no place to start).
// A regular file is a disk image, a block device a disk (FILE:N or DEVICE:N for partition N).
// Each path is made absolute with its links resolved, so that the current directory can be found
// on it. A file or directory root without write permission (for root: without any write bit)
// makes a write-protected drive.
DriveSetup classify_drives(const std::array<DriveChoice, emulator::drive_count>& choices);

// DriveSetup's error when the choices give no drive at all.
inline constexpr const char* no_drive_given = "no drive is given";

// Whether a drive of this kind holds a volume: a directory, an image or a device.
bool holds_volume(emulator::DriveKind kind);

// The current drive (0 = A) and its current directory as host names below the drive's directory
// ("tarpin/Sub"; empty for the root).
struct CurrentPlace {
  std::uint8_t drive = 2;
  std::string directory;
  bool operator==(const CurrentPlace&) const = default;
};

// The mounted drive whose directory holds `host_directory` (the deepest if several do), and the
// path below it; C: at its root when no drive holds it. Both paths are absolute
// and free of links; an empty entry of `drive_directories` is a drive that is not a directory.
CurrentPlace current_place(const std::array<std::string, emulator::drive_count>& drive_directories,
                           const std::string& host_directory);

// Sets the current drive and its directory in `config`: from `start` (--start) when it is given,
// else from the host's current directory `host_directory`. Returns an error message when
// `start` names a drive that is not given or has no medium, or the host's directory is on no
// directory drive (the message then says which directories and images are mounted); empty
// otherwise.
std::string choose_start(emulator::Config& config, const std::optional<StartPlace>& start,
                         const std::string& host_directory);

}  // namespace command_line

#endif
