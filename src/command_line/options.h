// The command line of `quorvel`, and the drive variables of the environment, as given: each option
// and each value read here and nowhere else.
#ifndef QUORVEL_COMMAND_LINE_OPTIONS_H
#define QUORVEL_COMMAND_LINE_OPTIONS_H

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line/answers.h"
#include "emulator/core/emulator.h"

namespace command_line {

// What the user said about one drive letter.
struct DriveChoice {
  enum class Kind {
    unset,  // nothing said: the PC has no such drive
    none,   // L=none: a drive without a medium
    path,   // L=DIR, L=FILE or L=DEVICE: a host directory, a disk image or a block device
  };
  Kind kind = Kind::unset;
  std::string path;  // the directory, image file or device as given, perhaps with ":N"
  bool write_protected = false;
};

// --start L:\PATH: the current drive and its directory at start.
struct StartPlace {
  int drive = 2;          // 0 = A
  std::string directory;  // PATH, as given
  std::string given;      // the whole value, for messages
};

struct Options {
  std::array<DriveChoice, emulator::drive_count> drives;  // A, B, C
  bool mono = false;
  std::uint8_t video_mode = 3;
  bool demo = false;
  std::optional<StartPlace> start;
  std::optional<std::string> keys;       // --keys SCRIPT: a scripted run without a terminal
  std::optional<std::string> keys_file;  // --keys-file FILE: the same with the script in FILE
  std::optional<Answers> answers;        // --answer NAME=VALUE: a scripted run that answers
  bool dry_run = false;                  // --dry-run: the drives stay as they are
  bool quiet = false;                    // -q, --quiet: no final screen on standard output
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line is good
};

// Reads the arguments after the program name. `environment` gives the value of a variable or
// null; QUORVEL_DRIVE_A/B/C name drives the same way as --drive, and --drive wins over them.
ParsedOptions parse_options(const std::vector<std::string>& arguments,
                            const std::function<const char*(const char*)>& environment);

// The text of --help.
std::string usage_text();
// The text of --version: the version, the copyright ("2026 The QUORVEL developers") and the
// licence.
std::string version_text(std::string_view version, std::string_view copyright);

}  // namespace command_line

#endif
