// The notes on FDCONFIG.SYS and DCONFIG.SYS.
#include "installer/boot_config.h"

#include "files/files.h"
#include "installer/config_update.h"
#include "installer/questions.h"
#include "runtime/text_file.h"

namespace installer {

uint8_t boot_config_notes_shown;

namespace {

// Bound to each name in turn, for its attributes only.
FileVar boot_config_file;

}  // namespace

uint8_t find_boot_configs(uint8_t drive) {
  uint8_t found = 0;
  for (int which = 0; which < boot_config_count; ++which) {
    runtime::bind(boot_config_file, boot_configs[which].name_pattern);
    boot_config_file.name[0] = static_cast<char>(drive);
    const uint16_t attributes = files::get_attributes(boot_config_file);
    // The kernels open the file whatever its marks, but a directory is nothing they can read.
    if (files::last_dos_error == 0 &&
        (attributes & (files::attribute_directory | files::attribute_volume)) == 0) {
      found |= static_cast<uint8_t>(1u << which);
    }
  }
  return found;
}

void show_boot_config_notes(uint8_t found, uint8_t drive) {
  using runtime::output;
  for (int which = 0; which < boot_config_count; ++which) {
    if ((found & (1u << which)) == 0) continue;
    for (const char* c = boot_configs[which].note_pattern; *c != 0; ++c) {
      runtime::write_item(output,
                          *c == questions::drive_placeholder ? static_cast<char>(drive) : *c);
    }
    runtime::write_line_end(output);
  }
  boot_config_notes_shown |= found;
}

}  // namespace installer
