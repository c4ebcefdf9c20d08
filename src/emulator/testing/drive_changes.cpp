// What tests do to the drives and files from outside the program: settle DOS's buffers, take a
// diskette out, leave a disk little room; and what they ask of them.
#include "emulator/dos_kernel/dos.h"
#include "emulator/dos_kernel/dos_buffers.h"
#include "emulator/dos_kernel/dos_handles.h"
#include "emulator/dos_kernel/dos_state.h"
#include "emulator/testing/testing.h"

namespace emulator::testing {

int open_handles() {
  return dos_kernel::count_open_handles();
}

void settle_files() {
  dos_kernel::settle_all_handles();
}

std::string drive_problem(int drive) {
  return dos_kernel::drive_problem(dos_kernel::dos_state.drives, drive);
}

bool directory_exists(int drive, const std::string& dos_directory) {
  return dos_kernel::directory_exists(dos_kernel::dos_state.drives, drive, dos_directory);
}

std::string drive_directory(int drive) {
  dos_kernel::Drive* d = dos_kernel::find_drive(drive);
  if (d == nullptr || d->kind != DriveKind::directory) return {};
  return d->host_path;
}

void eject(int drive) {
  dos_kernel::Drive* d = dos_kernel::find_drive(drive);
  if (d != nullptr && (d->kind == DriveKind::directory || d->kind == DriveKind::image ||
                       d->kind == DriveKind::device)) {
    d->kind = DriveKind::no_medium;
  }
}

void limit_free_bytes(int drive, std::uint64_t bytes) {
  if (dos_kernel::Drive* d = dos_kernel::find_drive(drive)) d->free_bytes = bytes;
}

}  // namespace emulator::testing
