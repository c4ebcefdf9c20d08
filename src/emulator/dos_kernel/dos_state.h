// DOS's own record on the emulated PC: the drive table with each drive's current directory, the
// current drive, the handle table, and what tests have planned for the requests.
#ifndef QUORVEL_EMULATOR_DOS_KERNEL_STATE_H
#define QUORVEL_EMULATOR_DOS_KERNEL_STATE_H

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/core/machine_terms.h"
#include "emulator/dos_kernel/dos_words.h"
#include "emulator/drives/overlay_volume.h"
#include "emulator/drives/volume.h"

namespace emulator::dos_kernel {

constexpr int max_handles = 20;
constexpr int first_file_handle = 5;  // 0 to 4 are the standard devices

struct Drive {
  DriveKind kind = DriveKind::absent;
  std::string host_path;           // the directory, image file or device, as configured
  std::string name;                // how messages name it (DriveConfig::name)
  std::unique_ptr<Volume> volume;  // what the drive holds; null when it cannot be reached
  std::string mount_problem;       // why the drive cannot be used as given
  bool write_protected = false;
  // The volume that has said it may be written. A volume's answer stands once given, so the one
  // that said yes is not asked again before every write (held here rather than as a flag, so that
  // a volume put in its place is asked afresh).
  const Volume* said_it_may_write = nullptr;
  std::string protected_because;  // why a volume that could be written is not; said at start
  // What may still be written; nothing: no limit. Only a test limits it (a disk nearly full).
  std::optional<std::uint64_t> free_bytes;
  std::vector<std::string> current_directory;  // components from the root, upper case
  std::vector<FileChange> dry_run_changes;     // an overlaid volume's, kept when it is released
};

// Bytes of a handle's file that DOS holds: read ahead of the program, or written by it and not
// yet passed on to the volume (dos_buffers.h).
struct HandleBuffer {
  std::vector<std::uint8_t> bytes;   // allocated when first used
  std::uint64_t start = 0;           // file position of bytes[0]
  std::size_t length = 0;            // bytes held from `start`
  bool held_writes = false;          // they are writes; otherwise bytes read ahead
  std::uint64_t room_until = 0;      // the volume has promised room for writes up to here
  std::uint16_t deferred_error = 0;  // held writes that failed to reach the volume
};

struct Handle {
  bool open = false;
  bool nul_device = false;
  std::unique_ptr<VolumeFile> file;  // null for the NUL device
  std::uint64_t position = 0;
  int drive = -1;
  bool can_read = false;
  bool can_write = false;
  HandleBuffer buffer;
};

// An action a test runs between two requests.
struct RequestHook {
  std::uint8_t ah = 0;
  std::optional<std::uint8_t> al;
  std::function<void()> action;
};

// What a test has planned for the requests (emulator/testing/testing.h): the count of file-system
// requests that planned faults are numbered by, the faults, and the actions between requests.
struct RequestWatch {
  int file_requests = 0;
  std::map<int, std::uint16_t> failing_requests;  // request number (as counted) -> error code
  std::map<std::uint8_t, std::uint16_t> failing_functions;  // AH -> error code
  std::vector<RequestHook> hooks;
};

struct State {
  std::array<Drive, drive_count> drives;
  int current_drive = 2;
  std::array<Handle, max_handles> handles;
  // Null unless a test has planned something since the reset: a request of any other run looks
  // at this pointer and no further.
  std::unique_ptr<RequestWatch> watch;
};

// Reached on every request, so a plain object rather than a function's static, which would be
// checked for its construction every time.
extern State dos_state;

// The drive with number `drive` (0 = A), or null when there is no such drive.
Drive* find_drive(int drive);

}  // namespace emulator::dos_kernel

#endif
