// One plan of a run, made from the command line before the PC is built: the machine with its
// drives (kind, host path, partition, write protection) and the start place, where the keys come
// from, and whether the drives are only overlaid. Everything the run needs, and nothing that is
// read again later.
#ifndef QUORVEL_COMMAND_LINE_PLAN_H
#define QUORVEL_COMMAND_LINE_PLAN_H

#include <string>
#include <vector>

#include "command_line/answers.h"
#include "command_line/options.h"
#include "emulator/core/emulator.h"

namespace command_line {

// Where the program's keys come from.
enum class KeyInput {
  terminal,  // the user at the terminal
  script,    // --keys or --keys-file, typed blindly
  answers,   // --answer, each question answered as told
};

struct Plan {
  emulator::Config machine;  // drives, start place, video mode, dry run
  KeyInput input = KeyInput::terminal;
  std::vector<emulator::KeyEvent> script;  // KeyInput::script
  Answers answers;                         // KeyInput::answers
  bool demo = false;
  bool quiet = false;  // a run without a terminal leaves its final screen out of standard output
  // One line each for standard error at start (a drive write-protected by its permission bits).
  std::vector<std::string> notices;
};

// What keeps a plan from being made, and how it is told.
enum class PlanProblem {
  none,
  usage,     // a mistake on the command line: the help says how it is done
  startup,   // a drive, an image, the key script file cannot be had
  no_drive,  // no drive is given at all
};

struct PlanResult {
  Plan plan;
  PlanProblem problem = PlanProblem::none;
  std::string message;  // for PlanProblem::usage and startup
  // Where to start cannot be had (a drive not given, the current directory on no drive). It is
  // told after what keeps a drive itself from being used, which only the mounted volume knows.
  std::string start_problem;
};

// The plan for `options`, started in the host directory `here`. With --demo, `demo_drive` is the
// sample drive made for drive C:.
PlanResult make_plan(const Options& options, const std::string& here,
                     const std::string& demo_drive);

// A run with keys from a script or answers needs no terminal.
inline bool needs_terminal(const Options& options) {
  return !options.keys && !options.keys_file && !options.answers;
}

}  // namespace command_line

#endif
