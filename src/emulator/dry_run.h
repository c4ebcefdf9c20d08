// What a dry run (Config::dry_run) would have changed on the drives.
#ifndef QUORVEL_EMULATOR_DRY_RUN_H
#define QUORVEL_EMULATOR_DRY_RUN_H

#include <vector>

#include "emulator/drives/overlay_volume.h"

namespace emulator {

using drives::FileChange;
using drives::FileVersion;

// The files that the program has changed, created or removed on drive `drive` (0 = A), as they
// were and as they are, in order of their paths; empty when nothing changed or it is no dry run.
// Asked during the run, it counts what DOS still holds back in its buffers too.
std::vector<FileChange> dry_run_changes(int drive);

}  // namespace emulator

#endif
