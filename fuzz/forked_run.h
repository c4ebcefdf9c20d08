// A run of the whole program for one fuzz input, in a child process: every program run must start
// from program-load state, which a fork of a process that has not run the program gives. The
// coverage the child gathers is added to this process's counters, so that libFuzzer is guided by
// the program's code and not only by the fork.
#ifndef QUORVEL_FUZZ_FORKED_RUN_H
#define QUORVEL_FUZZ_FORKED_RUN_H

#include <cstdint>

namespace fuzz {

struct ForkedEnd {
  bool ended = false;  // the program ended through its own end, with `exit_code`
  int exit_code = -1;
  int signal = 0;   // the child was killed by this signal (a crash, or the time limit)
  int status = -1;  // the child's exit status when it ended otherwise (a sanitizer report)
};

// Runs `body` in a child. `body` must end by calling child_ended; a child that runs longer than
// `time_limit_seconds` is killed with SIGALRM.
ForkedEnd run_forked(void (*body)(void* context), void* context, unsigned time_limit_seconds);

// Called in the child when the program ends: hands back the exit code and the coverage, and ends
// the child.
[[noreturn]] void child_ended(int exit_code);

}  // namespace fuzz

#endif
