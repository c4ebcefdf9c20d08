// What tests do to the drives and files from outside the program: settle DOS's buffers, take a
// diskette out, leave a disk little room; and what they ask of them.
#include "emulator/dos/dos_buffers.h"
#include "emulator/dos/dos_handles.h"
#include "emulator/dos/dos_state.h"
#include "emulator/testing/testing.h"

namespace emulator::testing {

int open_handles() {
  return dos::count_open_handles();
}

void settle_files() {
  dos::settle_all_handles();
}

std::string drive_directory(int drive) {
  dos::Drive* d = dos::find_drive(drive);
  if (d == nullptr || d->kind != DriveKind::directory) return {};
  return d->host_directory;
}

void eject(int drive) {
  dos::Drive* d = dos::find_drive(drive);
  if (d != nullptr && (d->kind == DriveKind::directory || d->kind == DriveKind::image ||
                       d->kind == DriveKind::device)) {
    d->kind = DriveKind::no_medium;
  }
}

void limit_free_bytes(int drive, std::uint64_t bytes) {
  if (dos::Drive* d = dos::find_drive(drive)) d->free_bytes = bytes;
}

}  // namespace emulator::testing
