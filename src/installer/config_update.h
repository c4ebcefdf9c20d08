// The work on the chosen drive's CONFIG.SYS: preparation, scan and report, then the move
// question, the parameter entry, the rewritten file going through the temporary name, the backup
// and the final message.
#ifndef QUORVEL_INSTALLER_CONFIG_UPDATE_H
#define QUORVEL_INSTALLER_CONFIG_UPDATE_H

#include <stdint.h>

#include "runtime/bounded_string.h"
#include "runtime/text_file.h"

namespace installer {

using runtime::BoundedString;
using runtime::FileVar;

struct ScanResult {
  int32_t first_device_line;  // 0: no DEVICE line
  int32_t driver_line;        // first DEVICE line naming TARPIN.SYS; 0: none
  BoundedString parameters;   // what follows the driver's name on that line, trimmed
};

// Everything the two halves of update_config share.
struct ConfigWork {
  BoundedString config_name;  // e.g. C:\CONFIG.SYS
  BoundedString temp_name;    // e.g. C:\TMPCFG.$$$
  BoundedString backup_name;  // e.g. C:\CONFIG.TRP
  BoundedString driver_path;  // full path of TARPIN.SYS in the start directory
  FileVar config_file;
  FileVar temp_file;
  FileVar backup_file;  // used for its name only: attributes and erasing
  ScanResult scan;
  bool move_to_first;
  int32_t lines_read;  // lines of CONFIG.SYS read so far by the rewrite
  // The files read in place of CONFIG.SYS that the root holds, one bit each (boot_config.h).
  uint8_t boot_configs;
};

extern ConfigWork work;

// One of the names: `pattern` with its first character replaced by the drive letter.
BoundedString drive_name(const char* pattern, uint8_t drive);

void update_config(uint8_t drive);

// Drive test, names, driver path, CONFIG.SYS made to exist and opened for reading.
void prepare_config(uint8_t drive);
ScanResult scan_config();
void report_scan(const ScanResult& scan);
// The parameters with the driver's name and whatever precedes it removed: `line` is the driver
// line as found, `name_position` the 1-based position of the name in it.
BoundedString parameters_after_name(const BoundedString& line, uint8_t name_position);

void ask_move();
void enter_parameters();
void show_notice();
void write_new_config();
void rewrite_config();
void copy_line();
void replace_config();
void show_final_message();

}  // namespace installer

#endif
