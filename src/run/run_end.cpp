// A run from its plan to what it leaves on the two standard streams.
#include "run/run_end.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "emulator/dry_run.h"
#include "host_io/host_io.h"
#include "installer/boot_config.h"
#include "installer/config_update.h"
#include "installer/installer.h"
#include "installer/questions.h"
#include "reports/change_report.h"
#include "reports/final_message.h"
#include "run/answer_keys.h"
#include "run/key_feed.h"
#include "run/scripted_session.h"
#include "runtime/program.h"
#include "terminal/break_deadline.h"
#include "terminal/terminal_session.h"

namespace run {

namespace {

void program_entry() {
  runtime::run_program(&installer::installer_main);
}

// A dry run shows what it would have changed on standard output, and nothing else.
void print_dry_run_changes() {
  for (int drive = 0; drive < emulator::drive_count; ++drive) {
    const std::string report =
        reports::change_report(static_cast<char>('A' + drive), emulator::dry_run_changes(drive));
    std::fputs(report.c_str(), stdout);
  }
}

// What the machine found that the screen could not say, and the host's first error of the run (a
// full disk, a read-only file system, an I/O error), once the terminal is the shell's again.
void print_notices(const emulator::Pc& pc) {
  for (const std::string& notice : pc.notices())
    std::fprintf(stderr, "quorvel: %s\n", notice.c_str());
  std::fputs(host_io::first_error_line().c_str(), stderr);
}

std::string text_of(const runtime::BoundedString& name) {
  return std::string(reinterpret_cast<const char*>(name.chars), name.length);
}

}  // namespace

std::string break_reason(const installer::ConfigWork& work) {
  const std::string config = text_of(work.config_name);
  const std::string ended = "the run was ended by Ctrl-Break";
  if (config.empty()) return ended + " before a drive was chosen";
  if (work.temp_file.name == config) {
    return ended + " after " + config + " was replaced; the old one is " +
           text_of(work.backup_name);
  }
  if (work.config_file.name == text_of(work.backup_name)) {
    return ended + " between the renames: the old " + config + " is " + text_of(work.backup_name) +
           ", the new one " + text_of(work.temp_name);
  }
  return ended + "; " + config + " was not replaced";
}

namespace {

// A run that did not end well says why in one line, naming the drive it was about (the one
// chosen at the drive question, else the one it started on): a script that sends the screen
// away, or a dry run that shows none, still learns it.
void print_reason(const emulator::Pc& pc, const command_line::Plan& plan, int exit_code) {
  const int drive = installer::chosen_drive >= 'A' && installer::chosen_drive <= 'C'
                        ? installer::chosen_drive - 'A'
                        : plan.machine.current_drive;
  const std::string message = exit_code == terminal::break_exit_code
                                  ? break_reason(installer::work)
                                  : reports::final_message(pc.screen());
  if (message.empty()) return;
  std::fprintf(stderr, "quorvel: %s\n", reports::reason_line(drive, message).c_str());
}

// The notes the program showed where FreeDOS or DR-DOS reads another file than CONFIG.SYS, for a
// run whose screen nobody sees; they do not change the exit code: the work asked for was done.
void print_boot_config_notes() {
  const char drive = static_cast<char>(installer::chosen_drive);
  for (int n = 0; n < installer::boot_config_count; ++n) {
    if ((installer::boot_config_notes_shown & (1u << n)) == 0) continue;
    std::string note = installer::boot_configs[n].note_pattern;
    for (char& c : note) {
      if (c == installer::questions::drive_placeholder) c = drive;
    }
    std::fprintf(stderr, "quorvel: %s\n", reports::reason_line(drive - 'A', note).c_str());
  }
}

RunOutcome outcome_of(const emulator::RunEnd& end) {
  RunOutcome outcome;
  outcome.exit_code = end.exit_code;
  if (!end.program_ended) outcome.gave_up = end.why;
  return outcome;
}

RunOutcome run_in_terminal(emulator::Pc& pc, const command_line::Plan& plan) {
  const bool dry_run = plan.machine.dry_run;
  terminal::TerminalSession session(pc);
  RunOutcome outcome;
  if (!session.start(outcome.terminal_problem)) {
    outcome.exit_code = exit_usage;
    return outcome;
  }
  pc.set_key_source(&session);
  pc.set_display(&session);
  const emulator::RunEnd end = pc.run(program_entry);
  session.finish();
  pc.set_key_source(nullptr);
  pc.set_display(nullptr);
  if (end.program_ended && dry_run) print_dry_run_changes();
  print_notices(pc);
  // The screen said what the program did; on an overlay none of it reached the drives.
  if (dry_run) std::fputs("quorvel: a dry run: nothing was written to the drives\n", stderr);
  if (end.program_ended && end.exit_code != 0) print_reason(pc, plan, end.exit_code);
  return outcome_of(end);
}

RunOutcome run_scripted(emulator::Pc& pc, const command_line::Plan& plan) {
  const bool answering = plan.input == command_line::KeyInput::answers;
  ScriptKeys script_keys(plan.script);
  AnswerKeys answer_keys(plan.answers);
  ScriptedSession session(pc, answering ? static_cast<KeyFeed&>(answer_keys) : script_keys);
  session.start();
  pc.set_key_source(&session);
  pc.set_display(&session);
  const emulator::RunEnd end = pc.run(program_entry);
  pc.set_key_source(nullptr);
  pc.set_display(nullptr);
  RunOutcome outcome = outcome_of(end);
  if (!end.program_ended) {
    print_notices(pc);
    return outcome;
  }
  const bool dry_run = plan.machine.dry_run;
  if (dry_run) {
    print_dry_run_changes();
  } else if (!plan.quiet) {
    std::fputs(plain_screen_text(pc.screen()).c_str(), stdout);
  }
  print_notices(pc);
  print_boot_config_notes();
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "quorvel: cannot write the %s: %s\n", dry_run ? "changes" : "final screen",
                 std::strerror(errno));
  }
  if (session.ran_out()) {
    std::fputs(stopped_message(session, answering).c_str(), stderr);
    outcome.exit_code = exit_script_ran_out;
  } else if (end.exit_code != 0) {
    print_reason(pc, plan, end.exit_code);
  }
  return outcome;
}

}  // namespace

RunOutcome run_plan(emulator::Pc& pc, const command_line::Plan& plan) {
  if (plan.input == command_line::KeyInput::terminal) return run_in_terminal(pc, plan);
  return run_scripted(pc, plan);
}

}  // namespace run
