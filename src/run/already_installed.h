// A batch run (--answer) that is repeated on a drive where it has already been done changes
// nothing: before the run, the same answers are tried on an overlay of the drives, and when the
// new CONFIG.SYS would be byte for byte the one on the drive, the run writes nothing at all (no
// TMPCFG.$$$, no backup replaced) and says so.
#ifndef QUORVEL_RUN_ALREADY_INSTALLED_H
#define QUORVEL_RUN_ALREADY_INSTALLED_H

#include <optional>

#include "command_line/plan.h"

namespace run {

// For an --answer run: the exit code to end with when the driver is already installed as asked
// (the line for standard error is written), or when a break came during the trial; nothing when
// the run is to go on. The trial runs in a child process, so that the real run still starts from
// the program's load state.
std::optional<int> settled_before_the_run(const command_line::Plan& plan);

}  // namespace run

#endif
