// DOS file attributes of a file variable's bound name (DOS 4300h and 4301h).
#include "files/files.h"
#include "runtime/dos_call.h"

namespace files {

namespace {

constexpr uint16_t get_file_attributes = 0x4300;
constexpr uint16_t set_file_attributes = 0x4301;

// Both requests share this register layout. DOS answers in the same record, so callers take carry,
// AX and CX from the returned copy.
machine::Registers attribute_request(uint16_t request, const FileVar& file, uint16_t attributes) {
  machine::Registers r{};
  r.ax = request;
  r.cx = attributes;
  r.dx_pointer = const_cast<char*>(file.name);
  runtime::dos_call(r);
  return r;
}

}  // namespace

uint16_t get_attributes(const FileVar& file) {
  machine::Registers r = attribute_request(get_file_attributes, file, 0);
  // With carry set AX is the error code. A file with no attribute bits also gives 0, so only
  // last_dos_error tells the two apart.
  if (r.carry) {
    last_dos_error = r.ax;
    return 0;
  }
  last_dos_error = 0;
  return r.cx;
}

void set_attributes(const FileVar& file, uint16_t attributes) {
  machine::Registers r = attribute_request(set_file_attributes, file, attributes);
  last_dos_error = r.carry ? r.ax : 0;
}

}  // namespace files
