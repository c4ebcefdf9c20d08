// Before the scan: the drive test, the names on the chosen drive, the driver's full path, and
// CONFIG.SYS made to exist and opened for reading.
#include "files/files.h"
#include "installer/boot_config.h"
#include "installer/config_update.h"
#include "installer/installer.h"
#include "installer/questions.h"
#include "runtime/text_file.h"

namespace installer {

ConfigWork work;

BoundedString drive_name(const char* pattern, uint8_t drive) {
  BoundedString name = runtime::make_string(pattern);
  name.chars[0] = drive;
  return name;
}

namespace {

constexpr uint16_t dos_file_not_found = 2;

// Creates CONFIG.SYS with a single remark line. Each step is skipped once one has failed.
bool create_config() {
  if (runtime::open_for_writing(work.config_file) != 0) return false;
  if (runtime::write_line(work.config_file, "REM *** CONFIG.SYS created by QUORVEL ***") != 0) {
    return false;
  }
  return runtime::close(work.config_file) == 0;
}

}  // namespace

void prepare_config(uint8_t drive) {
  BoundedString root = runtime::make_string("#:\\");
  root.chars[0] = drive;
  // The NUL device under the root opens only on a ready drive; no critical-error question
  // reaches the user.
  if (!files::directory_exists(root)) fatal_exit("Drive is not ready.");

  work.config_name = drive_name(questions::config_name_pattern, drive);
  work.temp_name = drive_name(questions::temp_name_pattern, drive);
  work.backup_name = drive_name(questions::backup_name_pattern, drive);
  work.driver_path = files::full_path(runtime::make_string(driver_name));
  // The path goes into the Device= line: a path built without the current directory (DOS could not
  // tell it) would load a driver that is not there.
  if (!files::file_exists(work.driver_path)) {
    fatal_exit("Please start QUORVEL from the TARPIN directory");
  }

  runtime::bind(work.config_file, work.config_name);
  runtime::bind(work.temp_file, work.temp_name);
  work.boot_configs = find_boot_configs(drive);

  // Creating empties a file of that name, so it is offered only when DOS says there is none;
  // any other failure of the test is left to the open below.
  if (!files::file_exists(work.config_name) && files::last_dos_error == dos_file_not_found) {
    // A CONFIG.SYS made here would not be read where FreeDOS or DR-DOS reads its own file.
    show_boot_config_notes(work.boot_configs, drive);
    // Answering No leaves nothing created; the open below then fails with its own message.
    if (ask_yes_no(joined(work.config_name, questions::create_after_config_name), true) &&
        !create_config()) {
      fatal_exit(joined("Can't create ", work.config_name));
    }
  }
  if (runtime::open_for_reading(work.config_file) != 0) {
    fatal_exit(joined("Can't open ", work.config_name));
  }
}

}  // namespace installer
