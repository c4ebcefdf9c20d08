// The trial of an --answer run on an overlay, in a child process.
#include "run/already_installed.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "emulator/dry_run.h"
#include "installer/installer.h"
#include "reports/final_message.h"
#include "run/run_end.h"
#include "terminal/break_deadline.h"

namespace run {

namespace {

volatile sig_atomic_t break_during_trial = 0;

void on_break_signal(int) {
  break_during_trial = 1;
}

// What the child tells its parent: whether the new CONFIG.SYS is the old one, and on which drive.
struct Verdict {
  char unchanged = 0;  // 1: the run would leave CONFIG.SYS's bytes as they are
  char drive = 0;      // 'A' to 'C'
};

// Whether the trial left CONFIG.SYS of `drive` (0 = A) byte for byte as it was.
bool config_unchanged(int drive) {
  for (const emulator::FileChange& change : emulator::dry_run_changes(drive)) {
    if (change.path != "CONFIG.SYS") continue;
    // Only its attributes may differ: a FAT volume marks the new file for the backup.
    return change.before && change.after && change.before->bytes == change.after->bytes;
  }
  return true;
}

[[noreturn]] void run_trial(const command_line::Plan& plan, int verdict_pipe) {
  // Nothing of the trial reaches the user.
  const int nowhere = ::open("/dev/null", O_WRONLY);
  if (nowhere >= 0) {
    ::dup2(nowhere, STDOUT_FILENO);
    ::dup2(nowhere, STDERR_FILENO);
  }
  command_line::Plan trial = plan;
  trial.machine.dry_run = true;
  // The trial goes through to the end of the job, whatever the answers say of an older backup:
  // the new CONFIG.SYS is then where it is compared.
  trial.answers.delete_backup = true;
  trial.answers.delete_marked_backup = true;
  emulator::Pc& pc = emulator::pc();
  pc.reset(trial.machine);
  Verdict verdict;
  const RunOutcome outcome = run_plan(pc, trial);
  const char drive = static_cast<char>(installer::chosen_drive);
  if (outcome.exit_code == 0 && drive >= 'A' && drive <= 'C') {
    verdict.drive = drive;
    verdict.unchanged = config_unchanged(drive - 'A') ? 1 : 0;
  }
  [[maybe_unused]] const ssize_t written = ::write(verdict_pipe, &verdict, sizeof verdict);
  ::_exit(0);
}

}  // namespace

std::optional<int> settled_before_the_run(const command_line::Plan& plan) {
  if (plan.input != command_line::KeyInput::answers) return std::nullopt;
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return std::nullopt;  // no trial: the run goes on as asked
  // A break while the trial runs ends the run before anything is written.
  struct sigaction action {};
  struct sigaction saved[3];
  action.sa_handler = on_break_signal;
  sigemptyset(&action.sa_mask);
  const int break_signals[] = {SIGINT, SIGTERM, SIGHUP};
  for (int i = 0; i < 3; ++i)
    sigaction(break_signals[i], &action, &saved[i]);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    for (int i = 0; i < 3; ++i)
      sigaction(break_signals[i], &saved[i], nullptr);
    run_trial(plan, pipe_ends[1]);
  }
  ::close(pipe_ends[1]);
  Verdict verdict;
  bool told = false;
  if (child > 0) {
    ssize_t got;
    do {
      got = ::read(pipe_ends[0], &verdict, sizeof verdict);
    } while (got < 0 && errno == EINTR);
    told = got == static_cast<ssize_t>(sizeof verdict);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(pipe_ends[0]);
  for (int i = 0; i < 3; ++i)
    sigaction(break_signals[i], &saved[i], nullptr);
  if (break_during_trial) {
    std::fputs("quorvel: the run was ended by Ctrl-Break before anything was written\n", stderr);
    return terminal::break_exit_code;
  }
  if (!told || verdict.unchanged != 1) return std::nullopt;
  std::fprintf(stderr, "quorvel: %s\n",
               reports::reason_line(verdict.drive - 'A',
                                    "TARPIN.SYS is already installed as asked; nothing is written")
                   .c_str());
  return 0;
}

}  // namespace run
