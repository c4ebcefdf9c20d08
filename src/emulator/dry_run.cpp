// A dry run's changes, asked of DOS's drive table.
#include "emulator/dry_run.h"

#include "emulator/dos_kernel/dos.h"
#include "emulator/dos_kernel/dos_buffers.h"

namespace emulator {

std::vector<FileChange> dry_run_changes(int drive) {
  dos_kernel::settle_all_handles();
  return dos_kernel::dry_run_changes(drive);
}

}  // namespace emulator
