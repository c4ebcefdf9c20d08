// The start-up files that FreeDOS and DR-DOS read in place of CONFIG.SYS when the boot drive's
// root holds them: a CONFIG.SYS changed there is never read, so the user is told.
#ifndef QUORVEL_INSTALLER_BOOT_CONFIG_H
#define QUORVEL_INSTALLER_BOOT_CONFIG_H

#include <stdint.h>

namespace installer {

// The placeholder (questions::drive_placeholder) stands for the drive letter in each text.
struct BootConfig {
  const char* name_pattern;  // the file in the root
  const char* note_pattern;  // the line shown when the root holds it
};

inline constexpr BootConfig boot_configs[] = {
    {"#:\\FDCONFIG.SYS", "Note: FreeDOS reads #:\\FDCONFIG.SYS, not #:\\CONFIG.SYS."},
    {"#:\\DCONFIG.SYS", "Note: DR-DOS reads #:\\DCONFIG.SYS, not #:\\CONFIG.SYS."},
};
constexpr int boot_config_count = sizeof boot_configs / sizeof boot_configs[0];

// Bit n set: the drive's root holds boot_configs[n] as a file. A check that fails, for whatever
// reason, finds nothing.
uint8_t find_boot_configs(uint8_t drive);

// Bit n set: the note on boot_configs[n] has stood on the screen in this run.
extern uint8_t boot_config_notes_shown;

// A note line for each file in `found` (from find_boot_configs).
void show_boot_config_notes(uint8_t found, uint8_t drive);

}  // namespace installer

#endif
