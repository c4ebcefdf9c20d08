/*
 * Defines the update's shared state and fills drive letters into name patterns: 'C' turns
 * "#:\CONFIG.SYS" into "C:\CONFIG.SYS".
 */
#include "installer/config_update.h"

namespace installer {

ConfigWork work;

BoundedString drive_name(const char* pattern, uint8_t drive) {
  BoundedString name = runtime::make_string(pattern);
  name.chars[0] = drive;
  return name;
}

}  // namespace installer
