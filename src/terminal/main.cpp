// quorvel: QUORVEL on an emulated PC in a Linux terminal. Mounts the drives, connects the terminal
// (or, with --keys, a key script) as the PC's keyboard and screen, runs the program and ends with
// its exit code.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "emulator/core/emulator.h"
#include "host_io/host_io.h"
#include "installer/installer.h"
#include "runtime/program.h"
#include "terminal/answer_keys.h"
#include "terminal/change_report.h"
#include "terminal/demo.h"
#include "terminal/drives.h"
#include "terminal/key_script.h"
#include "terminal/options.h"
#include "terminal/scripted_session.h"
#include "terminal/terminal_session.h"
#include "terminal/terminal_type.h"

namespace {

// The exit code for everything that keeps the program from starting; 0, 1 and 255 are the
// program's own.
constexpr int exit_usage = 2;
// A scripted run whose keys ran out while the program still waited for one.
constexpr int exit_script_ran_out = 3;
// --help or --version could not be written.
constexpr int exit_write_failed = 1;

std::string demo_directory;
std::string program;  // how the demo's report names this quorvel
terminal::DriveSnapshot demo_as_made;

// A sample drive that nothing has touched yet is not left behind by a run that cannot start.
void drop_unused_demo_drive() {
  if (demo_directory.empty()) return;
  terminal::finish_demo(demo_directory, demo_as_made);
  demo_directory.clear();
}

// Something keeps the program from starting: a drive, an image, the terminal.
int startup_error(const std::string& message) {
  drop_unused_demo_drive();
  std::fprintf(stderr, "quorvel: %s\n", message.c_str());
  return exit_usage;
}

// A mistake on the command line, where the help says how it is done.
int usage_error(const std::string& message) {
  startup_error(message);
  std::fputs("Try 'quorvel --help' for more information.\n", stderr);
  return exit_usage;
}

// Writes the text of --help or --version; a full disk or a closed pipe is an error of its own.
int print_text(const std::string& text) {
  const bool written =
      std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (written) return 0;
  std::fprintf(stderr, "quorvel: cannot write to standard output: %s\n", std::strerror(errno));
  return exit_write_failed;
}

const char* no_drive_text =
    "quorvel: no drive is given; the PC has only the drives given to it.\n"
    "Give a host directory, a disk image or a block device with --drive L=DIR,\n"
    "L=FILE or L=DEVICE (or in QUORVEL_DRIVE_A, _B, _C), and start quorvel from its\n"
    "TARPIN directory or say where with --start, for example:\n"
    "  cd \"$HOME/dos/c/TARPIN\" && quorvel --drive C=\"$HOME/dos/c\"\n"
    "  quorvel --drive A=floppy.img --start 'A:\\TARPIN'\n"
    "or try it on a sample drive with: quorvel --demo\n";

// The key script of --keys or --keys-file; false with `error` set when it cannot be had or is
// malformed.
// A script that cannot be read is no mistake of the command line: `usage` says which it is.
bool load_key_script(const terminal::Options& options, terminal::KeyScript& script,
                     std::string& error, bool& usage) {
  usage = false;
  std::string text;
  if (options.keys) {
    text = *options.keys;
  } else {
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
  }
  script = terminal::parse_key_script(text);
  usage = true;
  if (!script.error.empty()) {
    error = std::string(options.keys ? "--keys" : "--keys-file") + ": " + script.error;
    return false;
  }
  return true;
}

void print_demo_end() {
  if (demo_directory.empty()) return;
  const std::string report = terminal::finish_demo(demo_directory, demo_as_made, program);
  std::fputs(report.c_str(), stdout);
}

bool dry_run = false;

// A dry run shows what it would have changed on standard output, and nothing else.
void print_dry_run_changes() {
  if (!dry_run) return;
  for (int drive = 0; drive < emulator::drive_count; ++drive) {
    const std::string report =
        terminal::change_report(static_cast<char>('A' + drive), emulator::dry_run_changes(drive));
    std::fputs(report.c_str(), stdout);
  }
}

// What the machine found that the screen could not say, and the host's first error of the run (a
// full disk, a read-only file system, an I/O error), once the terminal is the shell's again.
void print_notices() {
  for (const std::string& notice : emulator::pc().notices())
    std::fprintf(stderr, "quorvel: %s\n", notice.c_str());
  std::fputs(host_io::first_error_line().c_str(), stderr);
}

terminal::TerminalSession* session = nullptr;
terminal::ScriptedSession* scripted = nullptr;
bool answering = false;

[[noreturn]] void program_ended(std::uint8_t exit_code) {
  session->finish();
  print_dry_run_changes();
  print_notices();
  print_demo_end();
  std::fflush(stdout);
  std::_Exit(exit_code);
}

[[noreturn]] void scripted_program_ended(std::uint8_t exit_code) {
  if (dry_run) {
    print_dry_run_changes();
  } else {
    const std::string screen = terminal::plain_screen_text(emulator::pc().screen());
    std::fputs(screen.c_str(), stdout);
  }
  print_notices();
  print_demo_end();
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "quorvel: cannot write the %s: %s\n", dry_run ? "changes" : "final screen",
                 std::strerror(errno));
  }
  if (scripted->ran_out()) {
    std::fputs(terminal::stopped_message(*scripted, answering).c_str(), stderr);
    std::_Exit(exit_script_ran_out);
  }
  std::_Exit(exit_code);
}

}  // namespace

int main(int argc, char** argv) {
  program = terminal::program_command(argc > 0 ? argv[0] : "quorvel");
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const terminal::ParsedOptions parsed =
      terminal::parse_options(arguments, [](const char* name) { return std::getenv(name); });
  if (!parsed.error.empty()) return usage_error(parsed.error);
  const terminal::Options& options = parsed.options;
  if (options.help) return print_text(terminal::usage_text());
  if (options.version)
    return print_text(terminal::version_text(QUORVEL_VERSION, QUORVEL_COPYRIGHT));

  const bool scripted_run = options.keys || options.keys_file || options.answers;
  terminal::KeyScript script;
  if (options.keys || options.keys_file) {
    std::string error;
    bool usage = false;
    if (!load_key_script(options, script, error, usage)) {
      return usage ? usage_error(error) : startup_error(error);
    }
  }
  // Without a script the screen must be shown: checked after the drives, which are the more
  // basic mistake, but before a sample drive is made.
  auto terminal_problem = [&]() -> std::string {
    if (scripted_run) return {};
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
      return "standard input and output are no terminal; give the keys with --keys SCRIPT";
    }
    return terminal::terminal_type_problem();
  };

  auto choices = options.drives;
  if (options.demo) {
    if (const std::string problem = terminal_problem(); !problem.empty()) {
      return startup_error(problem);
    }
    std::string error;
    demo_directory = terminal::make_demo_drive(error);
    if (demo_directory.empty()) return startup_error(error);
    demo_as_made = terminal::snapshot_drive(demo_directory);
    choices[2].kind = terminal::DriveChoice::Kind::directory;
    choices[2].directory = demo_directory;
  }
  const terminal::DriveSetup setup = terminal::mount_drives(choices);
  if (setup.error == terminal::no_drive_given) {
    std::fputs(no_drive_text, stderr);
    return exit_usage;
  }
  if (!setup.error.empty()) return startup_error(setup.error);

  emulator::Config config;
  config.video_mode = options.video_mode;
  config.dry_run = dry_run = options.dry_run;
  for (int drive = 0; drive < emulator::drive_count; ++drive)
    config.drives[drive] = setup.drives[drive];
  std::string start_problem;
  if (options.demo) {
    config.current_drive = 2;
    config.drives[2].current_directory = "TARPIN";
  } else {
    std::error_code no_directory;
    const std::string here = std::filesystem::current_path(no_directory).string();
    start_problem = terminal::choose_start(config, options.start, here);
  }

  // The drives are mounted here: an image that cannot be used, or a start directory that is not
  // there, stops quorvel before the terminal is taken over. A drive that cannot be used at all is
  // the first thing to say, before where to start on it.
  emulator::Pc& pc = emulator::pc();
  pc.reset(config);
  for (int drive = 0; drive < emulator::drive_count; ++drive) {
    const std::string problem = pc.drive_problem(drive);
    if (!problem.empty()) {
      return startup_error(std::string("drive ") + static_cast<char>('A' + drive) + ": " +
                           config.drives[drive].host_directory + " " + problem);
    }
  }
  if (!start_problem.empty()) return startup_error(start_problem);
  if (!options.start.empty() &&
      !pc.directory_exists(config.current_drive,
                           config.drives[config.current_drive].current_directory)) {
    return startup_error("--start " + options.start + ": there is no such directory");
  }
  if (!options.demo) {
    if (const std::string problem = terminal_problem(); !problem.empty()) {
      return startup_error(problem);
    }
  }
  for (const std::string& notice : setup.notices)
    std::fprintf(stderr, "quorvel: %s\n", notice.c_str());

  if (scripted_run) {
    static terminal::ScriptKeys script_keys(std::move(script.keys));
    static terminal::AnswerKeys answer_keys(options.answers.value_or(terminal::Answers{}));
    answering = options.answers.has_value();
    static terminal::ScriptedSession scripted_session(
        pc, answering ? static_cast<terminal::KeyFeed&>(answer_keys) : script_keys);
    scripted_session.start();
    scripted = &scripted_session;
    pc.set_key_source(&scripted_session);
    pc.set_display(&scripted_session);
    pc.on_program_end = scripted_program_ended;
    pc.on_abandon = [] {
      print_notices();
      print_demo_end();
    };
  } else {
    static terminal::TerminalSession terminal_session(pc);
    std::string error;
    if (!terminal_session.start(error)) return startup_error(error);
    session = &terminal_session;
    pc.set_key_source(&terminal_session);
    pc.set_display(&terminal_session);
    pc.on_program_end = program_ended;
    pc.on_abandon = [] {
      session->finish();
      print_notices();
      print_demo_end();
    };
  }
  runtime::run_program(&installer::installer_main);
}
