#include "files/files.h"
#include "installer/config_update.h"
#include "installer/installer.h"
#include "kwcrt/console_start.h"
#include "kwtools/kwtools.h"
#include "runtime/program.h"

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

}  // namespace installer
