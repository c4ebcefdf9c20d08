// Whether a file or a directory can be reached.
#include "files/files.h"
#include "files/zero_string.h"
#include "runtime/dos_call.h"

namespace files {

namespace {

constexpr uint16_t get_file_attributes = 0x4300;
constexpr uint16_t open_for_reading = 0x3D00;
constexpr uint8_t close_handle = 0x3E;

constexpr uint16_t name_buffer_size = 256;
constexpr uint16_t max_name_length = name_buffer_size - 1;

// The device NUL opens under every existing directory of a ready drive, and only there: opening
// it tests the directory and the drive at once, and the attributes of a directory never matter.
// A name that already ends in a backslash takes the suffix from its second character.
constexpr char nul_device_suffix[] = "\\NUL";

// Work buffers for names given as BoundedString, and for the name with the suffix.
struct NameBuffers {
  char name[name_buffer_size];
  char device[name_buffer_size];
};
NameBuffers buffers;

}  // namespace

bool file_exists_z(const char* name) {
  // The attributes are not looked at: directories and read-only, hidden or system files exist.
  DosResult result = dos_call_on_name(get_file_attributes, name);
  last_dos_error = result.carry ? result.ax : 0;
  return !result.carry;
}

bool file_exists(const BoundedString& name) {
  return file_exists_z(zero_string_from(buffers.name, name));
}

bool directory_exists_z(const char* name) {
  char* device = zero_string_copy(buffers.device, name, max_name_length);
  char* end = zero_string_end(device);
  bool ends_with_backslash = end != device && end[-1] == '\\';
  zero_string_append(device, ends_with_backslash ? nul_device_suffix + 1 : nul_device_suffix,
                     max_name_length);

  DosResult result = dos_call_on_name(open_for_reading, device);
  if (result.carry) {
    last_dos_error = result.ax;
    return false;
  }
  machine::Registers close{};
  close.ah = close_handle;
  close.bx = result.ax;
  runtime::dos_call(close);
  last_dos_error = 0;
  return true;
}

bool directory_exists(const BoundedString& name) {
  return directory_exists_z(zero_string_from(buffers.name, name));
}

}  // namespace files
