// Growing a string without ever going past 255 characters, and looking at its characters.
#include "kwtools/kwtools.h"

namespace kwtools {

uint8_t last_char(const BoundedString& s) {
  return s.length == 0 ? 0 : s.chars[s.length - 1];
}

void append_char(BoundedString& s, uint8_t c) {
  if (s.length == runtime::max_string_length) return;
  s.chars[s.length] = c;
  ++s.length;
}

void append_string(BoundedString& dest, const BoundedString& src) {
  // Counted before the first character goes in, so that a string appended to itself stops.
  const int count = src.length;
  for (int i = 0; i < count && dest.length < runtime::max_string_length; ++i) {
    dest.chars[dest.length] = src.chars[i];
    ++dest.length;
  }
}

uint8_t char_position(uint8_t c, const BoundedString& s) {
  for (int i = 0; i < s.length; ++i) {
    if (s.chars[i] == c) return static_cast<uint8_t>(i + 1);
  }
  return 0;
}

}  // namespace kwtools
