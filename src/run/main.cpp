// quorvel: QUORVEL on an emulated PC in a Linux terminal. Reads the command line into one plan,
// builds the PC with its drives, connects the terminal (or a key script, or answers) as the PC's
// keyboard and screen, runs the program and ends with its exit code.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command_line/options.h"
#include "command_line/plan.h"
#include "emulator/emulator.h"
#include "run/already_installed.h"
#include "run/demo_drive.h"
#include "run/run_end.h"
#include "terminal/terminal_type.h"

namespace {

// --help or --version could not be written.
constexpr int exit_write_failed = 1;

// Writes the text of --help or --version; a full disk or a closed pipe is an error of its own.
int print_text(const std::string& text) {
  const bool written =
      std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (written) return 0;
  std::fprintf(stderr, "quorvel: cannot write to standard output: %s\n", std::strerror(errno));
  return exit_write_failed;
}

constexpr const char* no_drive_text =
    "quorvel: no drive is given; the PC has only the drives given to it.\n"
    "Give a host directory, a disk image or a block device with --drive L=DIR,\n"
    "L=FILE or L=DEVICE (or in QUORVEL_DRIVE_A, _B, _C), and start quorvel from its\n"
    "TARPIN directory or say where with --start, for example:\n"
    "  cd \"$HOME/dos/c/TARPIN\" && quorvel --drive C=\"$HOME/dos/c\"\n"
    "  quorvel --drive A=floppy.img --start 'A:\\TARPIN'\n"
    "or try it on a sample drive with: quorvel --demo\n";

// The sample drive of --demo, from its making to the end of the run: a drive that nothing has
// touched is removed, one that a run changed is reported on.
class DemoDrive {
 public:
  explicit DemoDrive(std::string program) : program_(std::move(program)) {}
  DemoDrive(const DemoDrive&) = delete;
  DemoDrive& operator=(const DemoDrive&) = delete;
  // A run that did not start leaves nothing behind.
  ~DemoDrive() {
    if (!directory_.empty()) run::finish_demo(directory_, as_made_);
  }

  bool make(std::string& error) {
    directory_ = run::make_demo_drive(error);
    if (directory_.empty()) return false;
    as_made_ = run::snapshot_drive(directory_);
    return true;
  }
  const std::string& directory() const { return directory_; }
  // The run is over: the report for standard output.
  void report() {
    if (directory_.empty()) return;
    std::fputs(run::finish_demo(directory_, as_made_, program_).c_str(), stdout);
    directory_.clear();
  }

 private:
  std::string program_;
  std::string directory_;
  run::DriveSnapshot as_made_;
};

// Something keeps the program from starting: a drive, an image, the terminal.
int startup_error(const std::string& message) {
  std::fprintf(stderr, "quorvel: %s\n", message.c_str());
  return run::exit_usage;
}

// A mistake on the command line, where the help says how it is done.
int usage_error(const std::string& message) {
  startup_error(message);
  std::fputs("Try 'quorvel --help' for more information.\n", stderr);
  return run::exit_usage;
}

// Without a script the screen must be shown; empty when it can be.
std::string terminal_problem(const command_line::Options& options) {
  if (!command_line::needs_terminal(options)) return {};
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    return "standard input and output are no terminal; answer the questions with --answer "
           "NAME=VALUE, or give the keys with --keys SCRIPT";
  }
  return terminal::terminal_type_problem();
}

// What the plan found to tell at start (a drive write-protected by its host), one line each.
void print_notices(const command_line::Plan& plan) {
  for (const std::string& notice : plan.notices)
    std::fprintf(stderr, "quorvel: %s\n", notice.c_str());
}

// Runs the plan's program once the drives are known to be usable; the demo drive is reported on
// (or removed) afterwards.
int run_program(const command_line::Options& options, const command_line::PlanResult& planned,
                DemoDrive& demo) {
  const command_line::Plan& plan = planned.plan;
  // The trial of a batch run mounts the drives in a process of its own, before this one does.
  if (const std::optional<int> settled = run::settled_before_the_run(plan)) {
    print_notices(plan);
    return *settled;
  }
  // The drives are mounted before the PC is made ready: an image that cannot be used, or a start
  // directory that is not there, stops quorvel before the terminal is taken over. A drive that
  // cannot be used at all is the first thing to say, before where to start on it.
  emulator::MountedDrives drives = emulator::mount_drives(plan.machine);
  for (int drive = 0; drive < emulator::drive_count; ++drive) {
    const std::string problem = drives.problem(drive);
    if (!problem.empty()) {
      return startup_error(std::string("drive ") + static_cast<char>('A' + drive) + ": " +
                           plan.machine.drives[drive].shown_name() + " " + problem);
    }
  }
  if (!planned.start_problem.empty()) return startup_error(planned.start_problem);
  if (options.start) {
    const int drive = plan.machine.current_drive;
    if (!drives.directory_exists(drive, plan.machine.drives[drive].current_directory))
      return startup_error("--start " + options.start->given + ": there is no such directory");
  }
  if (!options.demo) {
    if (const std::string problem = terminal_problem(options); !problem.empty())
      return startup_error(problem);
  }
  print_notices(plan);

  // Everything the plan asks for is there: the PC is made ready with the drives as mounted.
  emulator::Pc& pc = emulator::pc();
  pc.reset(plan.machine, std::move(drives));
  const run::RunOutcome outcome = run::run_plan(pc, plan);
  if (!outcome.terminal_problem.empty()) return startup_error(outcome.terminal_problem);
  demo.report();
  std::fflush(stdout);
  if (!outcome.gave_up.empty()) std::fprintf(stderr, "quorvel: %s\n", outcome.gave_up.c_str());
  return outcome.exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const command_line::ParsedOptions parsed =
      command_line::parse_options(arguments, [](const char* name) { return std::getenv(name); });
  if (!parsed.error.empty()) return usage_error(parsed.error);
  const command_line::Options& options = parsed.options;
  if (options.help) return print_text(command_line::usage_text());
  if (options.version)
    return print_text(command_line::version_text(QUORVEL_VERSION, QUORVEL_COPYRIGHT));

  DemoDrive demo(run::program_command(argc > 0 ? argv[0] : "quorvel"));
  if (options.demo) {
    // The terminal is the more basic need, so it is asked for before a sample drive is made.
    if (const std::string problem = terminal_problem(options); !problem.empty())
      return startup_error(problem);
    std::string error;
    if (!demo.make(error)) return startup_error(error);
  }
  std::error_code no_directory;
  const std::string here = std::filesystem::current_path(no_directory).string();
  const command_line::PlanResult planned = command_line::make_plan(options, here, demo.directory());
  switch (planned.problem) {
    case command_line::PlanProblem::none:
      break;
    case command_line::PlanProblem::usage:
      return usage_error(planned.message);
    case command_line::PlanProblem::startup:
      return startup_error(planned.message);
    case command_line::PlanProblem::no_drive:
      std::fputs(no_drive_text, stderr);
      return run::exit_usage;
  }
  return run_program(options, planned, demo);
}
