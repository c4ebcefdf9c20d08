// The installer's run from start to end: the start-ups, the phases of one run in order, and its
// two ends (the finished run, and fatal_exit for every failure and every ESC).
#include "files/files.h"
#include "installer/config_update.h"
#include "installer/installer.h"
#include "kwcrt/console_start.h"
#include "kwtools/kwtools.h"
#include "runtime/program.h"
#include "runtime/text_file.h"

namespace installer {

uint8_t chosen_drive;

void installer_main() {
  kwtools::tools_start();
  kwcrt::console_start();
  show_title_screen();
  // A bare name: the test looks in the current directory, where the user has to start us so
  // that the driver's full path can be taken from there.
  if (!files::file_exists(runtime::make_string(driver_name))) {
    fatal_exit("Please start QUORVEL from the TARPIN directory");
  }
  chosen_drive = ask_drive();
  update_config(chosen_drive);
  runtime::end_program(exit_finished);
}

void update_config(uint8_t drive) {
  prepare_config(drive);
  work.scan = scan_config();
  report_scan(work.scan);
  ask_move();
  enter_parameters();
  show_notice();
  write_new_config();
  replace_config();
  show_final_message();
}

void fatal_exit(const BoundedString& message) {
  runtime::write(runtime::output, "\r\n", message, "\r\n\n");
  // Files are left as they are: every step that can fail is ordered so that the drive still
  // holds a usable CONFIG.SYS at this point.
  runtime::end_program(exit_failed);
}

void fatal_exit(const char* message) {
  fatal_exit(runtime::make_string(message));
}

BoundedString joined(const char* text, const BoundedString& name) {
  BoundedString result = runtime::make_string(text);
  kwtools::append_string(result, name);
  return result;
}

BoundedString joined(const BoundedString& name, const char* text) {
  BoundedString result = name;
  kwtools::append_string(result, runtime::make_string(text));
  return result;
}

}  // namespace installer
