// A dry run's changes, asked of DOS's drive table.
#include "emulator/dry_run.h"

#include "emulator/dos/dos.h"
#include "emulator/dos/dos_buffers.h"

namespace emulator {

std::vector<FileChange> dry_run_changes(int drive) {
  dos::settle_all_handles();
  return dos::dry_run_changes(drive);
}

}  // namespace emulator
