// The scenario harness: runs a program entry on a fresh emulated PC, in a fresh process, with
// drives made of temporary host directories, scripted keys and injected DOS faults, and hands
// back what the user would have seen and what the drives hold afterwards.
//
//   tests::Scenario s;
//   s.entry = installer::installer_main;
//   s.drive('C').file("TARPIN\\TARPIN.SYS", "driver").current_directory = "TARPIN";
//   s.type(emulator::keys::text("c")).type(emulator::keys::enter);
//   tests::Result r = tests::run(s);
//   EXPECT_EQ(r.exit_code, 0) << r.describe();
//   EXPECT_EQ(r.file_text('C', "CONFIG.SYS"), "...");
//
// Every run starts from program-load state: the program runs in a child of a launcher process
// that was forked before the first test ran, so whatever earlier tests of the same binary did in
// process does not reach it.
#ifndef QUORVEL_TESTS_SCENARIO_H
#define QUORVEL_TESTS_SCENARIO_H

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/core/emulator.h"
#include "emulator/dry_run.h"
#include "emulator/testing/testing.h"

namespace tests {

// DOS attribute bits.
namespace attribute {
constexpr std::uint8_t read_only = 0x01;
constexpr std::uint8_t hidden = 0x02;
constexpr std::uint8_t system = 0x04;
constexpr std::uint8_t directory = 0x10;
constexpr std::uint8_t archive = 0x20;
}  // namespace attribute

// ---------------------------------------------------------------- what a scenario names

// A file or directory on a drive. `path` is the DOS path from the drive's root, directories
// separated by backslashes ("TARPIN\\TARPIN.SYS"); missing parent directories are made.
struct Entry {
  std::string path;
  std::string contents;         // bytes of a file
  std::uint8_t attributes = 0;  // DOS attributes; with attribute::directory it is a directory
  // Not empty: the entry is a link. A symbolic link holds this text; a hard link shares the file
  // at this host path (relative to the drive's directory unless absolute).
  std::string link;
  bool hard_link = false;
};

// Scenarios run on directory drives unless the environment variable QUORVEL_TEST_IMAGES says
// "fat16" or "fat32": then every drive a scenario names is a disk image made by mkfs.fat and
// filled by mtools, A: and B: 1.44 MB floppies, C: that partition of a hard-disk image. Each run
// on an image ends with fsck.fat, whose findings fail the test.
bool on_images();

struct DriveSpec {
  emulator::DriveKind kind = emulator::DriveKind::directory;
  bool write_protected = false;
  std::optional<std::uint64_t> free_bytes;  // writes beyond this many bytes come back short
  std::string current_directory;            // DOS form without drive and leading backslash
  std::vector<Entry> entries;

  DriveSpec& file(const std::string& path, const std::string& contents,
                  std::uint8_t attributes = 0);
  DriveSpec& directory(const std::string& path, std::uint8_t attributes = 0);
  DriveSpec& symbolic_link(const std::string& path, const std::string& target);
  DriveSpec& hard_link(const std::string& path, const std::string& host_target);
};

// The nth file-system request of the run (1-based, as emulator::testing::fail_request counts)
// fails.
struct RequestFault {
  int nth = 0;
  std::uint16_t error_code = 0;
};

// Every request of DOS function `function` (AH) fails.
struct FunctionFault {
  std::uint8_t function = 0;
  std::uint16_t error_code = 0;
};

// Runs `action` in the program's process just before the first request of DOS function
// `function` (with AL = `al` unless it is negative): another program at work between requests.
struct RequestAction {
  std::uint8_t function = 0;
  int al = -1;
  void (*action)() = nullptr;
};

// Drive `drive` (0 = A) has room for `bytes` more bytes (DriveSpec::free_bytes).
struct RoomLimit {
  int drive = 0;
  std::uint64_t bytes = 0;
};

// The faults and actions a run plans on its PC before the program starts.
struct Faults {
  std::vector<RequestFault> failed_requests;
  std::vector<FunctionFault> failed_functions;
  std::vector<RequestAction> actions;
  std::vector<RoomLimit> room_limits;
};

struct Scenario {
  // Run with runtime::run_program; required.
  void (*entry)() = nullptr;
  // Drives named here are made as described; A: and B: not named have no medium, C: not named
  // does not exist.
  std::map<char, DriveSpec> drives;
  // Files beside the drives' directories, outside every drive ("../NAME" from a drive's root).
  DriveSpec outside;
  char current_drive = 'C';
  // When not empty: the current drive's current directory as host names below its directory,
  // instead of its DOS form (emulator::Config::host_current_directory).
  std::string host_current_directory;
  std::uint8_t video_mode = 3;
  std::uint8_t machine_id = 0xFC;
  emulator::Adapter adapter = emulator::Adapter::vga;
  bool enhanced_keyboard = true;
  std::string command_tail;
  bool break_on = true;  // DOS's BREAK setting (see emulator::Config)
  // Every drive is only read; what the program changes is kept in memory and comes back in
  // RunReport::dry_run_changes.
  bool dry_run = false;
  std::vector<emulator::KeyEvent> keys;
  Faults faults;
  // A run that takes longer is killed and reported as timed out.
  std::chrono::milliseconds time_limit{30000};

  // The drive with this letter, made a directory drive when first named.
  DriveSpec& drive(char letter);
  Scenario& type(const emulator::KeyEvent& key);
  Scenario& type(const std::vector<emulator::KeyEvent>& keys);
  Scenario& fail_request(int nth, std::uint16_t error_code);
  Scenario& fail_function(std::uint8_t function, std::uint16_t error_code);
  Scenario& before_request(std::uint8_t function, int al, void (*action)());
};

// ---------------------------------------------------------------- drives on the host

// One entry found on a drive.
struct FoundEntry {
  std::string path;  // DOS path from the root, as stored on the host ("TARPIN\\TARPIN.SYS")
  std::uint8_t attributes = 0;
  std::uint64_t size = 0;
  bool operator==(const FoundEntry&) const = default;
};

// Temporary host directories for a scenario's drives, filled as it describes. They are removed
// when the object goes away, unless the environment variable QUORVEL_KEEP_DRIVES is set (then
// their place is printed, for looking at them after a failing test).
class Drives {
 public:
  explicit Drives(const std::map<char, DriveSpec>& drives, const DriveSpec& outside = {});
  ~Drives();
  Drives(const Drives&) = delete;
  Drives& operator=(const Drives&) = delete;

  // Host directory of a directory drive; empty for others.
  std::string host_directory(char drive) const;
  // What fsck.fat finds wrong with the image drives, beyond clusters no file owns; empty when
  // nothing (and for directory drives).
  std::string image_problems() const;
  // The host directory that holds the drives' directories (and Scenario::outside): outside of
  // every drive.
  std::string outside_directory() const { return root_; }
  // The emulated PC's configuration: these drives and the scenario's other settings.
  emulator::Config config(const Scenario& scenario) const;

  // Names are matched without regard to case, as DOS matches them.
  bool exists(char drive, const std::string& path) const;
  std::optional<std::string> read(char drive, const std::string& path) const;
  // The file's bytes, or a text saying that there is no such file (readable in a failed
  // comparison).
  std::string file_text(char drive, const std::string& path) const;
  std::optional<std::uint8_t> attributes(char drive, const std::string& path) const;
  // Every file and directory of the drive, sorted by path.
  std::vector<FoundEntry> list(char drive) const;
  // The host path of a DOS path, when it exists.
  std::optional<std::string> host_path(char drive, const std::string& path) const;

 private:
  struct Image {
    std::string file;
    int partition = 0;  // as the drive is configured
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
  };
  void make_image(char drive, const DriveSpec& layout);
  const Image* image(char drive) const;

  std::string root_;
  std::map<char, std::string> directories_;
  std::map<char, Image> images_;
};

// ---------------------------------------------------------------- the result of a run

// What the program showed and did, as the process that ran it reports when it ends.
struct RunReport {
  bool ended = false;  // the program ended through DOS 4Ch
  int exit_code = -1;  // its exit code; -1 when it did not end that way
  bool keys_ran_out = false;
  std::vector<emulator::Screen> screens;  // at every key wait, in order
  emulator::Screen final_screen;          // when the run ended
  int bells = 0;
  int file_requests = 0;
  int open_handles = 0;  // DOS handles still open at the end, the standard five not counted
  // Of a dry run (Scenario::dry_run): what the program changed on each drive (0 = A), which the
  // drives themselves do not hold.
  std::vector<emulator::FileChange> dry_run_changes[emulator::drive_count];
};

// The report, with what the test process saw of the run's process and the drives afterwards.
struct Result : RunReport {
  bool crashed = false;  // killed by a signal, or gone without a result
  bool timed_out = false;
  std::string problem;  // what went wrong when the program did not end through DOS 4Ch

  std::unique_ptr<Drives> drives;

  bool exists(char drive, const std::string& path) const { return drives->exists(drive, path); }
  std::string file_text(char drive, const std::string& path) const {
    return drives->file_text(drive, path);
  }
  std::optional<std::uint8_t> attributes(char drive, const std::string& path) const {
    return drives->attributes(drive, path);
  }
  std::vector<FoundEntry> list(char drive) const { return drives->list(drive); }

  // How the run ended and the final screen, for the message of a failed assertion.
  std::string describe() const;
};

// Runs the scenario in a fresh process and waits for it (never longer than its time limit).
Result run(const Scenario& scenario);

// The scenario's faults and actions, with the room its drives are given.
Faults planned_faults(const Scenario& scenario);
// Plans the faults and actions on the freshly reset PC, and starts the count of its file-system
// requests (for the run's child and for FreshPc).
void plan_faults(const Faults& faults);

// ---------------------------------------------------------------- in-process machines

// A freshly reset emulated PC in this process, for unit tests of single operations: the drives
// as the scenario names them, its settings and faults. Keys are put into the keyboard buffer
// when given. The drives go away with the object.
class FreshPc {
 public:
  explicit FreshPc(const Scenario& scenario);
  ~FreshPc();
  const Drives& drives() const { return drives_; }

 private:
  Drives drives_;
  std::unique_ptr<emulator::testing::ScriptedKeySource> keys_;
};

// ---------------------------------------------------------------- reading screens

// A row's characters without the blanks at its end.
std::string row(const emulator::Screen& screen, int row);
// Every row without its end blanks, each followed by '\n'; empty rows at the bottom left out.
std::string text(const emulator::Screen& screen);
std::uint8_t attribute_at(const emulator::Screen& screen, int row, int column);
char character_at(const emulator::Screen& screen, int row, int column);

}  // namespace tests

#endif
