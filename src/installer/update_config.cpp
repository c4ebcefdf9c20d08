#include "installer/config_update.h"

namespace installer {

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

}  // namespace installer
