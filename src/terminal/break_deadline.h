// The deadline of a break asked for by a signal. SIGINT, SIGTERM and SIGHUP are a Ctrl-Break,
// which the program takes at its next key read or DOS request; host code can keep it from getting
// there for long (the check of a large image before its first write). A run that has not ended
// this long after the first such signal is ended where it stands: `stop` runs, from a signal
// handler, and must end the process. The break signals and the deadline's own (SIGTERM from a
// timer) are let through while a group of writes is written (host_io/write_group.h), but the stop
// waits for the group's end; standard error then says, once, that the run ends after it.
#ifndef QUORVEL_TERMINAL_BREAK_DEADLINE_H
#define QUORVEL_TERMINAL_BREAK_DEADLINE_H

#include <signal.h>

namespace terminal {

constexpr long break_deadline_ms = 1500;
// The exit code of a run ended by a break, as the program gives it after Ctrl-Break.
constexpr int break_exit_code = 255;

// Prepares the timer. Call once, before the signal handlers are installed.
void prepare_break_deadline(void (*stop)());

// Starts the countdown, unless it runs already. Safe in a signal handler.
void start_break_deadline();

// The handler of SIGINT, SIGTERM and SIGHUP (installed with SA_SIGINFO) asks this first. For the
// deadline's own signal it runs `stop`, which ends the process; false for every other signal.
bool is_break_deadline(const siginfo_t* info);

// For a stop: writes `text` to standard error, as a signal handler may.
void write_to_stderr(const char* text);

}  // namespace terminal

#endif
