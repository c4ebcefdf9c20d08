// The end of a run as the user is told it: the exit code, and the texts for standard output and
// standard error, made once the screen is the shell's again.
#ifndef QUORVEL_RUN_RUN_END_H
#define QUORVEL_RUN_RUN_END_H

#include <string>

#include "command_line/plan.h"
#include "emulator/core/emulator.h"
#include "installer/config_update.h"

namespace run {

// The exit code for everything that keeps the program from starting; 0, 1 and 255 are the
// program's own.
constexpr int exit_usage = 2;
// A scripted run whose keys ran out while the program still waited for one.
constexpr int exit_script_ran_out = 3;

struct RunOutcome {
  int exit_code = 0;
  // Why the machine gave up, when it did; the last thing to tell on standard error.
  std::string gave_up;
  // The terminal could not be had (the run did not start): why, for standard error.
  std::string terminal_problem;
};

// Runs the program on `pc` (reset for `plan`) with the keys the plan names: the terminal, taken
// over for the run and given back afterwards, or a script or answers without a terminal. Then
// writes what the run leaves for the user: the final screen, a dry run's diffs, the machine's
// notices, the message of a script that ran out.
RunOutcome run_plan(emulator::Pc& pc, const command_line::Plan& plan);

// Why a run ended with exit code 255, as far as the drive goes: a break can come after the work
// is done (while the final message is written), so whether CONFIG.SYS was replaced is told from
// the program's own file variables, which a rename binds to the new name.
std::string break_reason(const installer::ConfigWork& work);

}  // namespace run

#endif
