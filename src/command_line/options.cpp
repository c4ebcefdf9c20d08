// Reads quorvel's command line and drive variables into its options.
#include "command_line/options.h"

#include <getopt.h>

#include <optional>
#include <string_view>

#include "installer/questions.h"

namespace command_line {

namespace {

// A drive letter, alone or with the colon DOS writes after it ("C" or "C:").
std::optional<int> drive_index(std::string_view letter) {
  if (letter.size() == 2 && letter[1] == ':') letter.remove_suffix(1);
  if (letter.size() != 1) return std::nullopt;
  const char c = letter[0];
  if (c >= 'A' && c <= 'C') return c - 'A';
  if (c >= 'a' && c <= 'c') return c - 'a';
  return std::nullopt;
}

// "DIR" or "none" as the value of --drive or of a QUORVEL_DRIVE_ variable.
std::optional<DriveChoice> drive_value(std::string_view value) {
  if (value.empty()) return std::nullopt;
  DriveChoice choice;
  if (value == "none") {
    choice.kind = DriveChoice::Kind::none;
  } else {
    choice.kind = DriveChoice::Kind::path;
    choice.path = std::string(value);
  }
  return choice;
}

std::optional<std::uint8_t> video_mode_number(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  } else if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H')) {
    text.remove_suffix(1);
    base = 16;
  }
  if (text.empty()) return std::nullopt;
  int value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    if (value > 255) return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

// The options: getopt_long's table, and the name each is known by in messages.
enum OptionId : int {
  opt_help = 'h',
  opt_version = 'V',
  opt_drive = 256,
  opt_start,
  opt_write_protect,
  opt_mono,
  opt_video_mode,
  opt_demo,
  opt_keys,
  opt_keys_file,
  opt_answer,
  opt_dry_run,
  opt_quiet = 'q',
};

constexpr option long_options[] = {
    {"drive", required_argument, nullptr, opt_drive},
    {"start", required_argument, nullptr, opt_start},
    {"write-protect", required_argument, nullptr, opt_write_protect},
    {"mono", no_argument, nullptr, opt_mono},
    {"video-mode", required_argument, nullptr, opt_video_mode},
    {"demo", no_argument, nullptr, opt_demo},
    {"keys", required_argument, nullptr, opt_keys},
    {"keys-file", required_argument, nullptr, opt_keys_file},
    {"answer", required_argument, nullptr, opt_answer},
    {"dry-run", no_argument, nullptr, opt_dry_run},
    {"quiet", no_argument, nullptr, opt_quiet},
    {"help", no_argument, nullptr, opt_help},
    {"version", no_argument, nullptr, opt_version},
    {nullptr, 0, nullptr, 0},
};
// "+": the options end at the first operand, which is then refused; ":": a missing value is
// told apart from an unknown option.
constexpr const char* short_options = "+:hVq";

std::string option_name(int id) {
  for (const option* o = long_options; o->name; ++o) {
    if (o->val == id) return std::string("--") + o->name;
  }
  return std::string("-") + static_cast<char>(id);
}

// The long option getopt_long refused in `argument`: one it does not know, or a prefix of several.
std::string refused_option(std::string_view argument) {
  const std::string_view name = argument.substr(2, argument.find('=') - 2);
  std::string matches;
  for (const option* o = long_options; o->name; ++o) {
    if (std::string_view(o->name).starts_with(name)) {
      matches += (matches.empty() ? "--" : ", --") + std::string(o->name);
    }
  }
  if (matches.find(',') != std::string::npos) {
    return "option --" + std::string(name) + " is ambiguous: it may be " + matches;
  }
  return "unknown option --" + std::string(name);
}

}  // namespace

ParsedOptions parse_options(const std::vector<std::string>& arguments,
                            const std::function<const char*(const char*)>& environment) {
  ParsedOptions result;
  Options& o = result.options;
  auto fail = [&](std::string message) {
    result.error = std::move(message);
    return result;
  };

  static constexpr const char* variables[emulator::drive_count] = {
      "QUORVEL_DRIVE_A", "QUORVEL_DRIVE_B", "QUORVEL_DRIVE_C"};
  for (int drive = 0; drive < emulator::drive_count; ++drive) {
    const char* value = environment ? environment(variables[drive]) : nullptr;
    if (!value) continue;
    auto choice = drive_value(value);
    if (!choice) {
      return fail(std::string(variables[drive]) +
                  " is empty; give a directory, a disk image, a block device or none");
    }
    o.drives[drive] = *choice;
  }

  // getopt_long wants a mutable argv that starts with the program's name.
  std::vector<std::string> words;
  words.reserve(arguments.size() + 1);
  words.push_back("quorvel");
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  opterr = 0;  // the messages are ours
  optind = 0;  // a new command line: getopt starts afresh

  bool video_mode_given = false;
  bool drive_given[emulator::drive_count] = {};
  std::array<bool, emulator::drive_count> write_protect = {};
  for (;;) {
    const int id = getopt_long(argc, argv.data(), short_options, long_options, nullptr);
    if (id == -1) break;
    std::optional<std::string_view> value;
    int option_id = id;
    if (id == '?') {
      // getopt_long leaves optopt 0 for a long option it does not know (or a prefix of several),
      // the option for a long option given a value, and the letter for an unknown short one.
      if (optopt == 0) return fail(refused_option(words[static_cast<std::size_t>(optind - 1)]));
      if (optopt >= opt_drive || optopt == opt_help || optopt == opt_version ||
          optopt == opt_quiet) {
        return fail(option_name(optopt) + " takes no value");
      }
      return fail(std::string("unknown option -") + static_cast<char>(optopt));
    }
    if (id == ':') {
      option_id = optopt;  // handled below as an option without its value
    } else if (optarg != nullptr) {
      value = std::string_view(optarg);
    }
    const std::string name = option_name(option_id);

    switch (option_id) {
      case opt_help:
        o.help = true;
        break;
      case opt_version:
        o.version = true;
        break;
      case opt_mono:
        o.mono = true;
        break;
      case opt_demo:
        o.demo = true;
        break;
      case opt_keys:
      case opt_keys_file:
        if (!value)
          return fail(name + (option_id == opt_keys ? " needs a SCRIPT" : " needs a FILE"));
        if (o.keys || o.keys_file) return fail("give the keys once, with --keys or --keys-file");
        (option_id == opt_keys ? o.keys : o.keys_file) = std::string(*value);
        break;
      case opt_answer:
        if (!value) return fail("--answer needs NAME=VALUE");
        if (!o.answers) o.answers.emplace();
        if (std::string problem = add_answer(*o.answers, *value); !problem.empty()) {
          return fail(problem);
        }
        break;
      case opt_dry_run:
        o.dry_run = true;
        break;
      case opt_quiet:
        o.quiet = true;
        break;
      case opt_drive: {
        if (!value) return fail("--drive needs L=DIR, L=FILE, L=DEVICE or L=none");
        const std::size_t equals = value->find('=');
        auto drive = drive_index(value->substr(0, equals));
        if (equals == std::string_view::npos || !drive) {
          return fail("--drive " + std::string(*value) +
                      ": give the drive as L=DIR, L=FILE or L=DEVICE, where L is A, B or C");
        }
        auto choice = drive_value(value->substr(equals + 1));
        if (!choice) {
          return fail("--drive " + std::string(*value) +
                      ": the directory, file or device is missing");
        }
        if (drive_given[*drive])
          return fail("--drive " + std::string(*value) + ": drive given twice");
        drive_given[*drive] = true;
        o.drives[*drive] = *choice;
        break;
      }
      case opt_start:
        if (!value || value->size() < 2 || !drive_index(value->substr(0, 1)) ||
            (*value)[1] != ':') {
          return fail("--start needs a drive and directory such as C:\\TARPIN");
        }
        o.start = StartPlace{*drive_index(value->substr(0, 1)), std::string(value->substr(2)),
                             std::string(*value)};
        break;
      case opt_write_protect: {
        auto drive = value ? drive_index(*value) : std::nullopt;
        if (!drive) return fail("--write-protect needs a drive letter: A, B or C");
        write_protect[*drive] = true;
        break;
      }
      case opt_video_mode: {
        auto mode = value ? video_mode_number(*value) : std::nullopt;
        if (!mode) return fail("--video-mode needs a BIOS video mode number from 0 to 255");
        o.video_mode = *mode;
        video_mode_given = true;
        break;
      }
      default:
        return fail("unknown option " + name);
    }
  }
  // quorvel takes no operands.
  if (optind < argc) return fail("unexpected argument " + words[static_cast<std::size_t>(optind)]);

  for (int drive = 0; drive < emulator::drive_count; ++drive)
    o.drives[drive].write_protected = write_protect[drive];
  if (o.mono) {
    // A monochrome adapter has the one text mode 7.
    if (video_mode_given && o.video_mode != emulator::monochrome_text_mode) {
      return fail("--mono starts in video mode 7; it cannot be combined with another mode");
    }
    o.video_mode = emulator::monochrome_text_mode;
  }
  if (o.answers && (o.keys || o.keys_file)) {
    return fail("--answer cannot be combined with --keys or --keys-file: give answers or keys");
  }
  if (o.demo && drive_given[2]) return fail("--demo makes its own drive C:; leave out --drive C=");
  if (o.demo && o.start) return fail("--demo starts in C:\\TARPIN; leave out --start");
  return result;
}

std::string usage_text() {
  namespace names = answer_names;
  return "Usage: quorvel [OPTION]...\n"
         "Run QUORVEL, the installer of TARPIN.SYS, on an emulated PC in this terminal.\n"
         "\n"
         "The PC has the drives given, and no others: host directories, FAT disk images\n"
         "or block devices. QUORVEL starts in the current directory (the drive whose\n"
         "directory holds it, and the path below that) or where --start says.\n"
         "\n"
         "Options:\n"
         "  --drive L=DIR        drive L (A, B or C) is the host directory DIR\n"
         "  --drive L=FILE       drive L is the FAT volume in the disk image FILE: a\n"
         "                       floppy or volume image, or the first FAT partition\n"
         "                       of a hard-disk image (FILE:N takes partition N, 1-4)\n"
         "  --drive L=DEVICE     drive L is the FAT volume on the block device DEVICE: a\n"
         "                       whole disk or a partition, unmounted (DEVICE:N as above)\n"
         "  --drive L=none       drive L has no medium\n"
         "  --write-protect L    drive L is write-protected\n"
         "  --start L:\\PATH      start in drive L, directory PATH (needed for images)\n"
         "  --mono               a monochrome adapter, starting in video mode 7\n"
         "  --video-mode N       the BIOS video mode at start (default 3)\n"
         "  --demo               run on a new sample drive C: in a temporary directory\n"
         "  --keys SCRIPT        run without a terminal, typing the keys of SCRIPT; the\n"
         "                       final screen goes to standard output as plain text\n"
         "  --keys-file FILE     the same with the script read from FILE\n"
         "  --answer NAME=VALUE  run without a terminal, answering each question as\n"
         "                       told (may be repeated; see Answers below)\n"
         "  --dry-run            run on an overlay of the drives, which stay untouched;\n"
         "                       show what would change as diffs on standard output\n"
         "  -q, --quiet          leave the final screen of a run without a terminal out\n"
         "                       of standard output (a dry run's diffs stay)\n"
         "  -h, --help           display this help and exit\n"
         "  -V, --version        output version information and exit\n"
         "\n"
         "A long option may be shortened to a prefix that is unique (--driv C=DIR).\n"
         "\n"
         "Keys:\n"
         "  Ctrl-C and Ctrl-\\ are Ctrl-Break, which ends the run. In a script a character\n"
         "  stands for itself, and {Enter} {Esc} {Tab} {Backspace} {Ins} {Del} {Home}\n"
         "  {End} {Left} {Right} {Up} {Down} {PgUp} {PgDn} {Ctrl-Left} {Ctrl-Right}\n"
         "  {F1}..{F12} {Break} are keys, in any case ({enter}); {{ is the character {.\n"
         "\n"
         "Answers:\n"
         "  " +
         std::string(names::drive) + "=A|B|C, " + names::parameters +
         "=TEXT (the field's whole text, at most " +
         std::to_string(installer::questions::max_parameters_length) +
         " characters;\n"
         "  without it the parameters found are kept), and yes or no for " +
         names::create +
         " (a\n"
         "  missing CONFIG.SYS), " +
         names::move +
         " (the driver line to the first DEVICE line),\n"
         "  " +
         names::delete_backup + " (an older CONFIG.TRP) and " + names::delete_marked_backup +
         " (also when it\n"
         "  is read-only, system or hidden). A question without an answer ends the run\n"
         "  as a key script that runs out does.\n"
         "\n"
         "Exit status:\n"
         "  0      a completed run\n"
         "  1      a failure, or ESC\n"
         "  2      a bad command line, an unusable drive or no usable terminal\n"
         "  3      the key script ran out while QUORVEL waited for a key, or a question\n"
         "         had no answer\n"
         "  125    the emulated PC gave up; the reason is on standard error\n"
         "  255    Ctrl-Break\n"
         "  128+N  quorvel was ended by signal N\n"
         "\n"
         "Environment:\n"
         "  QUORVEL_DRIVE_A, QUORVEL_DRIVE_B, QUORVEL_DRIVE_C give drives as DIR, FILE,\n"
         "  DEVICE or none; --drive wins over them. NO_COLOR (not empty) draws without\n"
         "  colours.\n";
}

std::string version_text(std::string_view version, std::string_view copyright) {
  return "quorvel " + std::string(version) + "\nCopyright (C) " + std::string(copyright) +
         "\n"
         "License MIT: <https://opensource.org/licenses/MIT>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace command_line
