// Writing a text file through its buffer: write statements, items and line ends.
#include "runtime/text_file.h"

namespace runtime {
namespace {

uint16_t check_writable(const FileVar& f) {
  if (f.mode == FileMode::closed) return error_file_not_open;
  if (f.mode == FileMode::reading) return error_not_for_output;
  return 0;
}

}  // namespace

uint16_t write_chars(FileVar& f, const uint8_t* chars, uint16_t count) {
  uint16_t error = check_writable(f);
  if (error != 0) return error;
  // As many characters at a time as the buffer has room for; a full buffer is transferred at
  // once, also when no character follows.
  while (count > 0) {
    const uint16_t room = static_cast<uint16_t>(f.capacity - f.position);
    const uint16_t taken = count < room ? count : room;
    __builtin_memcpy(f.buffer + f.position, chars, taken);
    f.position = static_cast<uint16_t>(f.position + taken);
    chars += taken;
    count = static_cast<uint16_t>(count - taken);
    if (f.position >= f.capacity) {
      error = f.transfer(f);
      if (error != 0) return error;
    }
  }
  return 0;
}

uint16_t write_item(FileVar& f, const BoundedString& s) {
  return write_chars(f, s.chars, s.length);
}

uint16_t write_item(FileVar& f, const char* text) {
  uint16_t length = 0;
  while (text[length] != 0)
    ++length;
  return write_chars(f, reinterpret_cast<const uint8_t*>(text), length);
}

uint16_t write_item(FileVar& f, char c) {
  uint8_t byte = static_cast<uint8_t>(c);
  return write_chars(f, &byte, 1);
}

uint16_t write_item(FileVar& f, int32_t number) {
  uint8_t digits[11];  // a sign and ten digits
  int first = sizeof(digits);
  // Working on the magnitude as unsigned keeps the most negative number right.
  uint32_t magnitude = number < 0 ? 0u - static_cast<uint32_t>(number) : number;
  do {
    digits[--first] = static_cast<uint8_t>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (number < 0) digits[--first] = '-';
  return write_chars(f, digits + first, static_cast<uint16_t>(sizeof(digits) - first));
}

uint16_t end_write(FileVar& f) {
  uint16_t error = check_writable(f);
  return error != 0 ? error : f.flush(f);
}

uint16_t write_line_end(FileVar& f) {
  static constexpr uint8_t line_end[] = {0x0D, 0x0A};
  uint16_t error = write_chars(f, line_end, sizeof(line_end));
  return error != 0 ? error : f.flush(f);
}

}  // namespace runtime
