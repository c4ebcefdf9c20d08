// Program entry on DOS, called by the start-up code once the BSS is zero.
#include "installer/installer.h"
#include "runtime/program.h"

extern "C" [[noreturn]] void dos_main() {
  runtime::run_program(&installer::installer_main);
}
