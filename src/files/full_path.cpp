// Turning a name into a full upper-case path: drive, current directory, the name, then "." and
// ".." resolved. Only the current drive and the current directory come from DOS; the path need
// not exist.
#include "files/files.h"
#include "runtime/dos_call.h"

namespace files {

namespace {

constexpr uint8_t get_current_drive = 0x19;
constexpr uint8_t get_current_directory = 0x47;
// DOS fills at most 64 bytes with the current directory and its terminator.
constexpr int current_directory_size = 64;

// What does not fit in 255 characters is dropped, here as everywhere else with BoundedString.
void append(BoundedString& s, uint8_t c) {
  if (s.length == runtime::max_string_length) return;
  s.chars[s.length] = c;
  ++s.length;
}

uint8_t current_drive_letter() {
  machine::Registers r{};
  r.ah = get_current_drive;
  runtime::dos_call(r);
  return static_cast<uint8_t>('A' + r.al);
}

// Appends the current directory of the drive and a backslash; nothing for the root or for a drive
// that DOS does not know.
void append_current_directory(BoundedString& path, uint8_t drive_letter) {
  char directory[current_directory_size] = {};
  machine::Registers r{};
  r.ah = get_current_directory;
  r.dl = static_cast<uint8_t>(drive_letter - 0x40);  // 1 is A; 0 would be the current drive
  r.si_pointer = directory;
  runtime::dos_call(r);
  if (r.carry || directory[0] == 0) return;
  for (int i = 0; i < current_directory_size && directory[i] != 0; ++i) {
    append(path, static_cast<uint8_t>(directory[i]));
  }
  append(path, '\\');
}

void build(const BoundedString& name, BoundedString& path) {
  int rest = 0;
  uint8_t drive_letter;
  if (name.length >= 2 && name.chars[1] == ':') {
    drive_letter = name.chars[0];
    if (drive_letter >= 'a' && drive_letter <= 'z') drive_letter = drive_letter - 'a' + 'A';
    rest = 2;
  } else {
    drive_letter = current_drive_letter();
  }
  path.length = 0;
  append(path, drive_letter);
  append(path, ':');
  if (rest == name.length || name.chars[rest] != '\\') {
    append(path, '\\');
    append_current_directory(path, drive_letter);
  }
  for (int i = rest; i < name.length; ++i)
    append(path, name.chars[i]);
}

bool ends_with(const BoundedString& s, int length, const char* tail, int tail_length) {
  if (length < tail_length) return false;
  for (int i = 0; i < tail_length; ++i) {
    if (s.chars[length - tail_length + i] != static_cast<uint8_t>(tail[i])) return false;
  }
  return true;
}

// At a backslash and at the end: a finished "\." goes, and a finished "\.." goes together with
// the directory name before it (at a root there is none, and the root stays).
int tidy_end(const BoundedString& s, int length) {
  if (ends_with(s, length, "\\.", 2)) return length - 2;
  if (!ends_with(s, length, "\\..", 3)) return length;
  length -= 3;
  if (length > 0 && s.chars[length - 1] == ':') return length;
  while (length > 0 && s.chars[length - 1] != '\\')
    --length;
  if (length > 0) --length;
  return length;
}

// One pass over the built path, writing over it: the output never runs ahead of the input until
// the input is used up.
void normalise(BoundedString& path) {
  int out = 0;
  for (int in = 0; in < path.length; ++in) {
    uint8_t c = path.chars[in];
    if (c == '\\') {
      out = tidy_end(path, out);
    } else if (c >= 'a' && c <= 'z') {
      c = c - 'a' + 'A';
    }
    path.chars[out] = c;
    ++out;
  }
  out = tidy_end(path, out);
  path.length = static_cast<uint8_t>(out);
  if (out > 0 && path.chars[out - 1] == ':') append(path, '\\');
}

}  // namespace

BoundedString full_path(const BoundedString& name) {
  BoundedString path{};
  build(name, path);
  normalise(path);
  return path;
}

}  // namespace files
