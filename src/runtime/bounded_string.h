// The program's string type: a length byte followed by up to 255 characters of code page 437.
// It belongs to the runtime, as the built-in string type of the language the program was first
// written in did; the operations on it are the tool module's (src/kwtools).
#ifndef QUORVEL_RUNTIME_BOUNDED_STRING_H
#define QUORVEL_RUNTIME_BOUNDED_STRING_H

#include <stdint.h>

namespace runtime {

constexpr int max_string_length = 255;

struct BoundedString {
  uint8_t length;
  uint8_t chars[max_string_length];  // chars[0] is the character at position 1
};

// A BoundedString holding `text` (zero-terminated); what does not fit in 255 characters is dropped.
constexpr BoundedString make_string(const char* text) {
  BoundedString s{};
  while (text[s.length] != 0 && s.length < max_string_length) {
    s.chars[s.length] = static_cast<uint8_t>(text[s.length]);
    ++s.length;
  }
  return s;
}

}  // namespace runtime

#endif
