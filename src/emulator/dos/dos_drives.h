// Where a DOS name leads: its drive, the directory that holds its final component (walked from
// the drive's root one component at a time, as the drive's volume sees them), and what that
// directory holds under the final component.
#ifndef QUORVEL_EMULATOR_DOS_DRIVES_H
#define QUORVEL_EMULATOR_DOS_DRIVES_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/drives/volume.h"

namespace emulator::dos {

struct Location {
  int drive = 0;
  Volume* volume = nullptr;
  std::vector<std::string> path;               // DOS names of the directories from the root
  std::unique_ptr<VolumeDirectory> directory;  // holds the final component
  std::string final_component;                 // DOS form; empty when the name ends at a directory
  bool final_invalid = false;                  // a final component DOS refuses
  bool nul_device = false;                     // the final component is the NUL device
  std::optional<VolumeEntry> entry;            // what the directory holds under that name

  bool is_directory() const;
  std::uint16_t attributes() const { return entry ? entry->attributes : 0; }
};

enum class Reach {
  found,      // the directory exists; `where` tells what the final component is
  error,      // `error` is DOS's answer (3 for a missing directory or an unknown drive)
  not_ready,  // the drive has no medium: a critical error for `where.drive`
};

struct LocateResult {
  Reach reach = Reach::error;
  std::uint16_t error = 0;
  Location where;
};

// Follows the zero-terminated name at `name` (the program's buffer; null and unterminated names
// give "path not found").
LocateResult locate(const void* name);

// Whether `drive` takes no writes: configured write-protected, an image file we may not write,
// or a volume that refuses them (a damaged image, said once on standard error at the run's end).
bool is_write_protected(int drive);

// The directory of `volume` that `components` (DOS names from the root, in DOS form) lead to; null
// when there is none.
std::unique_ptr<VolumeDirectory> walk(Volume& volume, const std::vector<std::string>& components);

}  // namespace emulator::dos

#endif
