// File helpers: existence tests, DOS attributes and full-path expansion. They call DOS directly
// with zero-terminated names, keep DOS's error code of their last call in last_dos_error and
// report nothing in any other way.
#ifndef QUORVEL_FILES_FILES_H
#define QUORVEL_FILES_FILES_H

#include <stdint.h>

#include "machine/machine.h"
#include "runtime/bounded_string.h"
#include "runtime/text_file.h"

namespace files {

using runtime::BoundedString;
using runtime::FileVar;

// DOS attribute bits.
constexpr uint16_t attribute_read_only = 0x01;
constexpr uint16_t attribute_hidden = 0x02;
constexpr uint16_t attribute_system = 0x04;
constexpr uint16_t attribute_volume = 0x08;
constexpr uint16_t attribute_directory = 0x10;
constexpr uint16_t attribute_archive = 0x20;

// The DOS error code of the last get/set attributes or existence test, 0 on success.
extern uint16_t last_dos_error;

uint16_t get_attributes(const FileVar& file);
void set_attributes(const FileVar& file, uint16_t attributes);
bool file_exists(const BoundedString& name);
bool file_exists_z(const char* name);
bool directory_exists(const BoundedString& name);
bool directory_exists_z(const char* name);
BoundedString full_path(const BoundedString& name);

// The outcome of one DOS request on a name: carry and AX as DOS left them.
struct DosResult {
  bool carry;
  uint16_t ax;
};
// DOS request with AX = `request` and the name in DS:DX.
DosResult dos_call_on_name(uint16_t request, const char* name);

}  // namespace files

#endif
