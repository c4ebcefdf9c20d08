// emulated_run: one scenario of the DOS machine table on the emulated PC. It leaves the same
// files as the batch file on a real DOS machine: RESULT.TXT (the exit code), BEFORE.BIN and
// SCREEN.BIN (SCRDUMP.COM's record of the screen, the cursor and the vector table, before the
// program starts and after it has ended).
//
// Usage: emulated_run OUT_DIR [--drive L=DIR | --drive L=none | --image L=FILE[:N]]
//                     [--write-protect L] [--current DIR] [--break on|off] [--mono] [--] STEP...
// --image: drive L is the FAT volume of the disk image FILE (partition N of a hard disk).
// A step is a key: one character, or enter, esc, backspace, ctrl-break; or eject-L, the diskette
// of drive L taken out before the next key.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "emulator/testing/testing.h"
#include "installer/installer.h"
#include "runtime/program.h"

namespace {

std::string out_dir;

// SCRDUMP.COM's record, made from the machine's memory in the same way.
std::string screen_record() {
  const std::uint8_t* m = emulator::testing::memory();
  const std::uint8_t mode = m[0x449];
  std::uint8_t columns = m[0x44A];
  std::uint8_t rows = static_cast<std::uint8_t>(m[0x484] + 1);
  if (rows < 25 || rows > 50) rows = 25;
  if (columns != 40 && columns != 80) columns = 80;
  const std::uint32_t video = mode == 7 ? 0xB0000 : 0xB8000;
  std::string record;
  record += static_cast<char>(mode);
  record += static_cast<char>(columns);
  record += static_cast<char>(rows);
  record += static_cast<char>(m[0x450]);
  record += static_cast<char>(m[0x451]);
  record.append(reinterpret_cast<const char*>(m + video), 2u * columns * rows);
  record.append(reinterpret_cast<const char*>(m + 0x460), 2);
  record.append(reinterpret_cast<const char*>(m), 1024);
  return record;
}

void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream(out_dir + "/" + name, std::ios::binary) << bytes;
}

[[noreturn]] void finish(const std::string& result) {
  write_file("RESULT.TXT", result + "\r\n");
  write_file("SCREEN.BIN", screen_record());
  std::fflush(stdout);
  std::_Exit(0);
}

struct Step {
  bool eject = false;
  int drive = 0;
  emulator::KeyEvent key;
};

std::optional<Step> parse_step(const std::string& token) {
  namespace keys = emulator::keys;
  Step step;
  if (token.size() == 1) {
    step.key = keys::character(static_cast<std::uint8_t>(token[0]));
  } else if (token == "enter") {
    step.key = keys::enter;
  } else if (token == "esc") {
    step.key = keys::escape;
  } else if (token == "backspace") {
    step.key = keys::backspace;
  } else if (token == "ctrl-break") {
    step.key = keys::ctrl_break;
  } else if (token.size() == 7 && token.rfind("eject-", 0) == 0) {
    step.eject = true;
    step.drive = token[6] - 'A';
  } else {
    return std::nullopt;
  }
  return step;
}

// Hands over the steps one at a time when the program waits for a key; an eject happens at once
// and the key after it follows.
class Steps : public emulator::KeySource {
 public:
  explicit Steps(std::vector<Step> steps) : steps_(std::move(steps)) {}
  void wait() override {
    while (next_ < steps_.size() && steps_[next_].eject)
      emulator::testing::eject(steps_[next_++].drive);
    if (next_ == steps_.size()) finish("keys ran out");
    emulator::pc().type(steps_[next_++].key);
  }

 private:
  std::vector<Step> steps_;
  std::size_t next_ = 0;
};

int usage(const std::string& what) {
  std::fprintf(stderr, "emulated_run: %s\n", what.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage("no output directory");
  out_dir = argv[1];
  emulator::Config config;
  config.current_drive = 2;
  std::vector<Step> steps;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if ((a == "--drive" || a == "--image") && has_value) {
      const std::string v = argv[++i];
      const int drive = v[0] - 'A';
      if (v.size() < 3 || v[1] != '=' || drive < 0 || drive > 2) return usage("bad " + a + " " + v);
      const std::string where = v.substr(2);
      emulator::DriveKind kind = emulator::DriveKind::directory;
      if (a == "--image") kind = emulator::DriveKind::image;
      if (where == "none") kind = emulator::DriveKind::no_medium;
      config.drives[drive] = emulator::DriveConfig{kind, where, false, {}};
      // An image's partition as the command takes it: FILE:N.
      const std::size_t n = where.size();
      if (kind == emulator::DriveKind::image && n > 2 && where[n - 2] == ':') {
        config.drives[drive].host_path = where.substr(0, n - 2);
        config.drives[drive].partition = where[n - 1] - '0';
      }
    } else if (a == "--write-protect" && has_value) {
      config.drives[argv[++i][0] - 'A'].write_protected = true;
    } else if (a == "--current" && has_value) {
      config.drives[2].current_directory = argv[++i];
    } else if (a == "--break" && has_value) {
      config.break_on = std::string(argv[++i]) == "on";
    } else if (a == "--mono") {
      config.video_mode = 7;
    } else if (a == "--") {
      continue;
    } else {
      std::optional<Step> step = parse_step(a);
      if (!step) return usage("unknown step " + a);
      steps.push_back(*step);
    }
  }

  emulator::pc().reset(config);
  for (int drive = 0; drive < 3; ++drive) {
    const std::string problem = emulator::testing::drive_problem(drive);
    if (!problem.empty()) return usage(problem);
  }
  Steps source(steps);
  emulator::pc().set_key_source(&source);
  write_file("BEFORE.BIN", screen_record());
  emulator::testing::program_end_hook() = [](std::uint8_t code) { finish(std::to_string(code)); };
  runtime::run_program(&installer::installer_main);
}
