// File variables on DOS handles: binding, opening, closing, erase and rename, and the DOS
// operations that a disk text file's stream record carries.
#include "runtime/text_file.h"

#include "runtime/dos_call.h"

namespace runtime {

FileVar input{};
FileVar output{};

namespace {

constexpr uint8_t dos_create = 0x3C;
constexpr uint16_t dos_open_read_only = 0x3D00;
constexpr uint8_t dos_close = 0x3E;
constexpr uint8_t dos_read = 0x3F;
constexpr uint8_t dos_write = 0x40;
constexpr uint8_t dos_erase = 0x41;
constexpr uint8_t dos_rename = 0x56;

uint16_t result_of(const machine::Registers& r) {
  return r.carry ? r.ax : 0;
}

uint16_t file_read(FileVar& f) {
  machine::Registers r{};
  r.ah = dos_read;
  r.bx = f.handle;
  r.cx = f.capacity;
  r.dx_pointer = f.buffer;
  dos_call(r);
  f.position = 0;
  f.end = r.carry ? 0 : r.ax;
  return result_of(r);
}

// The buffer counts as written whatever DOS did with it: a failed write is reported once and
// the same characters are not offered again.
uint16_t file_write(FileVar& f) {
  uint16_t count = f.position;
  f.position = 0;
  if (count == 0) return 0;
  machine::Registers r{};
  r.ah = dos_write;
  r.bx = f.handle;
  r.cx = count;
  r.dx_pointer = f.buffer;
  dos_call(r);
  if (r.carry) return r.ax;
  return r.ax < count ? error_disk_write : 0;
}

// A disk file's output reaches the disk when the buffer is full and when the file is closed.
uint16_t file_no_flush(FileVar&) {
  return 0;
}

uint16_t file_close(FileVar& f) {
  machine::Registers r{};
  r.ah = dos_close;
  r.bx = f.handle;
  dos_call(r);
  return result_of(r);
}

// The open operation of a bound disk file: the direction was set by the caller.
uint16_t file_open(FileVar& f) {
  machine::Registers r{};
  if (f.mode == FileMode::reading) {
    r.ax = dos_open_read_only;
  } else {
    r.ah = dos_create;
    r.cx = 0;  // no attributes: an ordinary file
  }
  r.dx_pointer = f.name;
  dos_call(r);
  if (r.carry) return r.ax;
  f.handle = r.ax;
  f.transfer = f.mode == FileMode::reading ? file_read : file_write;
  f.flush = file_no_flush;
  f.close = file_close;
  return 0;
}

// Copies at most max_file_name_length characters of `chars` and a terminator into `name`.
void copy_name(char* name, const uint8_t* chars, int length) {
  if (length > max_file_name_length) length = max_file_name_length;
  for (int i = 0; i < length; ++i)
    name[i] = static_cast<char>(chars[i]);
  name[length] = 0;
}

// Everything of a bound variable except its name.
void make_closed_disk_file(FileVar& f) {
  f.handle = 0;
  f.mode = FileMode::closed;
  f.capacity = text_buffer_size;
  f.position = 0;
  f.end = 0;
  f.buffer = f.own_buffer;
  f.open = file_open;
  f.transfer = nullptr;
  f.flush = nullptr;
  f.close = nullptr;
  f.pending_error = 0;
}

uint16_t open_in_mode(FileVar& f, FileMode mode) {
  if (f.open == nullptr) return error_not_bound;
  // Opening an open file closes it first, so that its handle is not lost.
  if (f.mode != FileMode::closed) static_cast<void>(close(f));
  f.mode = mode;
  f.position = 0;
  f.end = 0;
  f.pending_error = 0;
  uint16_t error = f.open(f);
  if (error != 0) f.mode = FileMode::closed;
  return error;
}

}  // namespace

void bind(FileVar& f, const BoundedString& name) {
  copy_name(f.name, name.chars, name.length);
  make_closed_disk_file(f);
}

void bind(FileVar& f, const char* name) {
  int length = 0;
  while (name[length] != 0 && length < max_file_name_length)
    ++length;
  copy_name(f.name, reinterpret_cast<const uint8_t*>(name), length);
  make_closed_disk_file(f);
}

uint16_t open_for_reading(FileVar& f) {
  return open_in_mode(f, FileMode::reading);
}

uint16_t open_for_writing(FileVar& f) {
  return open_in_mode(f, FileMode::writing);
}

uint16_t close(FileVar& f) {
  if (f.mode == FileMode::closed) return error_file_not_open;
  uint16_t error = 0;
  if (f.mode == FileMode::writing && f.position > 0) error = f.transfer(f);
  uint16_t close_error = f.close != nullptr ? f.close(f) : 0;
  if (error == 0) error = close_error;
  f.mode = FileMode::closed;
  f.position = 0;
  f.end = 0;
  f.pending_error = 0;
  return error;
}

uint16_t erase(FileVar& f) {
  machine::Registers r{};
  r.ah = dos_erase;
  r.dx_pointer = f.name;
  dos_call(r);
  return result_of(r);
}

uint16_t rename(FileVar& f, const BoundedString& new_name) {
  char name[max_file_name_length + 1];
  copy_name(name, new_name.chars, new_name.length);
  machine::Registers r{};
  r.ah = dos_rename;
  r.dx_pointer = f.name;
  r.di_pointer = name;
  dos_call(r);
  if (r.carry) return r.ax;
  for (int i = 0; i <= max_file_name_length; ++i)
    f.name[i] = name[i];
  return 0;
}

}  // namespace runtime
