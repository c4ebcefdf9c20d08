// Fuzz target: the whole CONFIG.SYS job (the installer from its first screen to its end) on
// arbitrary CONFIG.SYS bytes (or none, and the file the program offers to create) and arbitrary
// answers, with or without an older backup and an older temporary file. After every end: a
// finished run kept the old file byte for byte as the backup and wrote the old lines, as the
// reading rules give them, with only the driver's line placed or moved; every other end left
// CONFIG.SYS and the backup as they were, and a temporary file either as it was or complete.
//
// Input: a flags byte, a count n and n answer bytes (keys for the questions and the parameter
// field), then the bytes of CONFIG.SYS. Each input runs the program in a child process.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "emulator/core/emulator.h"
#include "forked_run.h"
#include "fuzz_check.h"
#include "installer/installer.h"
#include "runtime/program.h"

namespace {

namespace fs = std::filesystem;
namespace pc_keys = emulator::keys;

fs::path drives_root;
fs::path drive_c;

constexpr std::uint8_t flag_backup = 0x01;     // CONFIG.TRP exists before the run
constexpr std::uint8_t flag_read_only = 0x02;  // ... read-only
constexpr std::uint8_t flag_hidden = 0x04;     // ... hidden
constexpr std::uint8_t flag_system = 0x08;     // ... a system file
constexpr std::uint8_t flag_directory = 0x10;  // ... a directory
constexpr std::uint8_t flag_temporary = 0x20;  // TMPCFG.$$$ exists before the run
constexpr std::uint8_t flag_missing = 0x40;    // there is no CONFIG.SYS: the program offers one

const std::string old_backup = "an older backup\r\n";
const std::string old_temporary = "left by an earlier run";
const std::string driver_bytes = "driver";
const std::string new_line_start = "Device=C:\\TARPIN\\TARPIN.SYS ";
const std::string created_config = "REM *** CONFIG.SYS created by QUORVEL ***\r\n";

// ---------------------------------------------------------------- the reading rules

std::uint8_t upper(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 'A');
  switch (c) {
    case 0x81:
      return 0x9A;
    case 0x82:
      return 0x90;
    case 0x84:
      return 0x8E;
    case 0x86:
      return 0x8F;
    case 0x87:
      return 0x80;
    case 0x91:
      return 0x92;
    case 0x94:
      return 0x99;
    case 0xA4:
      return 0xA5;
    case 0x83:
    case 0x85:
    case 0xA0:
      return 'A';
    case 0x88:
    case 0x89:
    case 0x8A:
      return 'E';
    case 0x8B:
    case 0x8C:
    case 0x8D:
    case 0xA1:
      return 'I';
    case 0x93:
    case 0x95:
    case 0xA2:
      return 'O';
    case 0x96:
    case 0x97:
    case 0xA3:
      return 'U';
    case 0x98:
      return 'Y';
    default:
      return c;
  }
}

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\0';
}

std::string trimmed(const std::string& s) {
  std::size_t first = 0, end = s.size();
  while (first < end && blank(s[first]))
    ++first;
  while (end > first && blank(s[end - 1]))
    --end;
  return s.substr(first, end - first);
}

// A line ends at CR, CR LF or a lone LF; Ctrl-Z or the end of the bytes ends the file. The new file
// carries lines of any length whole; the scan looks at their first 255 characters.
std::vector<std::string> lines_of(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] != '\x1A') {
    std::string line;
    while (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n' && bytes[i] != '\x1A') {
      line += bytes[i];
      ++i;
    }
    if (i < bytes.size() && bytes[i] == '\n') {
      ++i;
    } else if (i < bytes.size() && bytes[i] == '\r') {
      ++i;
      if (i < bytes.size() && bytes[i] == '\n') ++i;
    }
    lines.push_back(line);
  }
  return lines;
}

struct Found {
  std::size_t first_device = 0;  // 1-based line numbers, 0 for none
  std::size_t driver = 0;
};

Found scan(const std::vector<std::string>& lines) {
  Found found;
  for (std::size_t n = 1; n <= lines.size(); ++n) {
    std::string line = trimmed(lines[n - 1].substr(0, 255));
    for (char& c : line)
      c = static_cast<char>(upper(static_cast<std::uint8_t>(c)));
    if (line.substr(0, 6) != "DEVICE") continue;
    if (found.first_device == 0) found.first_device = n;
    if (line.find("TARPIN.SYS") != std::string::npos) {
      found.driver = n;
      break;
    }
  }
  return found;
}

// The new file around its Device= line: the old lines before and after it.
struct Placement {
  std::string before, after;
};

std::string joined(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
  std::string bytes;
  for (std::size_t n = from; n <= to && n <= lines.size(); ++n)
    bytes += lines[n - 1] + "\r\n";
  return bytes;
}

std::vector<Placement> placements(const std::vector<std::string>& lines) {
  const Found f = scan(lines);
  const std::size_t count = lines.size();
  std::vector<Placement> result;
  if (f.first_device == 0) {
    result.push_back({"", joined(lines, 1, count)});
  } else if (f.driver == 0) {
    result.push_back({joined(lines, 1, f.first_device - 1), joined(lines, f.first_device, count)});
  } else {
    // Moved before the first DEVICE line (also when it is that line), or kept in its place.
    result.push_back(
        {joined(lines, 1, f.first_device - 1),
         joined(lines, f.first_device, f.driver - 1) + joined(lines, f.driver + 1, count)});
    if (f.driver > f.first_device) {
      result.push_back({joined(lines, 1, f.driver - 1), joined(lines, f.driver + 1, count)});
    }
  }
  return result;
}

// True when `bytes` is one of the placements with a Device= line whose parameters are a text
// the field can give: at most 127 characters, trimmed, no line end and no Ctrl-Z.
bool is_new_file(const std::vector<std::string>& lines, const std::string& bytes) {
  for (const Placement& p : placements(lines)) {
    const std::size_t fixed = p.before.size() + new_line_start.size() + 2 + p.after.size();
    if (bytes.size() < fixed) continue;
    if (bytes.compare(0, p.before.size(), p.before) != 0) continue;
    if (bytes.compare(p.before.size(), new_line_start.size(), new_line_start) != 0) continue;
    if (bytes.compare(bytes.size() - p.after.size(), p.after.size(), p.after) != 0) continue;
    const std::string middle =
        bytes.substr(p.before.size() + new_line_start.size(), bytes.size() - fixed + 2);
    if (!middle.ends_with("\r\n")) continue;
    const std::string parameters = middle.substr(0, middle.size() - 2);
    if (parameters.size() > 127 || trimmed(parameters) != parameters) continue;
    if (parameters.find_first_of(std::string("\r\n\x1A", 3)) != std::string::npos) continue;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- the drive

std::optional<std::string> contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void remove_drives() {
  std::error_code ignored;
  fs::permissions(drive_c, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(drives_root, ignored);
}

void lay_out_drive(std::uint8_t flags, const std::string& config) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(drive_c)) {
    if (entry.path().filename() == "TARPIN") continue;
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(entry.path(), ignored);
  }
  put(drive_c / "TARPIN" / "TARPIN.SYS", driver_bytes);
  if (!(flags & flag_missing)) put(drive_c / "CONFIG.SYS", config);
  if (flags & flag_temporary) put(drive_c / "TMPCFG.$$$", old_temporary);
  if (flags & flag_backup) {
    const fs::path backup = drive_c / "CONFIG.TRP";
    if (flags & flag_directory) {
      fs::create_directory(backup);
    } else {
      put(backup, old_backup);
      const unsigned hidden_system =
          (flags & flag_hidden ? 0x02 : 0) | (flags & flag_system ? 0x04 : 0);
      if (hidden_system != 0) {
        char value[8];
        std::snprintf(value, sizeof value, "0x%02X", hidden_system);
        setxattr(backup.c_str(), "user.DOSATTRIB", value, std::string(value).size(), 0);
      }
      if (flags & flag_read_only) chmod(backup.c_str(), 0444);
    }
  }
}

// ---------------------------------------------------------------- the run

// Drive C, then the input's answers; when they are used up, Enter for every default and, should
// that not end the run (a parameter text too long to be accepted), ESC and Enter in turn.
class AnswerSource : public emulator::KeySource {
 public:
  explicit AnswerSource(std::vector<emulator::KeyEvent> keys) : keys_(std::move(keys)) {}
  void wait() override {
    if (next_ < keys_.size()) {
      emulator::pc().type(keys_[next_++]);
      return;
    }
    ++extra_;
    emulator::pc().type(extra_ > 8 && extra_ % 2 == 1 ? pc_keys::escape : pc_keys::enter);
  }

 private:
  std::vector<emulator::KeyEvent> keys_;
  std::size_t next_ = 0;
  int extra_ = 0;
};

emulator::KeyEvent answer_key(std::uint8_t b) {
  static const emulator::KeyEvent special[] = {
      pc_keys::character('y'),
      pc_keys::character('n'),
      pc_keys::enter,
      pc_keys::escape,
      pc_keys::backspace,
      pc_keys::left,
      pc_keys::right,
      pc_keys::home,
      pc_keys::end,
      pc_keys::del,
      pc_keys::insert,
      pc_keys::ctrl_left,
      pc_keys::ctrl_right,
      pc_keys::page_up,
      pc_keys::ctrl('P'),
      pc_keys::character('Y'),
  };
  if (b < 0x20) return special[b % (sizeof special / sizeof special[0])];
  return pc_keys::character(b);
}

struct RunContext {
  std::vector<emulator::KeyEvent> keys;
};

void run_program_in_child(void* context) {
  auto* run = static_cast<RunContext*>(context);
  emulator::Config config;
  config.drives[2] = {emulator::DriveKind::directory, drive_c.string(), false, "TARPIN"};
  config.current_drive = 2;
  emulator::Pc& pc = emulator::pc();
  pc.reset(config);
  static AnswerSource* source = nullptr;
  source = new AnswerSource(run->keys);
  pc.set_key_source(source);
  pc.on_program_end = [](std::uint8_t exit_code) { fuzz::child_ended(exit_code); };
  runtime::run_program(&installer::installer_main);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (fs::temp_directory_path() / "quorvel-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  drives_root = pattern;
  drive_c = drives_root / "C";
  fs::create_directories(drive_c / "TARPIN");
  std::atexit(remove_drives);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t flags = data[0];
  const std::size_t answer_count = std::min<std::size_t>(data[1] % 32, size - 2);
  RunContext run;
  run.keys = {pc_keys::character('c'), pc_keys::enter};
  for (std::size_t i = 0; i < answer_count; ++i)
    run.keys.push_back(answer_key(data[2 + i]));
  const std::string given(reinterpret_cast<const char*>(data) + 2 + answer_count,
                          size - 2 - answer_count);
  lay_out_drive(flags, given);

  const fuzz::ForkedEnd end = fuzz::run_forked(run_program_in_child, &run, 20);
  FUZZ_REQUIRE(end.ended);
  FUZZ_REQUIRE(end.exit_code == 0 || end.exit_code == 1);

  // The old file: the one given, or the one the program offered to create.
  const std::optional<std::string> now_config = contents(drive_c / "CONFIG.SYS");
  const bool missing = flags & flag_missing;
  const std::string config = missing ? created_config : given;
  const std::vector<std::string> lines = lines_of(config);
  const std::optional<std::string> now_temporary = contents(drive_c / "TMPCFG.$$$");
  const fs::path backup = drive_c / "CONFIG.TRP";
  const bool backup_was_file = (flags & flag_backup) && !(flags & flag_directory);
  FUZZ_REQUIRE(contents(drive_c / "TARPIN" / "TARPIN.SYS") == driver_bytes);
  for (const auto& entry : fs::directory_iterator(drive_c)) {
    const std::string name = entry.path().filename().string();
    FUZZ_REQUIRE(name == "TARPIN" || name == "CONFIG.SYS" || name == "CONFIG.TRP" ||
                 name == "TMPCFG.$$$");
  }
  if (end.exit_code == 0) {
    FUZZ_REQUIRE(contents(backup) == config);
    FUZZ_REQUIRE(now_config && is_new_file(lines, *now_config));
    FUZZ_REQUIRE(!now_temporary);
  } else {
    FUZZ_REQUIRE(now_config == config || (missing && !now_config));
    if (flags & flag_directory && flags & flag_backup) {
      FUZZ_REQUIRE(fs::is_directory(backup));
    } else if (backup_was_file) {
      FUZZ_REQUIRE(contents(backup) == old_backup);
    } else {
      FUZZ_REQUIRE(!fs::exists(backup));
    }
    // Left as it was, or the complete new file that the closing note names.
    if (now_temporary && !((flags & flag_temporary) && now_temporary == old_temporary)) {
      FUZZ_REQUIRE(is_new_file(lines, *now_temporary));
    }
  }
  return 0;
}
