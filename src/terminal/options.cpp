// Reads quorvel's command line and drive variables into its options.
#include "terminal/options.h"

#include <optional>
#include <string_view>

namespace terminal {

namespace {

// Gives the index used for every per-drive array here, 0 for A to 2 for C, in either letter case.
// The text must be exactly one character, so both an empty string and "A:" give no index.
std::optional<int> drive_index(std::string_view letter) {
  if (letter.size() != 1) return std::nullopt;
  const char c = letter[0];
  if (c >= 'A' && c <= 'C') return c - 'A';
  if (c >= 'a' && c <= 'c') return c - 'a';
  return std::nullopt;
}

// "DIR" or "none" as the value of --drive or of a QUORVEL_DRIVE_ variable.
std::optional<DriveChoice> drive_value(std::string_view value) {
  // An empty value is no choice at all, which lets each caller report it in its own words.
  if (value.empty()) return std::nullopt;
  DriveChoice choice;
  // The match is exact and case-sensitive: "None" is taken as a path, and a directory really
  // called none can be given as "./none".
  if (value == "none") {
    choice.kind = DriveChoice::Kind::none;
  } else {
    choice.kind = DriveChoice::Kind::directory;
    // The path is kept as typed; nothing here checks that it exists or whether it is a directory
    // or an image file.
    choice.directory = std::string(value);
  }
  return choice;
}

// Accepts decimal, 0x-prefixed hex and h-suffixed hex. "13h" loses its h and is read in base 16:
// 1, then 1 * 16 + 3 = 19. A text with both marks, such as "0x13h", fails because the h is then
// read as a digit.
std::optional<std::uint8_t> video_mode_number(std::string_view text) {
  int base = 10;
  // The size tests leave at least one character after a mark is removed, so a bare "0x" or "h"
  // stays whole and fails in the digit loop.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  } else if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H')) {
    text.remove_suffix(1);
    base = 16;
  }
  // Without this an empty text would skip the loop and come out as mode 0.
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
    // Checking after each digit, not at the end, keeps a long number from overflowing int: value
    // is at most 255 before a step, so a step gives at most 255 * 16 + 15 = 4095.
    if (value > 255) return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

}  // namespace

// Works in three passes: the environment sets the drives, the arguments override them, and the
// checks that involve several options run last, so that the order of options on the command line
// does not matter to them. The first problem found ends the parse with its message in error.
ParsedOptions parse_options(const std::vector<std::string>& arguments,
                            const std::function<const char*(const char*)>& environment) {
  ParsedOptions result;
  Options& o = result.options;
  // Returns a copy of result, so the options read before the problem come back along with the
  // message.
  auto fail = [&](std::string message) {
    result.error = std::move(message);
    return result;
  };

  // The order must match drive_index, since the position in this array is the drive's index.
  static constexpr const char* variables[emulator::drive_count] = {
      "QUORVEL_DRIVE_A", "QUORVEL_DRIVE_B", "QUORVEL_DRIVE_C"};
  for (int drive = 0; drive < emulator::drive_count; ++drive) {
    // An empty function object counts as an environment with no variables set.
    const char* value = environment ? environment(variables[drive]) : nullptr;
    if (!value) continue;
    auto choice = drive_value(value);
    // A variable that is set but empty is an error, unlike one that is not set, which leaves the
    // drive at its default.
    if (!choice) return fail(std::string(variables[drive]) + " is empty; give a directory or none");
    o.drives[drive] = *choice;
  }

  bool video_mode_given = false;
  // Records drives from the command line only, so --drive may replace a drive from the environment
  // while a second --drive for the same letter is refused.
  bool drive_given[emulator::drive_count] = {};
  std::array<bool, emulator::drive_count> write_protect = {};
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    // This test must come before the option names are compared, where "--" would be reported as an
    // unknown option.
    if (argument == "--") {
      // quorvel takes no operands, so anything after the end of the options is one too many.
      if (i + 1 < arguments.size()) return fail("unexpected argument " + arguments[i + 1]);
      break;
    }
    // A lone "-" and an empty argument end here too.
    if (argument.size() < 2 || argument[0] != '-') {
      return fail("unexpected argument " + std::string(argument));
    }
    std::string_view name = argument;
    std::optional<std::string_view> value;
    // Only the first equals sign splits, so "--drive=C=DIR" gives the name --drive and the value
    // "C=DIR". Short options are not split: "-h=1" stays whole and is unknown.
    if (const std::size_t equals = argument.find('=');
        argument.starts_with("--") && equals != std::string_view::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    // Prefers the value after the equals sign, otherwise uses up the next argument by advancing
    // the loop's own i. It must therefore be called once per option at most. The next argument is
    // taken even if it starts with a dash.
    auto take_value = [&]() -> std::optional<std::string_view> {
      if (value) return value;
      if (i + 1 < arguments.size()) return std::string_view(arguments[++i]);
      return std::nullopt;
    };
    // Keep this list in step with the branches below that call take_value: an option missing here
    // would refuse the form --name=value.
    const bool takes_value = name == "--drive" || name == "--write-protect" ||
                             name == "--video-mode" || name == "--keys" || name == "--keys-file" ||
                             name == "--start" || name == "--answer";
    if (!takes_value && value) return fail(std::string(name) + " takes no value");

    // Parsing goes on after this, so a bad argument later in the line still sets an error.
    if (name == "--help" || name == "-h") {
      o.help = true;
    } else if (name == "--version" || name == "-V") {
      o.version = true;
    } else if (name == "--mono") {
      o.mono = true;
    } else if (name == "--demo") {
      o.demo = true;
    } else if (name == "--keys" || name == "--keys-file") {
      auto v = take_value();
      if (!v)
        return fail(std::string(name) + (name == "--keys" ? " needs a SCRIPT" : " needs a FILE"));
      // One check covers a repeated option and a mix of the two. It tests whether a value is
      // present, so an empty script counts as given.
      if (o.keys || o.keys_file) return fail("give the keys once, with --keys or --keys-file");
      (name == "--keys" ? o.keys : o.keys_file) = std::string(*v);
    } else if (name == "--answer") {
      auto v = take_value();
      if (!v) return fail("--answer needs NAME=VALUE");
      // Created at the first answer, so that its presence alone tells the later check that
      // --answer was used.
      if (!o.answers) o.answers.emplace();
      // add_answer reports a problem as text; an empty text means the answer was accepted.
      if (std::string problem = add_answer(*o.answers, *v); !problem.empty()) return fail(problem);
    } else if (name == "--dry-run") {
      o.dry_run = true;
    } else if (name == "--drive") {
      auto v = take_value();
      if (!v) return fail("--drive needs L=DIR or L=none");
      const std::size_t equals = v->find('=');
      auto drive = drive_index(v->substr(0, equals));
      // The equals sign is tested here because "--drive A" yields a valid drive: substr(0, npos)
      // is the whole text. Past this point equals + 1 is a real position.
      if (equals == std::string_view::npos || !drive) {
        return fail("--drive " + std::string(*v) + ": give the drive as A=DIR, B=DIR or C=DIR");
      }
      auto choice = drive_value(v->substr(equals + 1));
      if (!choice) return fail("--drive " + std::string(*v) + ": the directory is missing");
      if (drive_given[*drive]) return fail("--drive " + std::string(*v) + ": drive given twice");
      drive_given[*drive] = true;
      o.drives[*drive] = *choice;
    } else if (name == "--start") {
      auto v = take_value();
      // The length is tested before character 1 is read. Only the letter and colon are checked, so
      // "C:" alone passes.
      if (!v || v->size() < 2 || !drive_index(v->substr(0, 1)) || (*v)[1] != ':') {
        return fail("--start needs a drive and directory such as C:\\TARPIN");
      }
      o.start = std::string(*v);
    } else if (name == "--write-protect") {
      auto v = take_value();
      auto drive = v ? drive_index(*v) : std::nullopt;
      if (!drive) return fail("--write-protect needs a drive letter: A, B or C");
      write_protect[*drive] = true;
    } else if (name == "--video-mode") {
      auto v = take_value();
      auto mode = v ? video_mode_number(*v) : std::nullopt;
      if (!mode) return fail("--video-mode needs a BIOS video mode number from 0 to 255");
      o.video_mode = *mode;
      // Kept apart from the number because a mode typed by the user may equal the default, and
      // --mono must tell the two cases apart.
      video_mode_given = true;
    } else {
      return fail("unknown option " + std::string(argument));
    }
  }

  // Applied after the loop because --drive replaces the whole DriveChoice: in "--write-protect A
  // --drive A=DIR" a flag set at once would be lost.
  for (int drive = 0; drive < emulator::drive_count; ++drive)
    o.drives[drive].write_protected = write_protect[drive];
  // "--mono" alone and "--mono --video-mode 7" both give mode 7; "--mono --video-mode 3" is
  // refused.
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
  // Index 2 is drive C. A QUORVEL_DRIVE_C variable does not set drive_given and so does not clash
  // with --demo.
  if (o.demo && drive_given[2]) return fail("--demo makes its own drive C:; leave out --drive C=");
  // An accepted --start has at least two characters, so an empty start means it was not given.
  if (o.demo && !o.start.empty()) return fail("--demo starts in C:\\TARPIN; leave out --start");
  return result;
}

// The text is written by hand and not derived from parse_options, so a change to an option there
// needs the same change here.
std::string usage_text() {
  return "Usage: quorvel [options]\n"
         "Runs QUORVEL, the installer of TARPIN.SYS, on an emulated PC in this terminal.\n"
         "The PC's drives are host directories or FAT disk images. QUORVEL is started in\n"
         "the current directory: the drive whose directory holds it, and the path below\n"
         "that; or where --start says.\n"
         "\n"
         "  --drive L=DIR        drive L (A, B or C) is the host directory DIR\n"
         "  --drive L=FILE       drive L is the FAT volume in the disk image FILE (a floppy\n"
         "                       or volume image, or the first FAT partition of a hard-disk\n"
         "                       image; FILE:N takes partition N, 1 to 4)\n"
         "  --drive L=none       drive L has no medium (the default for A and B)\n"
         "  --write-protect L    drive L is write-protected\n"
         "  --start L:\\PATH      start in drive L, directory PATH (needed for images)\n"
         "  --mono               a monochrome adapter, starting in video mode 7\n"
         "  --video-mode N       the BIOS video mode at start (default 3)\n"
         "  --demo               run on a new sample drive C: in a temporary directory\n"
         "  --keys SCRIPT        run without a terminal, typing the keys of SCRIPT; the\n"
         "                       final screen goes to standard output as plain text\n"
         "  --keys-file FILE     the same with the script read from FILE\n"
         "  --answer NAME=VALUE  run without a terminal, answering each question as\n"
         "                       told (may be repeated; see ANSWERS below)\n"
         "  --dry-run            run on an overlay of the drives, which stay untouched;\n"
         "                       show what would change as diffs on standard output\n"
         "  -h, --help           show this text\n"
         "  -V, --version        show the version\n"
         "\n"
         "The environment variables QUORVEL_DRIVE_A, QUORVEL_DRIVE_B and QUORVEL_DRIVE_C\n"
         "give drives as DIR, FILE or none; --drive wins over them. NO_COLOR (not empty)\n"
         "draws the screen without colours.\n"
         "\n"
         "Keys: Ctrl-\\ is Ctrl-Break. In a script a character stands for itself, and\n"
         "{Enter} {Esc} {Tab} {Backspace} {Ins} {Del} {Home} {End} {Left} {Right} {Up}\n"
         "{Down} {PgUp} {PgDn} {Ctrl-Left} {Ctrl-Right} {F1}..{F12} {Break} are keys;\n"
         "{{ is the character {.\n"
         "\n"
         "ANSWERS: drive=A|B|C, parameters=TEXT (the field's whole text, at most 127\n"
         "characters; without it the parameters found are kept), and yes or no for\n"
         "create (a missing CONFIG.SYS), move (the driver line to the first DEVICE\n"
         "line), delete-backup (an older CONFIG.TRP) and delete-marked-backup (also\n"
         "when it is read-only, system or hidden). A question without an answer ends\n"
         "the run as a key script that runs out does.\n"
         "\n"
         "Exit codes: 0 a completed run, 1 a failure or ESC, 255 Ctrl-Break, 2 a bad\n"
         "command line, an unusable drive or no usable terminal, 3 the key script ran out\n"
         "or a question had no answer.\n";
}

}  // namespace terminal
