// The plan of a run from the options: the key script read, the drives told apart, the start place
// chosen.
#include "command_line/plan.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "command_line/drive_paths.h"
#include "command_line/key_script.h"

namespace command_line {

namespace {

// The text of --keys, or of the file of --keys-file; false with `error` set when the file cannot
// be read.
bool key_script_text(const Options& options, std::string& text, std::string& error) {
  if (options.keys) {
    text = *options.keys;
    return true;
  }
  std::ifstream in(*options.keys_file, std::ios::binary);
  if (!in) {
    error = "--keys-file " + *options.keys_file + ": " + std::strerror(errno);
    return false;
  }
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A file's last line usually ends with a line end that is no key.
  if (text.ends_with("\r\n")) {
    text.resize(text.size() - 2);
  } else if (text.ends_with('\n')) {
    text.pop_back();
  }
  return true;
}

}  // namespace

PlanResult make_plan(const Options& options, const std::string& here,
                     const std::string& demo_drive) {
  PlanResult result;
  Plan& plan = result.plan;
  auto refuse = [&](PlanProblem problem, std::string message) {
    result.problem = problem;
    result.message = std::move(message);
    return result;
  };

  if (options.keys || options.keys_file) {
    plan.input = KeyInput::script;
    std::string text, error;
    if (!key_script_text(options, text, error)) return refuse(PlanProblem::startup, error);
    KeyScript script = parse_key_script(text);
    if (!script.error.empty()) {
      return refuse(PlanProblem::usage,
                    std::string(options.keys ? "--keys" : "--keys-file") + ": " + script.error);
    }
    plan.script = std::move(script.keys);
  } else if (options.answers) {
    plan.input = KeyInput::answers;
    plan.answers = *options.answers;
  }

  plan.quiet = options.quiet;
  auto choices = options.drives;
  if (options.demo) {
    plan.demo = true;
    choices[2].kind = DriveChoice::Kind::path;
    choices[2].path = demo_drive;
  }
  const DriveSetup setup = classify_drives(choices);
  if (setup.error == no_drive_given) return refuse(PlanProblem::no_drive, {});
  if (!setup.error.empty()) return refuse(PlanProblem::startup, setup.error);
  plan.notices = setup.notices;

  emulator::Config& machine = plan.machine;
  machine.video_mode = options.video_mode;
  machine.dry_run = options.dry_run;
  for (int drive = 0; drive < emulator::drive_count; ++drive)
    machine.drives[drive] = setup.drives[drive];
  if (options.demo) {
    machine.current_drive = 2;
    machine.drives[2].current_directory = "TARPIN";
  } else {
    result.start_problem = choose_start(machine, options.start, here);
  }
  return result;
}

}  // namespace command_line
