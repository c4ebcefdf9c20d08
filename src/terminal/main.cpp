// quorvel: QUORVEL on an emulated PC in a Linux terminal. Mounts the drives, connects the terminal
// as the PC's keyboard and screen, runs the program and ends with its exit code.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "installer/installer.h"
#include "runtime/program.h"
#include "terminal/demo.h"
#include "terminal/drives.h"
#include "terminal/options.h"
#include "terminal/terminal_session.h"

namespace {

// The exit code for everything that keeps the program from starting; 0, 1 and 255 are the
// program's own.
constexpr int exit_usage = 2;

int usage_error(const std::string& message) {
  std::fprintf(stderr, "quorvel: %s\nTry 'quorvel --help' for more information.\n",
               message.c_str());
  return exit_usage;
}

const char* no_drive_c_text =
    "quorvel: there is no drive C:.\n"
    "Give the host directory that is drive C: with --drive C=DIR (or in QUORVEL_DRIVE_C),\n"
    "and start quorvel from its TARPIN directory, for example:\n"
    "  cd ~/dos/c/TARPIN && quorvel --drive C=~/dos/c\n"
    "or try it on a sample drive with: quorvel --demo\n";

terminal::TerminalSession* session = nullptr;
std::string demo_directory;

[[noreturn]] void program_ended(std::uint8_t exit_code) {
  session->finish();
  if (!demo_directory.empty()) {
    const std::string report = terminal::demo_report(demo_directory);
    std::fputs(report.c_str(), stdout);
  }
  std::fflush(stdout);
  std::_Exit(exit_code);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const terminal::ParsedOptions parsed =
      terminal::parse_options(arguments, [](const char* name) { return std::getenv(name); });
  if (!parsed.error.empty()) return usage_error(parsed.error);
  const terminal::Options& options = parsed.options;
  if (options.help) {
    std::fputs(terminal::usage_text().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("quorvel %s\n", QUORVEL_VERSION);
    return 0;
  }

  auto choices = options.drives;
  if (options.demo) {
    // Checked here as well, so that no sample drive is left behind by a run that cannot start.
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
      return usage_error("standard input and output must be a terminal");
    }
    std::string error;
    demo_directory = terminal::make_demo_drive(error);
    if (demo_directory.empty()) return usage_error(error);
    choices[2].kind = terminal::DriveChoice::Kind::directory;
    choices[2].directory = demo_directory;
  }
  const terminal::DriveSetup setup = terminal::mount_drives(choices);
  if (!setup.error.empty()) return usage_error(setup.error);
  if (setup.drives[2].kind != emulator::DriveKind::directory &&
      setup.drives[2].kind != emulator::DriveKind::image) {
    std::fputs(no_drive_c_text, stderr);
    return exit_usage;
  }

  emulator::Config config;
  config.video_mode = options.video_mode;
  for (int drive = 0; drive < 3; ++drive)
    config.drives[drive] = setup.drives[drive];
  if (options.demo) {
    config.current_drive = 2;
    config.drives[2].current_directory = "TARPIN";
  } else {
    std::error_code no_directory;
    const std::string here = std::filesystem::current_path(no_directory).string();
    const std::string problem = terminal::choose_start(config, options.start, here);
    if (!problem.empty()) return usage_error(problem);
  }

  // The drives are mounted here: an image that cannot be used, or a start directory that is not
  // there, stops quorvel before the terminal is taken over.
  emulator::Pc& pc = emulator::pc();
  pc.reset(config);
  for (int drive = 0; drive < 3; ++drive) {
    const std::string problem = pc.drive_problem(drive);
    if (!problem.empty()) {
      return usage_error(std::string("drive ") + static_cast<char>('A' + drive) + ": " +
                         config.drives[drive].host_directory + " " + problem);
    }
  }
  if (!options.start.empty() &&
      !pc.directory_exists(config.current_drive,
                           config.drives[config.current_drive].current_directory)) {
    return usage_error("--start " + options.start + ": there is no such directory");
  }

  static terminal::TerminalSession terminal_session(pc);
  std::string error;
  if (!terminal_session.start(error)) return usage_error(error);
  session = &terminal_session;

  pc.set_key_source(&terminal_session);
  pc.set_display(&terminal_session);
  pc.on_program_end = program_ended;
  pc.on_abandon = [] { session->finish(); };
  runtime::run_program(&installer::installer_main);
}
